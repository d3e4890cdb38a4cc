/*
 * Resets the back end's state at both ends of a test case, and reads its preferences file back as
 * a map.
 */
#include "BackEndSupport.h"

#include "core/Application.h"
#include "core/Paths.h"
#include "plist/PropertyList.h"

namespace TestSupport {

BackEndHome::BackEndHome() {
    // Both resets fall within the lifetime of the TempHome base, which is built before this body
    // and destroyed after the destructor's.
    Application::reset();
}

BackEndHome::~BackEndHome() {
    Application::reset();
}

const QStringList ALL_PREF_KEYS = {
    "AnimationFx",   "AppFolderLastModTS", "CheckForUpdates",  "ConfirmDeleteAppCat",
    "FirstRun",      "GlobalShortcut",     "LaunchStartup",    "LearnFromLaunches",
    "MaxRecentApps", "MenuDensity",        "OneExpAppCat",     "SaveExpAppCats",
    "SaveLastMenu",  "ShowWelcome",        "UpdateInProgress", "Version"};

QVariantMap read_prefs_file() {
    const auto prefs = PropertyList::read_dict_file(Paths::prefs_file());
    return prefs.value_or(QVariantMap{});
}

} // namespace TestSupport
