#pragma once

#include "wire/Socket.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private home folder and a generated application folder of many bundles,
// by default with the back end's catalogue and icon cache already built, for
// the benchmarks that need a running back end.
class ScaleWorkspace {
public:
    enum class Catalogue { Built, NotBuilt };
    explicit ScaleWorkspace(int app_count, Catalogue catalogue = Catalogue::Built);

    bool ready() const { return ready_; }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString tokenPath() const {
        return path("home/Library/Application Support/Ombrix4Mac/ipc.token");
    }
    QProcessEnvironment environment() const;
    // Returns when every app's two icon files are in the cache folder (the
    // back end makes them after its port opens), or the back end ended.
    void waitForIcons(const QProcess& backend) const;
    // The port of the back ends over this workspace (also this process's
    // port: the view models it creates connect there).
    quint16 port() const { return port_; }

private:
    int app_count_ = 0;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    bool ready_ = false;
};

// One back end over a workspace.
class ScaleBackEnd {
public:
    explicit ScaleBackEnd(const ScaleWorkspace& workspace) : workspace_(workspace) {}
    void start();
    // Connects as soon as the port accepts and says hello; closed when the back end ended.
    Wire::Socket connectClient();
    void quit(Wire::Socket& client);
    QProcess process;

private:
    const ScaleWorkspace& workspace_;
};

// One request and its whole response over a raw connection; empty when the
// connection ended first.
QByteArray round_trip(Wire::Socket& client, const QByteArray& body);

// A field of /proc/PID/status ("VmHWM:", "VmRSS:"...), in KiB; 0 when absent.
double proc_status_kib(qint64 pid, const char* field);
