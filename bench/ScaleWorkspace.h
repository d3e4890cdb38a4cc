#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private home folder and a generated application folder of many bundles,
// with the back end's catalogue and icon cache already built, for the
// benchmarks that need a running back end.
class ScaleWorkspace {
public:
    explicit ScaleWorkspace(int app_count);

    bool ready() const { return ready_; }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString tokenPath() const {
        return path("home/Library/Application Support/Ombrix4Mac/ipc.token");
    }
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
    bool ready_ = false;
};

// One back end over a workspace.
class ScaleBackEnd {
public:
    explicit ScaleBackEnd(const ScaleWorkspace& workspace) : workspace_(workspace) {}
    void start();
    // Connects as soon as the port accepts and says hello; -1 when the back end ended.
    int connectClient();
    void quit(int fd);
    QProcess process;

private:
    const ScaleWorkspace& workspace_;
};

// Raw loopback helpers.
int connect_loopback(quint16 port);
bool read_exactly(int fd, char* buffer, size_t n);
QByteArray request_frame(const QByteArray& body);
