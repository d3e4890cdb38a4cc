#pragma once

#include "dialogs/AboutDlg.h"
#include "dialogs/WelcomeDlg.h"
#include "programs/Programs.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

class MessageListener;
class QTimer;

// Carries preference changes from the organizer's settings pane.
class UserPrefSignals : public QObject {
    Q_OBJECT
signals:
    void pref_changed(const QString& name, const QVariant& new_value, const QVariant& old_value);
};

// The back end's central object: loads the catalogue at start, starts the
// listener, answers every request, opens the dialogs requests ask for, and
// keeps the change flags that tell the front end which menus to rebuild.
// Its own window stays invisible; it is shown for a moment only to bring a
// dialog to the front.
class OmbrixMainWnd : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int UPDATE_CHECK_INTERVAL_MS = 86400000;
    static constexpr int WELCOME_DLG_DELAY = 500;
    static constexpr int THREAD_TERMINATED_DELAY = 1000;

    OmbrixMainWnd(bool is_visible, RebuildMode rebuild_menu, bool clear_recent_apps,
                  bool show_welcome);
    ~OmbrixMainWnd() override;

    // Reloads the catalogue from its file after a change was saved.
    void rebuildAppMenu();
    QStringList getAppCategories() const;
    AppData& appdata() const { return *appdata_; }

    // Change flags, set by the handlers and by the dialogs.
    void markRecentAppsModified() { recentmnu_dirty_ = true; }
    void markAppCategoriesModified() { appcats_dirty_ = true; }
    void markPinnedAppsModified() { pinnedapps_dirty_ = true; }
    void addRenamedAppCategory(const QString& old_name, const QString& new_name);

    bool isReady() const { return isready_; }
    void setAppLockMode(bool locked) { isready_ = !locked; }
    UserPrefSignals* userPrefSignals() { return &usrpref_sigs_; }
    MessageListener* messageListener() const { return msglistener_.get(); }
    WelcomeDlg* welcomeDlg() const { return welcdlg_.data(); }
    AboutDlg* aboutDlg() const { return aboutdlg_.data(); }

signals:
    void respond(const QString& text);

public slots:
    void about();
    void quit();
    void getAllAppsMenuData();
    void getMyAppsMenuData();
    void getRecentAppsMenuData();
    void getMenuDataModifiedStatus();
    void launch(const QString& appkey);
    void openOrganizer(int pane, const QString& itemkey);
    void createAppCategoryFromCxtMenu(const QString& appkey);
    void toggleSetAppCategory(const QString& appkey, const QString& appcat);
    void togglePinApp(const QString& appkey);
    void openAppProperties(const QString& appkey);
    void openAppCatProperties(const QString& appcat);
    void appSearch();
    void getUserPrefs();
    void checkForUpdates();
    void getAppStatus();
    void getAppUpdateStatus();
    void checkUpdateAvailable();
    void prefChanged(const QString& name, const QVariant& new_value, const QVariant& old_value);

private:
    void initUI();
    void initMessageListener();
    void rebuildProgramsDataFinished(const QVariantMap& prefs);
    void finishInit();
    void openWelcomeDlg(const QVariantMap& prefs, bool delay);
    bool isAppFoldersModified();
    void checkForAppUpdate();
    void startAppUpdateCheckIntv();
    void stopAppUpdateCheckIntv();
    void frontBackEnd();
    void answer(const QByteArray& json_text);
    // Sets one preference in the file as it stands now, keeping every other key.
    void writePref(const QString& key, const QVariant& value);
    void notAvailable(const char* handler);

    RebuildMode rebuildmenu_;
    bool clear_recentapps_;
    bool show_welcome_;
    bool firstrun_ = false;
    AppData* appdata_ = nullptr;
    std::unique_ptr<MessageListener> msglistener_;
    bool isready_ = false;
    bool async_icon_build_ = false;
    bool recentmnu_dirty_ = false;
    bool appcats_dirty_ = false;
    bool pinnedapps_dirty_ = false;
    QList<std::pair<QString, QString>> renamed_appcats_;
    QTimer* appupdchk_timer_ = nullptr;
    std::optional<bool> updateavailable_ = false;
    bool updatefinished_ = false;
    UserPrefSignals usrpref_sigs_;
    QPointer<QWidget> organizer_dlg_;
    QPointer<WelcomeDlg> welcdlg_;
    QPointer<AboutDlg> aboutdlg_;
};
