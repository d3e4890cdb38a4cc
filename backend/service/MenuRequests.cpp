/*
 * Answers the menu's requests: the getters return JSON text, and the other calls launch apps or
 * edit the record through Edits. The dirty flags link the two sides. Events such as a launch or
 * new icons set them, and getMenuDataModifiedStatus() reports and clears them, after which the
 * front end knows which menus to fetch again. Where a getter catches an error it logs it and still
 * returns a well-formed answer, because the front end waits for one.
 */
#include "service/MenuRequests.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "programs/Scan.h"
#include "service/MenuDocs.h"
#include "translation/Translation.h"

// rebuild_app_menu and tell_user are called later without a test, so both must hold something
// callable.
MenuRequests::MenuRequests(ChangeFlags& flags, std::function<void()> rebuild_app_menu,
                           TellUser tell_user)
    : flags_(flags), rebuild_app_menu_(std::move(rebuild_app_menu)),
      tell_user_(std::move(tell_user)) {}

// True is returned only after the rebuild has gone through. The programs data is updated first
// because the menu is rebuilt after it; an exception from either step passes to the caller.
bool MenuRequests::isAppFoldersModified() {
    if (!Programs::is_app_folders_recently_modified()) {
        return false;
    }
    Application::log("OmbrixMainWnd.detectAppFoldersModified(): Detected recently modified app "
                     "folders; rebuilding Ombrix");
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    rebuild_app_menu_();
    return true;
}

QByteArray MenuRequests::getMenuDataModifiedStatus() {
    bool folder_modified = false;
    // A failed scan counts as no folder change, so the flags set by other events are still
    // reported.
    try {
        folder_modified = isAppFoldersModified();
    } catch (const std::exception& error) {
        Application::log(error);
    }
    // Icons made in the background since: every menu is fetched again, and
    // shows them.
    if (Programs::take_new_icons()) {
        flags_.appfolder_dirty = flags_.recentmnu_dirty = flags_.appcats_dirty =
            flags_.pinnedapps_dirty = true;
    }
    // The text is made before the flags are cleared, so a change is reported once: a launch gives
    // "recentAppsModified" true in the next answer and false in the one after, unless something
    // sets the flag again.
    const QByteArray answer =
        MenuDocs::status_text(folder_modified || flags_.appfolder_dirty, flags_.recentmnu_dirty,
                              flags_.appcats_dirty, flags_.pinnedapps_dirty);
    flags_.appfolder_dirty = flags_.recentmnu_dirty = flags_.appcats_dirty =
        flags_.pinnedapps_dirty = false;
    return answer;
}

QByteArray MenuRequests::getAllAppsMenuData() {
    // What the front end gets if the work below throws: an empty list and a count of 0.
    QByteArray text = "[]";
    qsizetype count = 0;
    try {
        const QString icons = Paths::menu_icons();
        // Read before any icon is looked up, so the number handed on cannot be newer than the
        // icons that go into the text.
        const quint64 icons_generation = Programs::icons_generation();
        text = all_apps_.text(
            Programs::app_record(),
            [&icons](const QString& key) { return Programs::icon_for_menu(key, icons); },
            icons_generation, &count, Programs::icons_changed_since);
    } catch (const std::exception& error) {
        Application::log(error); // the front end waits for an answer all the same
    }
    Application::log(
        QStringLiteral("OmbrixMainWnd.getAllAppsMenuData(): Preparing response (%1 apps)")
            .arg(count));
    return text;
}

QByteArray MenuRequests::getMyAppsMenuData() {
    const AppData& data = Programs::app_record();
    MenuDocs::Json document;
    try {
        // Icons of the apps this document lists: the pinned ones and the
        // members of the shown categories.
        AppIconMap icons;
        // Looks up each icon once: an app that is pinned and also in two categories is offered
        // three times but costs a single icon_for_menu() call. Keys without app information would
        // not be listed, so they are skipped.
        const auto add = [&icons, &data](const QString& key) {
            if (!icons.contains(key) && data.appinfo.contains(key)) {
                icons.insert(key, Programs::icon_for_menu(key));
            }
        };
        for (const QString& key : data.pinned_apps) {
            add(key);
        }
        for (const QString& category : MenuDocs::sorted_categories(data)) {
            for (const QString& key : *data.apps.find(category)) {
                add(key);
            }
        }
        document = MenuDocs::my_apps_document(data, icons, flags_.renamed_appcats);
    } catch (const std::exception& error) {
        Application::log(error);
        // Even the fallback carries the renames, because they are cleared below and would
        // otherwise be lost.
        document = MenuDocs::my_apps_document(AppData{}, {}, flags_.renamed_appcats);
    }
    Application::log(QStringLiteral("OmbrixMainWnd.getMyAppsMenuData(): Preparing response (%1 "
                                    "pinned apps, %2 app categories)")
                         .arg(document["pinnedapps"].size())
                         .arg(document["appcats"].size()));
    // Cleared only once they are in the document, so each rename is sent a single time.
    flags_.renamed_appcats.clear();
    return WireJson::to_text(document);
}

