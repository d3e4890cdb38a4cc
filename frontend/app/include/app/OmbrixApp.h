#pragma once

#include "model/OmbrixRT.h"
#include "model/OmbrixViewModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

// The front end's application: its start-up order, the back end it started,
// the view model, and the ways it ends.
class OmbrixApp : public QObject {
    Q_OBJECT
public:
    // The token the back end writes before it listens.
    static QString backendTokenPath();

    // Steps before the windowing application exists: signal handler,
    // single-instance guard, command line. Returns an exit status when the
    // program is to end here (already running, help, version).
    static std::optional<int> initExecEnvAndCommandLine(const QStringList& arguments,
                                                        QStringList* backend_arguments);

    explicit OmbrixApp(const OmbrixRT& srv = OmbrixRT());

    // Starts the back end, writes the pid file, waits for the port. Returns
    // an exit status when start-up cannot go on.
    std::optional<int> startBackEnd(const QString& executable, const QStringList& arguments);
    // The view model, created on first use (it connects and builds the menus).
    OmbrixViewModel* viewModel();
    pid_t backendPid() const { return backend_pid_; }

    // Quit from the control menu: "quit" to the back end, then the
    // application terminates (and the pid file goes).
    void quit();

signals:
    void quitRequested();

private:
    void applicationWillTerminate();
    void giveUp(const QString& reason);

    OmbrixRT srv_;
    pid_t backend_pid_ = -1;
    std::unique_ptr<OmbrixViewModel> vm_;
};
