#include "ScaleWorkspace.h"

#include "core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr quint16 PORT = 50818;

bool write(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}
} // namespace

ScaleWorkspace::ScaleWorkspace(int app_count) {
    // Icons are made once by a quick fake: the benchmarks measure the rest.
    const QVariantMap prefs{{"FirstRun", false},        {"ShowWelcome", false},
                            {"CheckForUpdates", false}, {"OneExpAppCat", false},
                            {"Version", "1.0"},         {"LaunchStartup", false}};
    if (!write(path("tools/sips"), "#!/bin/sh\n: > \"$9\"\n", true) ||
        !write(path("tools/open"), "#!/bin/sh\n", true) ||
        !write(path("home/Library/Preferences/Ombrix4Mac.plist"), PropertyList::to_xml(prefs))) {
        return;
    }
    std::fprintf(stderr, "Generating %d app bundles and their catalogue...\n", app_count);
    if (QProcess::execute(MAKE_APPS, {"--scale", QString::number(app_count), path("root")}) != 0) {
        return;
    }
    ScaleBackEnd first(*this); // builds the catalogue and the icon cache
    first.start();
    const int fd = first.connectClient();
    if (fd < 0) {
        return;
    }
    first.quit(fd);
    ready_ = true;
}

QProcessEnvironment ScaleWorkspace::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path("home"));
    env.insert("OMBRIX_SYSROOT", path("root"));
    env.insert("OMBRIX_TOOLS_DIR", path("tools"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void ScaleBackEnd::start() {
    process.setProcessEnvironment(workspace_.environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    QFile::remove(workspace_.tokenPath());
    process.start(OMBRIXSRV, {});
    process.waitForStarted();
}

int ScaleBackEnd::connectClient() {
    for (;;) {
        if (QFile::exists(workspace_.tokenPath())) {
            const int fd = connect_loopback(PORT);
            if (fd >= 0) {
                QFile file(workspace_.tokenPath());
                file.open(QIODevice::ReadOnly);
                const QByteArray hello = request_frame(R"({"id": "hello", "token": ")" +
                                                       file.readAll().trimmed() + R"("})");
                ::send(fd, hello.constData(), static_cast<size_t>(hello.size()), 0);
                return fd;
            }
        }
        if (process.state() == QProcess::NotRunning) {
            return -1;
        }
        QThread::usleep(500);
    }
}

void ScaleBackEnd::quit(int fd) {
    const QByteArray request = request_frame(R"({"id": "quit"})");
    ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0);
    ::close(fd);
    process.waitForFinished(10000);
}

int connect_loopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool read_exactly(int fd, char* buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buffer + got, n - got, 0);
        if (r <= 0) {
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

QByteArray request_frame(const QByteArray& body) {
    QByteArray header(2, '\0');
    header[0] = static_cast<char>(body.size() >> 8);
    header[1] = static_cast<char>(body.size());
    return header + body;
}
