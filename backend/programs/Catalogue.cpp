// The app data record's operations: categories, pins, recent apps. Each
// changes the record in memory and marks it changed; saving is the file
// part's (CatalogueFile.cpp).

#include "programs/Catalogue.h"

#include "CatalogueState.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Ordering.h"
#include "core/Prefs.h"
#include "core/PrefsFile.h"
#include "translation/Translation.h"

#include <algorithm>

namespace Programs {

namespace {

// Guards the operations on a single app: a key without an entry in appinfo throws before anything
// is changed. The caller passes its own name, so the error tells which operation refused.
void require_app(const char* function, const QString& appkey) {
    if (!internal::record().appinfo.contains(appkey)) {
        throw OmbrixError(
            QStringLiteral("Programs.%1(): App does not exist: ").arg(QLatin1String(function)) +
            appkey);
    }
}

// Looks in the categories list, not in the apps map, so a category that has no app list yet still
// counts as existing.
void require_category(const char* function, const QString& name) {
    if (!internal::record().categories.contains(name)) {
        throw OmbrixError(QStringLiteral("Programs.%1(): App category does not exist: ")
                              .arg(QLatin1String(function)) +
                          name);
    }
}

// Asked for anew at each call and not kept here, so add_recent_app() and trim_recent_apps() follow
// a changed preference. The value comes back unclamped.
int max_recent_apps() {
    return static_cast<int>(Prefs::get(PrefsFile::read(), Prefs::MAX_RECENT_APPS));
}

// Adds one to a number written in decimal digits, however long.
QString increment_decimal(QString digits) {
    // Works from the last digit: a 9 becomes 0 and carries to the left, any other digit takes the
    // carry and ends the loop. "199" becomes "200".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    // Reached when every digit was a 9: "99" has become "00" and gets its leading 1, "100".
    return QLatin1Char('1') + digits;
}

} // namespace

// Gives the plain base name while it is free, even if numbered ones exist; otherwise the base name
// with a number one above the largest in use. With "New App Category" and "New App Category 9"
// taken, the result is "New App Category 10". Gaps in the numbering are not filled. Nothing is
// created or reserved here.
QString get_new_app_category_name() {
    const QString base = Translation::text("New App Category");
    if (!internal::record().categories.contains(base)) {
        return base;
    }
    const QString prefix = base + QLatin1Char(' ');
    QString largest; // decimal digits without leading zeros; empty when none found
    bool found = false;
    for (const QString& name : internal::record().categories) {
        if (!name.startsWith(prefix) || name.size() == prefix.size()) {
            continue;
        }
        const QStringView digits = QStringView(name).mid(prefix.size());
        const bool all_digits = std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!all_digits) {
            continue;
        }
        // Numbers stay text because a user may type more digits than an integer type holds.
        // Leading zeros go first, keeping at least one digit ("007" is "7", "000" is "0"), since
        // the comparison below relies on length.
        QString number = digits.toString();
        while (number.size() > 1 && number.startsWith(QLatin1Char('0'))) {
            number.remove(0, 1);
        }
        // Without leading zeros the longer number is the larger, and numbers of equal length
        // compare as text: "10" beats "9" by length, "12" beats "10" by its digits.
        if (!found || number.size() > largest.size() ||
            (number.size() == largest.size() && number > largest)) {
            largest = number;
        }
        found = true;
    }
    return prefix + (found ? increment_decimal(largest) : QStringLiteral("1"));
}

// Counts code points, not UTF-16 units, so an emoji stored as a surrogate pair uses up one
// character of the limit; a lone surrogate also counts as one. Names with a single quote, a double
// quote or a backslash are refused whatever their length.
bool is_valid_app_category_name(const QString& name) {
    qsizetype code_points = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
        }
        ++code_points;
    }
    if (code_points < 1 || code_points > MAX_APPCAT_NAME_LEN) {
        return false;
    }
    return !name.contains(QLatin1Char('\'')) && !name.contains(QLatin1Char('"')) &&
           !name.contains(QLatin1Char('\\'));
}

