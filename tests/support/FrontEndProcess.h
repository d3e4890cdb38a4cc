#pragma once

// The real front end as a process, for the tests that start it. Header only:
// the tests that include it link the front end's app library.

#include "app/Supervision.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <csignal>

namespace TestSupport {

// The process listening on the back end's port, from the probe's listing.
inline qint64 listener_pid(quint16 port) {
    const auto pids = Supervision::listening_pids(
        Supervision::execute(QString("lsof -i @localhost:%1").arg(port)).output);
    return pids.isEmpty() ? -1 : pids.first();
}

// A front end started as a user starts it, its output and errors read as
// one. When the object goes, a front end still running is ended as the
// system ends it (SIGTERM, then SIGKILL), and so is the back end it started
// (a front end ended by a signal leaves it), found on its port.
class FrontEndProcess {
public:
    FrontEndProcess(const QString& program, const QStringList& args, quint16 port,
                    const QProcessEnvironment& environment)
        : port_(port) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
    }
    ~FrontEndProcess() {
        if (process.state() == QProcess::NotRunning) {
            return; // it ended by itself, and its back end with it when it had one
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        const qint64 backend = listener_pid(port_);
        if (backend > 0) {
            ::kill(static_cast<pid_t>(backend), SIGKILL);
        }
    }
    FrontEndProcess(const FrontEndProcess&) = delete;
    FrontEndProcess& operator=(const FrontEndProcess&) = delete;

    // Everything it has written so far: what comes within a tenth of a
    // second included.
    QByteArray output() {
        while (process.waitForReadyRead(100)) {
            log += process.readAll();
        }
        log += process.readAll();
        return log;
    }

    QProcess process;
    QByteArray log;

private:
    quint16 port_;
};

} // namespace TestSupport
