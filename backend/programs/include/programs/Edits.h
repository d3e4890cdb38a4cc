#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>

// Every change the user makes to the catalogue, from the menu's requests and
// from the windows alike: pins, category membership, categories made,
// renamed and deleted, launch options, recent apps. Each edit is checked,
// applied to the record and made durable before it returns (see
// Programs::save_app_data; a failure to save is told to the user there and
// the change stays in memory), and then told to the listener, which raises
// the change flags of the menus it touched and lets the open windows follow.
// Misuse (an unknown app or category, a name that is taken) throws
// OmbrixError with the exact message, changes nothing and tells no one.
namespace Edits {

// The menus an edit changed.
enum Menu : unsigned {
    PINNED_APPS = 1,
    CATEGORIES = 2,
    RECENT_APPS = 4,
};

struct Change {
    unsigned menus = 0;
    std::optional<std::pair<QString, QString>> renamed; // old and new category name
};

// Told of every edit that changed something; one listener (the controller).
void set_listener(std::function<void(const Change&)> listener);

// The app pinned or not; returns whether it is pinned now.
bool set_pinned(const QString& appkey, bool pinned);
bool toggle_pin(const QString& appkey);
// The pinned apps' order: one moved to a place, or all by name.
void move_pinned(const QString& appkey, int index);
void sort_pinned();

// The app in the category or not; returns whether it is a member now.
bool set_member(const QString& appkey, const QString& category, bool member);
bool toggle_member(const QString& appkey, const QString& category);

// A new category, holding the app when one is given (which must exist).
void create_category(const QString& name, const QString& with_app = {});
void rename_category(const QString& old_name, const QString& new_name);
void delete_category(const QString& name);

// One of an app's launch options: "newinstc", "runbkgd" or "hideapp".
void set_option(const QString& appkey, const QString& option, bool on);

// The recent apps: the app first (a launch), the app out, none, or cut to
// the preference's length (true when any went).
void add_recent(const QString& appkey);
void remove_recent(const QString& appkey);
void clear_recent();
bool trim_recent();

} // namespace Edits
