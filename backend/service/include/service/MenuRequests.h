#pragma once

#include "service/ChangeFlags.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The requests the menu itself makes: its three documents, the change
// status, the preferences, and the actions on apps (launch, pin, category
// membership). Each answering request returns the response text.
class MenuRequests {
public:
    // rebuild_app_menu reloads the catalogue after a change was saved.
    MenuRequests(ChangeFlags& flags, std::function<void()> rebuild_app_menu);

    QByteArray getMenuDataModifiedStatus();
    QByteArray getAllAppsMenuData();
    QByteArray getMyAppsMenuData();
    QByteArray getRecentAppsMenuData();
    QByteArray getUserPrefs();
    // Adds the app to the category, or takes it out; answers {"isset": added}.
    QByteArray toggleSetAppCategory(const QString& appkey, const QString& appcat);

    void launch(const QString& appkey);
    void togglePinApp(const QString& appkey);

private:
    bool isAppFoldersModified();

    ChangeFlags& flags_;
    std::function<void()> rebuild_app_menu_;
};
