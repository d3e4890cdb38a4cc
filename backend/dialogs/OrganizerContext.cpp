/*
 * Holds what the organizer's panes share and does the work they have in common: filling and
 * updating the app and category lists, running searches, caching icons and changing membership.
 * shownApps() turns search text into ordered keys with the letters that matched, and fillAppList()
 * turns those into rows. followApps() and followCategories() bring existing lists in line with the
 * data while keeping the current row where they can. Rows carry their identity under KEY_ROLE, so
 * they can be found whatever their text says. List changes are made under Suppress, and edits
 * under OwnChange.
 */
#include "dialogs/OrganizerContext.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "dialogs/DialogController.h"
#include "dialogs/FileIcon.h"
#include "dialogs/MatchedLetters.h"
#include "dialogs/OrganizerParts.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/Icons.h"
#include "translation/Translation.h"

#include <QLabel>
#include <QListWidget>
#include <QSet>

using namespace OrganizerParts;

OrganizerContext::OrganizerContext(DialogController* controller)
    : controller_(controller), icons_folder_(Paths::menu_icons()),
      default_icon_(Programs::get_default_icon_path()) {}

OrganizerContext::~OrganizerContext() = default;

const AppData& OrganizerContext::appdata() const {
    return controller_->appdata();
}

// Each key's icon is made once and then served from the cache, so refilling a list on each search
// doesn't make it again.
QIcon OrganizerContext::appIcon(const QString& appkey) {
    const auto found = appicons_.constFind(appkey);
    if (found != appicons_.cend()) {
        return *found;
    }
    // Looked up and read when a row shows it; the default icon meanwhile.
    const QIcon icon = lazy_app_icon(appkey, icons_folder_, default_icon_);
    appicons_.insert(appkey, icon);
    return icon;
}