QByteArray MenuRequests::getRecentAppsMenuData() {
    const AppData& data = Programs::app_record();
    MenuDocs::Json list = MenuDocs::Json::array();
    try {
        // The flag takes the result of the trimming instead of simply being cleared, so a change
        // made by trimming shows in the next status answer.
        flags_.recentmnu_dirty = Edits::trim_recent();
        // A copy, because remove_recent() inside the loop may change the list in the record while
        // it is being walked.
        const QStringList recent = data.recent;
        for (const QString& key : recent) {
            if (const AppEntry* entry = data.appinfo.find(key)) {
                // Only the listed apps' icons are needed here, not every app's.
                list.push_back(MenuDocs::app_entry(*entry, Programs::icon_for_menu(key),
                                                   data.pinned_apps.contains(key)));
            } else {
                // A recent key with no app behind it is removed from the record as well as left
                // out of the answer.
                Edits::remove_recent(key);
            }
        }
    } catch (const std::exception& error) {
        Application::log(error);
    }
    Application::log(
        QStringLiteral("OmbrixMainWnd.getRecentAppsMenuData(): Preparing response (%1)")
            .arg(list.size()));
    return WireJson::to_text(list);
}

QByteArray MenuRequests::getUserPrefs() {
    return WireJson::to_text(MenuDocs::prefs_document(PrefsFile::read()));
}

// The answer gives the membership after the toggle. False therefore has two meanings: the app was
// taken out of the category, or the toggle failed and was logged.
QByteArray MenuRequests::toggleSetAppCategory(const QString& appkey, const QString& appcat) {
    const AppData& data = Programs::app_record();
    bool isset = false;
    try {
        if (!data.appinfo.contains(appkey)) {
            throw OmbrixError(
                QStringLiteral("OmbrixMainWnd.toggleSetAppCategory(): App not found for key '%1'")
                    .arg(appkey));
        }
        isset = Edits::toggle_member(appkey, appcat);
    } catch (const std::exception& error) {
        Application::log(error);
        isset = false;
    }
    MenuDocs::Json document = MenuDocs::Json::object();
    document["isset"] = isset;
    return WireJson::to_text(document);
}

// Starts an app and turns the outcome into a message where the user needs one. The recent menu is
// marked as changed up front, whatever the outcome.
void MenuRequests::launch(const QString& appkey, const QString& action) {
    flags_.recentmnu_dirty = true;
    const AppEntry* entry = Programs::app_record().appinfo.find(appkey);
    // Copied now because the rebuild for an uninstalled app can remove the entry from the record,
    // and the message still needs its name. An unknown key stands in for its own name.
    const QString name = entry ? entry->name : appkey;
    LaunchOutcome outcome = LaunchOutcome::STARTED;
    try {
        outcome = Programs::launch(appkey, action);
    } catch (const std::exception& error) {
        Application::log(error); // a key the menu cannot have shown
        return;
    }
    switch (outcome) {
    case LaunchOutcome::STARTED:
        break;
    case LaunchOutcome::NOT_INSTALLED:
        // The menus were built before the app went: they follow the folders now.
        try {
            Programs::get_programs_menu_data(RebuildMode::UPDATE);
            rebuild_app_menu_();
        } catch (const std::exception& error) {
            // A failed rebuild is only logged, so the user is still told why nothing opened and
            // the folder flag is still set.
            Application::log(error);
        }
        flags_.appfolder_dirty = true;
        // The name goes in after translation, so each language can put the placeholder where its
        // grammar wants it.
        tell_user_(Translation::text("“{}” is no longer installed.").replace("{}", name),
                   Translation::text("It has been removed from the menu."));
        break;
    case LaunchOutcome::NO_TERMINAL:
        tell_user_(Translation::text("“{}” could not be opened.").replace("{}", name),
                   Translation::text("It runs in a terminal, and no terminal is installed."));
        break;
    case LaunchOutcome::FAILED:
        // The advice depends on where the app list comes from: the desktop's own menu for desktop
        // entries, the Finder otherwise.
        tell_user_(Translation::text("“{}” could not be opened.").replace("{}", name),
                   Programs::apps_from_desktop_entries()
                       ? Translation::text("Try opening it from the desktop’s own menu.")
                       : Translation::text("Try opening it from the Finder."));
        break;
    }
}

// A failed edit ends here as a log entry; the caller gets no sign of it.
void MenuRequests::togglePinApp(const QString& appkey) {
    try {
        Edits::toggle_pin(appkey);
    } catch (const std::exception& error) {
        Application::log(error);
    }
}

void MenuRequests::movePinnedApp(const QString& appkey, int index) {
    try {
        Edits::move_pinned(appkey, index);
    } catch (const std::exception& error) {
        Application::log(error);
    }
}

void MenuRequests::sortPinnedApps() {
    Edits::sort_pinned();
}

void MenuRequests::removeRecentApp(const QString& appkey) {
    Edits::remove_recent(appkey);
}
