#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The menu preferences the front end uses.
struct UserPrefs {
    int menuDensity = 0; // 0 normal, 1 compact
    bool animationFx = true;
    bool saveExpAppCats = true;
    bool saveLastMenu = true;
    bool oneExpAppCat = false;
    // The key combination that opens the menu from any app, in
    // QKeySequence's portable form; empty for none.
    QString globalShortcut = QStringLiteral("Ctrl+Alt+Space");

    // Member by member: one that is missing or not of its type ("MenuDensity"
    // 0 or 1, "GlobalShortcut" a text, the others true or false) takes its
    // delivered default, so that one stray member never costs the menus.
    static UserPrefs decode(const QJsonObject& object);
    // The delivered defaults of the preferences file, used before the back
    // end's first good answer.
    static UserPrefs defaults() { return {}; }
    bool operator==(const UserPrefs&) const = default;
};

struct AppStatus {
    bool ready = false;
    bool updateFinished = false;
    static std::optional<AppStatus> decode(const QJsonObject& object);
};

struct MenuDataStatus {
    bool appFolderModified = false;
    bool recentAppsModified = false;
    bool appcatsModified = false;
    bool pinnedAppsModified = false;
    static std::optional<MenuDataStatus> decode(const QJsonObject& object);
};

// The menu selector, stored as an integer under "LastMenu".
enum class MenuPane { MyApps = 0, Recent = 1, AllApps = 2 };
std::optional<MenuPane> menu_pane_from_int(int value);