// Replaces the rows, so the current row and the check marks are lost. Checkable rows start
// unchecked, and the caller has to set both again.
void OrganizerContext::fillAppList(QListWidget* list, const ShownApps& apps, bool checkable) {
    const Suppress suppress(*this);
    // Holds back repainting until the rows are in, instead of drawing the half-filled list.
    list->setUpdatesEnabled(false);
    list->clear();
    const AppData& data = appdata();
    // A search finds hidden apps too; their rows say so.
    const QSet<QString> hidden(data.hidden_apps.cbegin(), data.hidden_apps.cend());
    for (const QString& key : apps.keys) {
        const AppEntry* entry = data.appinfo.find(key);
        // A key without an entry in the app data gets no row, so the list can be shorter than the
        // keys given.
        if (!entry) {
            continue;
        }
        auto* item = new QListWidgetItem(appIcon(key),
                                         AppMatching::row_text(entry->name, hidden.contains(key)));
        item->setData(KEY_ROLE, key);
        if (const auto letters = apps.letters.constFind(key); letters != apps.letters.cend()) {
            item->setData(MatchedLetters::ROLE, *letters);
        }
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
}

void OrganizerContext::showNoMatch(QListWidget* list, bool none_found) {
    // A search that finds nothing says so where the apps would be, as the
    // menu's filter and the search window say it.
    auto* note = list->viewport()->findChild<QLabel*>(QStringLiteral("organizer-no-match"));
    // The note is a child of the viewport, found by its object name, and is made the first time a
    // search finds nothing. Until then there is nothing to hide.
    if (!note && !none_found) {
        return;
    }
    if (!note) {
        note = new QLabel(Translation::text("No apps match"), list->viewport());
        note->setObjectName(QStringLiteral("organizer-no-match"));
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        note->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    }
    // Set on each call, since the viewport may have another width than last time.
    note->setGeometry(0, 16, list->viewport()->width(), 24);
    note->setVisible(none_found);
}

OrganizerContext::ShownApps OrganizerContext::shownApps(const QString& text) {
    const AppData& data = appdata();
    // An emptied field shows the list as it is without a search.
    if (text.isEmpty()) {
        return {AppMatching::listed_apps(data), {}};
    }
    if (!finder_) {
        // Made on the first real search and kept for later ones.
        finder_ = std::make_unique<AppMatching::AppFinder>(data);
    }
    ShownApps shown;
    for (const AppMatching::Found& app : finder_->found(text)) {
        shown.keys.append(app.appkey);
        // An app found without matched letters still gets its row, with nothing to show bold.
        if (!app.letters.isEmpty()) {
            shown.letters.insert(app.appkey, MatchedLetters::ranges(app.letters));
        }
    }
    return shown;
}

// Brings the list in line with the app data under the current search, refilling it only when the
// keys or their order differ. With a, b, c shown and a, c wanted it is refilled; if b was current,
// no row is made current again.
void OrganizerContext::followApps(QListWidget* list, const QString& search_text, bool checkable) {
    const ShownApps apps = shownApps(search_text);
    showNoMatch(list, apps.keys.isEmpty() && !search_text.trimmed().isEmpty());
    QStringList shown;
    for (int row = 0; row < list->count(); ++row) {
        shown.append(key_of(list->item(row)));
    }
    // Nothing to add, drop or move, so the rows keep their marks, selection and scroll position.
    if (apps.keys == shown) {
        return;
    }
    const QString current = key_of(list->currentItem());
    fillAppList(list, apps, checkable);
    if (QListWidgetItem* item = current.isEmpty() ? nullptr : row_with_key(list, current)) {
        // Suppressed because this is the same app as before, not a choice by the user.
        const Suppress suppress(*this);
        list->setCurrentItem(item);
    }
}

// Makes the rows match names, in order, while reusing existing rows with their marks and icons.
// From A, B, C to the names C, A, D: B is removed, C is moved to the front, A already fits, and D
// is made new.
void OrganizerContext::followCategories(QListWidget* list, const QStringList& names,
                                        bool checkable) {
    const QSet<QString> wanted(names.cbegin(), names.cend());
    const Suppress suppress(*this);
    const QString current = key_of(list->currentItem());
    bool moved = false;
    // Runs from the bottom up, so removing a row doesn't shift those still to be looked at.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (!wanted.contains(key_of(list->item(row)))) {
            delete list->takeItem(row);
            moved = true;
        }
    }
    for (int row = 0; row < names.size(); ++row) {
        // Rows above this one already match names, so a row that is out of place can only be
        // further down.
        if (row < list->count() && key_of(list->item(row)) == names[row]) {
            continue;
        }
        QListWidgetItem* item = row_with_key(list, names[row]);
        if (item) {
            // Taken out without being deleted; the same item goes back in below.
            list->takeItem(list->row(item));
        } else {
            item = new_category_row(names[row], checkable);
        }
        list->insertItem(row, item);
        moved = true;
    }
    // Taking rows out can move the current row, so it is set back by key. If its category is gone,
    // the list's own choice stands.
    if (moved && !current.isEmpty()) {
        if (QListWidgetItem* item = row_with_key(list, current)) {
            list->setCurrentItem(item);
        }
    }
}

// A category the app data doesn't know has no members.
bool OrganizerContext::isMember(const QString& appkey, const QString& category) const {
    const QStringList* members = appdata().apps.find(category);
    return members && members->contains(appkey);
}

// True means the membership was changed as asked. False covers both a failed edit and a state that
// already held: adding an app to a category it is in returns false without an edit, so callers
// redraw from the record instead of announcing a change.
bool OrganizerContext::changeMembership(const QString& appkey, const QString& category,
                                        bool member) {
    if (isMember(appkey, category) == member) {
        return false;
    }
    const OwnChange own(*this);
    try {
        return Edits::set_member(appkey, category, member) == member;
    } catch (const OmbrixError& error) {
        // The app or the category went away meanwhile (a folder change).
        Application::log(QStringLiteral("OrganizerDlg.changeMembership(): ") + error.message());
        return false;
    }
}

void OrganizerContext::reload() {
    const OwnChange own(*this);
    controller_->rebuildAppMenu();
}
