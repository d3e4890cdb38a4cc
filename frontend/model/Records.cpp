/*
 * Decodes the back end's JSON answers into plain records, with two levels of strictness.
 * Preferences fall back to a default member by member, while the two status records are given only
 * when each member is present and of the right type. Both rest on read_bool and read_int, which
 * leave their target untouched on failure.
 */
#include "model/Records.h"

#include <cmath>
#include <limits>

namespace {

bool read_bool(const QJsonObject& object, const char* key, bool& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool()) {
        return false;
    }
    out = value.toBool();
    return true;
}

// JSON numbers arrive as doubles. 1.0 is taken as 1, while 1.5 and 3000000000 are refused; the
// range is checked before the cast, which would be undefined for a value that does not fit an int.
bool read_int(const QJsonObject& object, const char* key, int& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

} // namespace

UserPrefs UserPrefs::decode(const QJsonObject& object) {
    UserPrefs prefs = defaults();
    // Read into a local first: a 2 is a valid int and would otherwise replace the default before
    // the range test turns it down.
    int density = prefs.menuDensity;
    if (read_int(object, "MenuDensity", density) && (density == 0 || density == 1)) {
        prefs.menuDensity = density;
    }
    // The results are ignored on purpose, as a failed read keeps the default.
    read_bool(object, "AnimationFx", prefs.animationFx);
    read_bool(object, "SaveExpAppCats", prefs.saveExpAppCats);
    read_bool(object, "SaveLastMenu", prefs.saveLastMenu);
    read_bool(object, "OneExpAppCat", prefs.oneExpAppCat);
    if (const QJsonValue shortcut = object.value(QLatin1String("GlobalShortcut"));
        shortcut.isString()) {
        prefs.globalShortcut = shortcut.toString();
    }
    return prefs;
}

std::optional<AppStatus> AppStatus::decode(const QJsonObject& object) {
    AppStatus status;
    if (read_bool(object, "ready", status.ready) &&
        read_bool(object, "updateFinished", status.updateFinished)) {
        return status;
    }
    return std::nullopt;
}

std::optional<MenuDataStatus> MenuDataStatus::decode(const QJsonObject& object) {
    MenuDataStatus status;
    if (read_bool(object, "appFolderModified", status.appFolderModified) &&
        read_bool(object, "recentAppsModified", status.recentAppsModified) &&
        read_bool(object, "appcatsModified", status.appcatsModified) &&
        read_bool(object, "pinnedAppsModified", status.pinnedAppsModified)) {
        return status;
    }
    return std::nullopt;
}

// The range is tested before the cast, so 0 to 2 give a pane and -1 or 3 give nothing.
std::optional<MenuPane> menu_pane_from_int(int value) {
    if (value < 0 || value > 2) {
        return std::nullopt;
    }
    return static_cast<MenuPane>(value);
}