// Refuses an empty or a taken name; the length and character rules of is_valid_app_category_name()
// are not applied here. The name goes into both categories and apps, because get_app_categories()
// leaves out a category without a list in apps.
void create_app_category(const QString& name) {
    if (name.isEmpty()) {
        throw OmbrixError(
            QStringLiteral("Programs.create_app_category(): No app category name specified"));
    }
    if (internal::record().categories.contains(name)) {
        throw OmbrixError(
            QStringLiteral("Programs.create_app_category(): App category already exists: ") + name);
    }
    internal::record().categories.append(name);
    internal::record().apps.insert_or_assign(name, QStringList{});
    internal::mark_changed();
}

bool app_category_exists(const QString& name) {
    return internal::record().categories.contains(name);
}

// The renamed category moves to the end of the categories list, as its name is appended and not
// put in the old place. Renaming a category to its present name throws, since that name already
// exists.
void rename_app_category(const QString& old_name, const QString& new_name) {
    if (!internal::record().categories.contains(old_name)) {
        throw OmbrixError(
            QStringLiteral("Programs.rename_app_category(): App category does not exist: ") +
            old_name);
    }
    // The new name follows the rules of a new category's name.
    if (new_name.isEmpty()) {
        throw OmbrixError(
            QStringLiteral("Programs.rename_app_category(): No app category name specified"));
    }
    if (internal::record().categories.contains(new_name)) {
        throw OmbrixError(
            QStringLiteral("Programs.rename_app_category(): App category already exists: ") +
            new_name);
    }
    const QStringList* old_list = internal::record().apps.find(old_name);
    // A copy, not the pointer, is carried over, because the map is changed by the insertion and
    // the removal below. A category without a list gets an empty one under its new name.
    const QStringList keys = old_list ? *old_list : QStringList{};
    internal::record().categories.append(new_name);
    internal::record().apps.insert_or_assign(new_name, keys);
    internal::record().apps.erase(old_name);
    internal::record().categories.removeOne(old_name);
    internal::mark_changed();
}

// Removes the category and its list of keys; the apps' own entries, pins and other categories stay
// as they are.
void delete_app_category(const QString& name) {
    require_category("delete_app_category", name);
    internal::record().apps.erase(name);
    internal::record().categories.removeOne(name);
    internal::mark_changed();
}

// Adds the app to this category without taking it out of others, so an app can be in several.
// Returns false, with nothing marked changed, when it was already there.
bool set_app_category(const QString& appkey, const QString& name) {
    require_app("set_app_category", appkey);
    require_category("set_app_category", name);
    QStringList& list = internal::record().apps[name];
    if (list.contains(appkey)) {
        return false;
    }
    list.append(appkey);
    internal::mark_changed();
    return true;
}

// An app that is not in the category is logged and answered with false, while an unknown app or
// category throws.
bool unset_app_category(const QString& appkey, const QString& name) {
    require_app("unset_app_category", appkey);
    require_category("unset_app_category", name);
    QStringList* list = internal::record().apps.find(name);
    if (!list || !list->contains(appkey)) {
        Application::log(
            QStringLiteral(
                "Programs.unset_app_category(): App '%1' isn't assigned to category '%2'")
                .arg(appkey, name));
        return false;
    }
    list->removeAll(appkey);
    internal::mark_changed();
    return true;
}

// Keeps the order of the categories list and leaves out names that have no list in apps.
QStringList get_app_categories() {
    QStringList shown;
    for (const QString& name : internal::record().categories) {
        if (internal::record().apps.contains(name)) {
            shown.append(name);
        }
    }
    return shown;
}

// Pinning an app twice is no error and keeps its place; a new pin goes last. unpin_app(), by
// contrast, throws for an app that is not pinned.
void pin_app(const QString& appkey) {
    require_app("pin_app", appkey);
    if (!internal::record().pinned_apps.contains(appkey)) {
        internal::record().pinned_apps.append(appkey);
        internal::mark_changed();
    }
}

void unpin_app(const QString& appkey) {
    require_app("unpin_app", appkey);
    if (!internal::record().pinned_apps.contains(appkey)) {
        throw OmbrixError(QStringLiteral("Programs.unpin_app(): App was not pinned: ") + appkey);
    }
    internal::record().pinned_apps.removeAll(appkey);
    internal::mark_changed();
}

