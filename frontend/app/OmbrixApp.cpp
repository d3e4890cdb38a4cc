#include "app/OmbrixApp.h"

#include "app/BundleInfo.h"
#include "app/OmbrixCommandLine.h"
#include "app/PidFile.h"
#include "app/SignalHandler.h"
#include "app/Supervision.h"
#include "model/Trace.h"
#include "wire/Protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

QString OmbrixApp::backendTokenPath() {
    return QDir::homePath() + QStringLiteral("/Library/Application Support/Ombrix4Mac/ipc.token");
}

std::optional<int> OmbrixApp::initExecEnvAndCommandLine(const QStringList& arguments,
                                                        QStringList* backend_arguments) {
    SignalHandler::install();
    const OmbrixCommandLine::Result command = OmbrixCommandLine::parse(arguments.mid(1));
    // Help and the version need no running Ombrix: the same answer whether
    // one runs or not.
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("Ombrix"))).fileName();
    if (command.action == OmbrixCommandLine::Action::Help) {
        std::fputs(OmbrixCommandLine::help(program).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (command.action == OmbrixCommandLine::Action::Version) {
        Trace::line(OmbrixCommandLine::version_line(BundleInfo::short_version()));
        return 0;
    }
    if (PidFile::isHeldByRunningFrontEnd()) {
        // Starting Ombrix again is how a user asks for its menu: the running
        // one opens it, as for --show. Only a front end of this user, checked
        // by name, is asked.
        if (const auto pid = PidFile::runningFrontEndOfThisUser()) {
            if (!command.backend_arguments.isEmpty()) {
                Trace::line(
                    OmbrixCommandLine::already_running_options_line(command.backend_arguments));
            }
            ::kill(static_cast<pid_t>(*pid), SIGUSR1);
            return 0;
        }
        Trace::line("Ombrix for Mac is already running.");
        return 0;
    }
    *backend_arguments = command.backend_arguments;
    show_menu_at_start_ = command.show_menu;
    return std::nullopt;
}

OmbrixApp::OmbrixApp(const OmbrixRT& srv) : srv_(srv) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &OmbrixApp::applicationWillTerminate);
}

std::optional<int> OmbrixApp::startBackEnd(const QString& executable,
                                           const QStringList& arguments) {
    Trace::trace("Ombrix: Waiting for Ombrix/RT to start...");
    executable_ = executable;
    // A token of this start, handed to the back end: nothing is read from
    // a file it would have to write first (a full disk kept it from
    // listening at all).
    token_ = Protocol::make_token();
    backend_pid_ = Supervision::launchOmbrixRT(executable, arguments, &token_);
    if (backend_pid_ < 0) {
        return 1;
    }
    PidFile::create();
    const Supervision::WaitOutcome outcome = Supervision::waitForRTStartup(srv_, backend_pid_);
    switch (outcome.result) {
    case Supervision::WaitResult::Listening:
        return std::nullopt;
    case Supervision::WaitResult::ForeignListener:
        Trace::line(QStringLiteral("Ombrix: port %1 is in use by another program").arg(srv_.port));
        giveUp({});
        return 1;
    case Supervision::WaitResult::BackEndExited:
        Trace::line(QStringLiteral("Ombrix: Ombrix/RT ended before it listened (exit status %1)")
                        .arg(outcome.exit_status));
        PidFile::remove();
        return 1;
    case Supervision::WaitResult::ProbeFailed:
        Trace::trace("Error running 'lsof' command, cannot detect if Ombrix/RT is running");
        giveUp({});
        return 1;
    }
    return 1;
}

void OmbrixApp::giveUp(const QString&) {
    // The back end this front end started is told to end; nothing is sent to
    // whatever else may own the port.
    if (backend_pid_ > 0) {
        ::kill(backend_pid_, SIGTERM);
    }
    PidFile::remove();
}

QByteArray OmbrixApp::backEndToken() {
    if (!token_.isEmpty()) {
        return token_;
    }
    // Not handed over: the back end wrote one of its own.
    QFile token_file(backendTokenPath());
    if (!token_file.open(QIODevice::ReadOnly)) {
        Trace::line(QStringLiteral("Ombrix: Cannot read the token of Ombrix/RT at '%1': %2")
                        .arg(backendTokenPath(), token_file.errorString()));
        return {};
    }
    return token_file.readAll().trimmed();
}

