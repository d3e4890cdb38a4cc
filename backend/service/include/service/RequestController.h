#pragma once

#include "dialogs/CatalogueSignals.h"
#include "dialogs/DialogController.h"
#include "dialogs/UserPrefSignals.h"
#include "programs/AppData.h"
#include "programs/Scan.h"
#include "service/ChangeFlags.h"
#include "service/DialogHost.h"
#include "service/EndWhenAlone.h"
#include "service/MenuRequests.h"
#include "service/RequestTable.h"
#include "service/UpdateSchedule.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <memory>

class MessageListener;
class StartUp;

// The back end's central object: runs the start-up, starts the listener,
// serves every request through the request table, and keeps the change flags
// that tell the front end which menus to rebuild. The requests are served by
// parts of their own (the menu's requests, the dialogs, the update
// schedule); the controller ties them together. Its own window stays
// invisible; it is shown for a moment only to bring a dialog to the front.
class RequestController : public QMainWindow, public DialogController {
    Q_OBJECT
public:
    static constexpr int UPDATE_CHECK_INTERVAL_MS = 86400000;
    static constexpr int WELCOME_DLG_DELAY = 500;
    static constexpr int THREAD_TERMINATED_DELAY = 1000;

    // A file that could not be saved is tried again this often.
    static constexpr int SAVE_RETRY_INTERVAL = 15000;

    // The waits of the controller; tests shorten them.
    struct Timing {
        int welcome_dlg_delay_ms;
        int thread_terminated_delay_ms;
        int update_check_interval_ms;
        int save_retry_interval_ms = SAVE_RETRY_INTERVAL;
    };
    static constexpr Timing DEFAULT_TIMING = {WELCOME_DLG_DELAY, THREAD_TERMINATED_DELAY,
                                              UPDATE_CHECK_INTERVAL_MS, SAVE_RETRY_INTERVAL};

    // ipc_token: the token the front end handed over (empty: the listener
    // makes one and writes it to its file).
    RequestController(bool is_visible, RebuildMode rebuild_menu, bool clear_recent_apps,
                      bool show_welcome, const Timing& timing = DEFAULT_TIMING,
                      QByteArray ipc_token = {});
    ~RequestController() override;

    // Reloads the catalogue from its file after a change was saved; the open
    // windows follow it.
    void rebuildAppMenu() override;
    CatalogueSignals* catalogueSignals() override { return &catalogue_sigs_; }
    QStringList getAppCategories() const override;
    const AppData& appdata() const override;

    // Change flags, set by the handlers and by the dialogs.
    void setRecentMenuDirty() override { flags_.recentmnu_dirty = true; }
    void setAppCatsDirty() override { flags_.appcats_dirty = true; }
    void setPinnedAppsDirty() override { flags_.pinnedapps_dirty = true; }
    void addRenamedAppCategory(const QString& old_name, const QString& new_name) override;
    void checkForUpdatesFrom(QWidget* parent) override;
    void launchApp(const QString& appkey) override { menu_.launch(appkey); }

    void setAppLockMode(bool locked) { ready_ = !locked; }
    UserPrefSignals* userPrefSignals() override { return &pref_signals_; }
    const RequestTable& requests() const { return requests_; }
    DialogHost& dialogs() { return dialogs_; }
    UpdateSchedule& updateSchedule() { return updates_; }

signals:
    // The JSON text of a response; the listener writes it to the front end.
    void respond(const QByteArray& text);

public slots:
    void prefChanged(const QString& name, const QVariant& new_value, const QVariant& old_value);

private:
    RequestTable makeRequestTable();
    void initMessageListener();
    void answer(const QByteArray& json_text);
    void createCategoryForApp(const QString& appkey);
    void checkForUpdates();

    QByteArray getAppStatus() const;
    QByteArray getAppUpdateStatus() const;
    QByteArray checkUpdateAvailable() const;

    Timing timing_;
    QTimer save_retry_;
    QByteArray ipc_token_;
    ChangeFlags flags_;
    bool ready_ = false;
    bool update_finished_ = false;
    UserPrefSignals pref_signals_;
    CatalogueSignals catalogue_sigs_;
    DialogHost dialogs_;
    UpdateSchedule updates_;
    MenuRequests menu_;
    EndWhenAlone end_when_alone_;
    const RequestTable requests_;
    std::unique_ptr<StartUp> startup_;
    std::unique_ptr<MessageListener> listener_;
};