bool move_pinned_app(const QString& appkey, int index) {
    require_app("move_pinned_app", appkey);
    QStringList& pinned = internal::record().pinned_apps;
    if (!pinned.contains(appkey)) {
        throw OmbrixError(QStringLiteral("Programs.move_pinned_app(): App was not pinned: ") +
                          appkey);
    }
    // The place counts among the pinned apps the menu shows (a key of an
    // app no longer in the catalogue is in the list, not in the menu).
    QStringList shown;
    for (const QString& key : std::as_const(pinned)) {
        if (internal::record().appinfo.contains(key)) {
            shown.append(key);
        }
    }
    // The app is pinned and in the catalogue by the checks above, so it is found here, and shown
    // has at least one key, which keeps the upper bound of the clamp from falling below zero.
    const qsizetype from = shown.indexOf(appkey);
    const qsizetype to = std::clamp<qsizetype>(index, 0, shown.size() - 1);
    if (from == to) {
        return false;
    }
    // The shown app now at the target place serves as the anchor in the full list. With pinned A,
    // X, B, C and X not in the catalogue, moving A to 1 takes B as neighbour; removing A leaves X,
    // B, C, and A goes in after B: X, B, A, C. The menu shows B, A, C. Moving towards the front
    // inserts before the neighbour instead.
    const QString& neighbour = shown[to];
    pinned.removeAll(appkey);
    const qsizetype at = pinned.indexOf(neighbour);
    pinned.insert(from < to ? at + 1 : at, appkey);
    internal::mark_changed();
    return true;
}

// Sorts a copy and compares it with the present order, so that an already sorted list is not
// marked changed. A pinned key without an entry in the catalogue is sorted by the key itself and
// keeps its pin.
bool sort_pinned_apps() {
    const AppData& data = internal::record();
    std::vector<QString> keys(data.pinned_apps.cbegin(), data.pinned_apps.cend());
    Ordering::stable_sort_by_name(keys, [&data](const QString& key) {
        const AppEntry* entry = data.appinfo.find(key);
        return entry ? entry->name : key;
    });
    const QStringList sorted(keys.begin(), keys.end());
    if (sorted == data.pinned_apps) {
        return false;
    }
    internal::record().pinned_apps = sorted;
    internal::mark_changed();
    return true;
}

bool is_pinned_app(const QString& appkey) {
    require_app("is_pinned_app", appkey);
    return internal::record().pinned_apps.contains(appkey);
}

// Hidden apps leave no trace in the list. The key is not checked against the catalogue, unlike in
// pin_app().
void add_recent_app(const QString& appkey) {
    if (internal::record().hidden_apps.contains(appkey)) {
        return;
    }
    // Taken out before room is made, so that launching a listed app again pushes out no other:
    // with a limit of 3, A, B, C and a launch of B give B, A, C, while a launch of D gives D, A,
    // B.
    internal::record().recent.removeAll(appkey);
    // Make room for the new entry. A list left longer than the limit (the
    // limit was lowered and not yet trimmed) is cut down here too, so the
    // menu never holds more than the user asked for.
    const int limit = max_recent_apps();
    // The check for an empty list ends the loop when the limit is zero or less, where the size
    // comparison alone would stay true.
    while (!internal::record().recent.isEmpty() && internal::record().recent.size() >= limit) {
        internal::record().recent.removeLast();
    }
    internal::record().recent.prepend(appkey);
    internal::mark_changed();
    save_app_data();
}

// A key that is not in the list is no error. The save is asked for even then, so changes that were
// only marked before, such as pins, are written too.
void remove_recent_app(const QString& appkey) {
    if (internal::record().recent.removeAll(appkey) > 0) {
        internal::mark_changed();
    }
    save_app_data();
}

bool trim_recent_apps() {
    // A negative limit counts as zero; otherwise the loop below would go on with an empty list.
    const int limit = std::max(0, max_recent_apps());
    bool trimmed = false;
    while (internal::record().recent.size() > limit) {
        internal::record().recent.removeLast();
        trimmed = true;
        internal::mark_changed();
    }
    // The outcome of the save is not passed on: the result tells only whether entries were
    // dropped.
    save_app_data();
    return trimmed;
}

// An empty list is not marked changed, but the save still runs for changes marked earlier.
void clear_recent_apps() {
    if (!internal::record().recent.isEmpty()) {
        internal::record().recent.clear();
        internal::mark_changed();
    }
    save_app_data();
}

} // namespace Programs