OmbrixViewModel* OmbrixApp::viewModel() {
    if (!vm_) {
        const QByteArray token = backEndToken();
        if (token.isEmpty()) {
            giveUp({});
            std::fflush(stdout);
            ::_exit(1);
        }
        OmbrixViewModel::Options options;
        options.token = token;
        options.on_connection_waiting = [](const QString&) {
            std::fflush(stdout);
            ::_exit(1);
        };
        vm_ = std::make_unique<OmbrixViewModel>(srv_, std::move(options));
    }
    return vm_.get();
}

void OmbrixApp::quit() {
    stopSupervising();    // the back end ends now, as it should
    emit quitRequested(); // the menu window is dismissed
    viewModel()->quit();
    QCoreApplication::quit();
}

void OmbrixApp::applicationWillTerminate() {
    stopSupervising();
    Trace::trace("Ombrix: Quitting...");
    PidFile::remove();
    // Ending the view model finishes the connection's queue, so a quit
    // request handed to it is sent before the process ends.
    vm_.reset();
}

void OmbrixApp::superviseBackEnd(int exit_check_interval_ms) {
    supervising_ = true;
    OmbrixViewModel* vm = viewModel();
    connect(vm, &OmbrixViewModel::connectionLost, this, &OmbrixApp::backEndLost);
    // An update hands over to the updater: the back end's end is expected.
    connect(vm, &OmbrixViewModel::terminateRequested, this, &OmbrixApp::stopSupervising);
    exit_check_.setInterval(exit_check_interval_ms);
    connect(&exit_check_, &QTimer::timeout, this, [this] {
        int status = 0;
        if (backend_pid_ > 0 && ::waitpid(backend_pid_, &status, WNOHANG) == backend_pid_) {
            backend_pid_ = -1;
            backEndEnded(status);
        }
    });
    exit_check_.start();
}

void OmbrixApp::backEndEnded(int wait_status) {
    if (!supervising_ || restarting_) {
        return;
    }
    // A back end that ends by itself with status 0 while an update is on
    // its way has handed over to the updater, which waits for this front
    // end to end too: starting it again would undo the update.
    const bool planned = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
    if (planned && vm_ && vm_->updateUnderWay()) {
        Trace::line("Ombrix: Ombrix/RT ended to install an update; quitting so that it can be "
                    "installed");
        stopSupervising();
        emit exitRequested(0);
        return;
    }
    restartBackEnd(QStringLiteral("it ended with %1")
                       .arg(WIFEXITED(wait_status)
                                ? QStringLiteral("status %1").arg(WEXITSTATUS(wait_status))
                                : QStringLiteral("signal %1").arg(WTERMSIG(wait_status))));
}

void OmbrixApp::stopSupervising() {
    supervising_ = false;
    exit_check_.stop();
}

void OmbrixApp::backEndLost(const QString& why) {
    if (!supervising_ || restarting_) {
        return;
    }
    // The connection of a back end that is ending closes a moment before
    // the process is gone: how it ended decides what follows.
    if (backend_pid_ > 0) {
        QElapsedTimer waited;
        waited.start();
        do {
            int status = 0;
            if (::waitpid(backend_pid_, &status, WNOHANG) == backend_pid_) {
                backend_pid_ = -1;
                backEndEnded(status);
                return;
            }
            QThread::msleep(10);
        } while (waited.elapsed() < END_GRACE_MS);
    }
    restartBackEnd(why);
}

void OmbrixApp::restartBackEnd(const QString& why) {
    restarting_ = true;
    emit backEndRestarting();
    // One that still runs (it hangs, or only its connection broke) holds the
    // port: it is ended before a new one starts.
    if (backend_pid_ > 0 && ::waitpid(backend_pid_, nullptr, WNOHANG) == 0) {
        ::kill(backend_pid_, SIGKILL);
        ::waitpid(backend_pid_, nullptr, 0);
    }
    backend_pid_ = -1;
    if (restarts_ >= MAX_BACK_END_RESTARTS) {
        Trace::line(QStringLiteral("Ombrix: Ombrix/RT stopped (%1) again; giving up").arg(why));
        emit notificationRequested(tr("Ombrix Stopped"),
                                   tr("Ombrix for Mac stopped working. Please start it again."));
        stopSupervising();
        PidFile::remove();
        restarting_ = false;
        emit exitRequested(1);
        return;
    }
    ++restarts_;
    Trace::line(QStringLiteral("Ombrix: Ombrix/RT stopped (%1); starting it again").arg(why));
    emit notificationRequested(tr("Ombrix Restarted"),
                               tr("Ombrix for Mac stopped unexpectedly and was started again."));
    if (const auto status = startBackEnd(executable_, {})) {
        stopSupervising();
        restarting_ = false;
        emit exitRequested(*status);
        return;
    }
    vm_->reconnect(backEndToken());
    restarting_ = false;
}
