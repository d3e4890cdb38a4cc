#pragma once

#include "model/OmbrixRT.h"
#include "model/OmbrixViewModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <sys/types.h>

// The front end's application: its start-up order, the back end it started,
// the view model, and the ways it ends.
class OmbrixApp : public QObject {
    Q_OBJECT
public:
    // The token a back end writes before it listens when none was handed to it.
    static QString backendTokenPath();

    // Steps before the windowing application exists: signal handler,
    // single-instance guard, command line. Returns an exit status when the
    // program is to end here (already running, help, version).
    static std::optional<int> initExecEnvAndCommandLine(const QStringList& arguments,
                                                        QStringList* backend_arguments);

    // "--show" was given: the menu opens once the back end is ready.
    static bool showMenuAtStart() { return show_menu_at_start_; }

    explicit OmbrixApp(const OmbrixRT& srv = OmbrixRT());

    // Starts the back end, writes the pid file, waits for the port. Returns
    // an exit status when start-up cannot go on.
    std::optional<int> startBackEnd(const QString& executable, const QStringList& arguments);
    // The view model, created on first use (it connects and builds the menus).
    OmbrixViewModel* viewModel();
    pid_t backendPid() const { return backend_pid_; }

    // Quit from the control menu: the back end is told to quit, then the
    // application terminates (and the pid file goes).
    void quit();

    // How often a back end started anew in a row is allowed: after that
    // the front end gives up.
    static constexpr int MAX_BACK_END_RESTARTS = 3;
    // How long a back end whose connection closed is given to end by itself
    // before it counts as hung.
    static constexpr int END_GRACE_MS = 1000;
    // Watches the back end once the view model exists: when it ends (its
    // exit is checked every interval) or its connection fails, the user is
    // told and a new back end is started and connected, up to
    // MAX_BACK_END_RESTARTS times; then the front end asks to end. One that
    // ends with status 0 while an update is on its way is not started
    // again: the front end asks to end with status 0, for the updater.
    void superviseBackEnd(int exit_check_interval_ms = 1000);
    int backEndRestarts() const { return restarts_; }

signals:
    void quitRequested();
    // The back end is gone and is being started anew: the menu closes.
    void backEndRestarting();
    // Something to tell the user (title, text).
    void notificationRequested(const QString& title, const QString& text);
    // The front end cannot go on and asks to end with this status.
    void exitRequested(int status);

private:
    void applicationWillTerminate();
    void giveUp(const QString& reason);
    void backEndLost(const QString& why);
    void backEndEnded(int wait_status);
    void restartBackEnd(const QString& why);
    // The token the back end was handed, else the one it wrote.
    QByteArray backEndToken();
    void stopSupervising();

    static inline bool show_menu_at_start_ = false;
    OmbrixRT srv_;
    pid_t backend_pid_ = -1;
    QString executable_;
    QByteArray token_;
    std::unique_ptr<OmbrixViewModel> vm_;
    QTimer exit_check_;
    bool supervising_ = false;
    bool restarting_ = false;
    int restarts_ = 0;
};
