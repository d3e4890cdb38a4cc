#pragma once

#include "service/ChangeFlags.h"
#include "service/MenuDocs.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The requests the menu itself makes: its three documents, the change
// status, the preferences, and the actions on apps (launch, pin, category
// membership). Each answering request returns the response text.
class MenuRequests {
public:
    // A message for the user: the text and a line that explains it.
    using TellUser = std::function<void(const QString& text, const QString& informative)>;

    // rebuild_app_menu reloads the catalogue after a change was saved.
    MenuRequests(ChangeFlags& flags, std::function<void()> rebuild_app_menu, TellUser tell_user);

    QByteArray getMenuDataModifiedStatus();
    QByteArray getAllAppsMenuData();
    QByteArray getMyAppsMenuData();
    QByteArray getRecentAppsMenuData();
    QByteArray getUserPrefs();
    // Adds the app to the category, or takes it out; answers {"isset": added}.
    QByteArray toggleSetAppCategory(const QString& appkey, const QString& appcat);

    // Launches the app; one that is gone or does not start is reported to the
    // user, and a gone one makes the catalogue follow the folders.
    // An app, or one of its desktop actions.
    void launch(const QString& appkey, const QString& action = {});
    void togglePinApp(const QString& appkey);
    void movePinnedApp(const QString& appkey, int index);
    void sortPinnedApps();
    void removeRecentApp(const QString& appkey);

private:
    bool isAppFoldersModified();

    ChangeFlags& flags_;
    std::function<void()> rebuild_app_menu_;
    TellUser tell_user_;
    MenuDocs::AllAppsWriter all_apps_;
};
