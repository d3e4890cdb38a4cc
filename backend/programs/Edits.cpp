/*
 * Applies user edits to the app catalogue's record and makes them durable. Most edits follow one
 * path: change the record through a Programs call, then, if something changed, hand commit() the
 * kind of menu affected, which saves and afterwards tells the one registered listener. Launch
 * options are saved without telling it. Edits that would change nothing mostly return before any
 * save.
 */
#include "programs/Edits.h"

#include "CatalogueState.h"
#include "core/Error.h"
#include "programs/Catalogue.h"

namespace Edits {

namespace {

// Holds one listener at a time: setting another replaces it, and an empty function turns the
// telling off.
std::function<void(const Change&)> listener;

// Durable, then told.
void commit(Change change) {
    // Saving comes first, so a listener that runs finds the change already saved; if the save
    // throws, it is not called.
    Programs::save_app_data();
    if (listener && change.menus != 0) {
        listener(change);
    }
}

// Points into the entry itself, so writing through the result edits the record. Names match
// exactly, case included; others give nullptr.
bool* option_field(AppEntry& entry, const QString& option) {
    if (option == QLatin1String("newinstc")) {
        return &entry.newinstc;
    }
    if (option == QLatin1String("runbkgd")) {
        return &entry.runbkgd;
    }
    if (option == QLatin1String("hideapp")) {
        return &entry.hideapp;
    }
    return nullptr;
}

} // namespace

void set_listener(std::function<void(const Change&)> new_listener) {
    listener = std::move(new_listener);
}

bool set_pinned(const QString& appkey, bool pinned) {
    if (Programs::is_pinned_app(appkey) == pinned) { // throws for an unknown app
        return pinned;
    }
    if (pinned) {
        Programs::pin_app(appkey);
    } else {
        Programs::unpin_app(appkey);
    }
    commit({PINNED_APPS, {}});
    return pinned;
}

bool toggle_pin(const QString& appkey) {
    return set_pinned(appkey, !Programs::is_pinned_app(appkey));
}

void move_pinned(const QString& appkey, int index) {
    if (Programs::move_pinned_app(appkey, index)) {
        commit({PINNED_APPS, {}});
    }
}

void sort_pinned() {
    if (Programs::sort_pinned_apps()) {
        commit({PINNED_APPS, {}});
    }
}

bool set_member(const QString& appkey, const QString& category, bool member) {
    const bool changed = member ? Programs::set_app_category(appkey, category)
                                : Programs::unset_app_category(appkey, category);
    if (changed) {
        commit({CATEGORIES, {}});
    }
    // The answer is read back from the record, not taken from the argument; a category that does
    // not exist counts as not holding the app.
    const QStringList* members = Programs::app_record().apps.find(category);
    return members && members->contains(appkey);
}

bool toggle_member(const QString& appkey, const QString& category) {
    const QStringList* members = Programs::app_record().apps.find(category);
    return set_member(appkey, category, !(members && members->contains(appkey)));
}

void create_category(const QString& name, const QString& with_app) {
    // Checked before anything is created, so an unknown key leaves no new category behind. An
    // empty key means a category without a first app.
    if (!with_app.isEmpty() && !Programs::app_record().appinfo.contains(with_app)) {
        throw OmbrixError(
            QStringLiteral("Edits.create_category(): App not found for key '%1'").arg(with_app));
    }
    Programs::create_app_category(name);
    if (!with_app.isEmpty()) {
        Programs::set_app_category(with_app, name);
    }
    commit({CATEGORIES, {}});
}

void rename_category(const QString& old_name, const QString& new_name) {
    Programs::rename_app_category(old_name, new_name);
    // The old and new names travel with the change, so the listener can tell a rename from other
    // category edits.
    commit({CATEGORIES, std::pair{old_name, new_name}});
}

void delete_category(const QString& name) {
    Programs::delete_app_category(name);
    commit({CATEGORIES, {}});
}

void set_option(const QString& appkey, const QString& option, bool on) {
    AppEntry* entry = Programs::internal::record().appinfo.find(appkey);
    if (!entry) {
        throw OmbrixError(
            QStringLiteral("Edits.set_option(): App not found for key '%1'").arg(appkey));
    }
    bool* field = option_field(*entry, option);
    if (!field) {
        throw OmbrixError(QStringLiteral("Edits.set_option(): No launch option '%1'").arg(option));
    }
    if (*field == on) {
        return;
    }
    *field = on;
    Programs::internal::mark_entry_changed(appkey);
    // No menu shows the options: durable, nothing to tell.
    Programs::save_app_data();
}

void add_recent(const QString& appkey) {
    // A copy to compare with afterwards: a changed order counts as a change too, while an equal
    // list costs no save.
    const QStringList before = Programs::app_record().recent;
    Programs::add_recent_app(appkey);
    if (Programs::app_record().recent != before) {
        commit({RECENT_APPS, {}});
    }
}

void remove_recent(const QString& appkey) {
    const QStringList before = Programs::app_record().recent;
    Programs::remove_recent_app(appkey);
    if (Programs::app_record().recent != before) {
        commit({RECENT_APPS, {}});
    }
}

void clear_recent() {
    // Read before the clearing, since afterwards the list no longer tells whether it held
    // anything.
    const bool had_any = !Programs::app_record().recent.isEmpty();
    Programs::clear_recent_apps();
    if (had_any) {
        commit({RECENT_APPS, {}});
    }
}

bool trim_recent() {
    const bool trimmed = Programs::trim_recent_apps();
    if (trimmed) {
        commit({RECENT_APPS, {}});
    }
    return trimmed;
}

} // namespace Edits
