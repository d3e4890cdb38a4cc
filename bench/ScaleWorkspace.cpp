/*
 * Sets up a temporary home and application folder, runs the back-end process over them and talks
 * to it in framed JSON over a loopback socket. The constructor writes the home files, generates
 * the bundles and, unless told not to, runs one back end so that later ones find their files
 * built. The token file links start() and connectClient(): the first removes it, the second polls
 * for it and sends its content in the hello request.
 */
#include "ScaleWorkspace.h"

#include "plist/PropertyList.h"
#include "wire/Protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace {

// Creates missing parent folders, and counts a short write as a failure.
bool write(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A loopback port that nothing listens on now.
quint16 free_port() {
    // Port 0 lets the system choose the number, which is read from a temporary socket that does
    // not outlive this statement.
    return Wire::Socket::listenOnLoopback(0, 1).localPort();
}

} // namespace
// Every early return leaves ready_ false, so callers have to check ready() before using the
// workspace.
ScaleWorkspace::ScaleWorkspace(int app_count, Catalogue catalogue)
    : app_count_(app_count), port_(free_port()) {
    qputenv("OMBRIX_PORT", QByteArray::number(port_));
    const QVariantMap prefs{{"FirstRun", false},        {"ShowWelcome", false},
                            {"CheckForUpdates", false}, {"OneExpAppCat", false},
                            {"Version", "1.0"},         {"LaunchStartup", false}};
    // The script does nothing and exits with 0; environment() names its folder in
    // OMBRIX_TOOLS_DIR.
    if (!write(path("tools/open"), "#!/bin/sh\n", true) ||
        !write(path("home/Library/Preferences/Ombrix4Mac.plist"), PropertyList::to_xml(prefs))) {
        return;
    }
    std::fprintf(stderr, "Generating %d app bundles and their catalogue...\n", app_count);
    // execute() waits for the generator, and its negative results for a crash or a failed start
    // are caught here too.
    if (QProcess::execute(MAKE_APPS, {"--scale", QString::number(app_count), path("root")}) != 0) {
        return;
    }
    if (catalogue == Catalogue::NotBuilt) {
        ready_ = true;
        return;
    }
    ScaleBackEnd first(*this); // builds the catalogue and the icon cache
    first.start();
    Wire::Socket client = first.connectClient();
    if (!client.isOpen()) {
        return;
    }
    waitForIcons(first.process);
    first.quit(client);
    ready_ = true;
}

namespace {

// The PNG files in a folder, counted with readdir alone.
qsizetype count_pngs(const QByteArray& folder) {
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        return 0;
    }
    qsizetype count = 0;
    // The length test keeps the pointer from moving before the name's start; "a.png" has 5
    // characters and is compared from offset 1.
    while (const dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        count += length > 4 && std::strcmp(entry->d_name + length - 4, ".png") == 0;
    }
    closedir(dir);
    return count;
}

} // namespace

void ScaleWorkspace::waitForIcons(const QProcess& backend) const {
    // The waiting takes at most a twentieth of a core from the back end it
    // times: a count of 100,000 files takes milliseconds, and the pause
    // after each is twenty times as long as the count took (20 ms at least).
    const QByteArray icons =
        QFile::encodeName(path("home/Library/Application Support/Ombrix4Mac/icons"));
    for (;;) {
        QElapsedTimer counting;
        counting.start();
        // Two files an app: 2,000 apps are done at 4,000 PNG files, and extra ones do no harm.
        if (count_pngs(icons) >= 2 * app_count_ || backend.state() != QProcess::Running) {
            return;
        }
        // A count of 5 ms gives a pause of 100 ms; one below 1 ms reads as 0 and gives 20.
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(20, 20 * counting.elapsed())));
    }
}

// Starts from this process's environment; the inserted values replace inherited ones of the same
// name.
QProcessEnvironment ScaleWorkspace::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path("home"));
    env.insert("OMBRIX_SYSROOT", path("root"));
    env.insert("OMBRIX_TOOLS_DIR", path("tools"));
    env.insert("OMBRIX_PORT", QString::number(port_));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void ScaleBackEnd::start() {
    process.setProcessEnvironment(workspace_.environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    // A token left by an earlier back end would otherwise look like the new one's to
    // connectClient().
    QFile::remove(workspace_.tokenPath());
    process.start(OMBRIXSRV, {});
    // Returns once the process runs, which may be before it listens.
    process.waitForStarted();
}

Wire::Socket ScaleBackEnd::connectClient() {
    for (;;) {
        if (QFile::exists(workspace_.tokenPath())) {
            Wire::Socket client = Wire::Socket::connectTo(Protocol::HOST, workspace_.port());
            if (client.isOpen()) {
                QFile file(workspace_.tokenPath());
                file.open(QIODevice::ReadOnly);
                // Trimming matters: a line break at the token's end would make the JSON string
                // invalid.
                client.sendAll(Protocol::request_frame(R"({"id": "hello", "token": ")" +
                                                       file.readAll().trimmed() + R"("})"));
                return client;
            }
        }
        if (process.state() == QProcess::NotRunning) {
            return {};
        }
        // A short pause, so that a caller timing the start-up sees little delay from the polling.
        QThread::usleep(500);
    }
}

void ScaleBackEnd::quit(Wire::Socket& client) {
    client.sendAll(Protocol::request_frame(R"({"id": "quit"})"));
    client.close();
    // Gives up after ten seconds, whether or not the process has ended.
    process.waitForFinished(10000);
}

// The fixed-size header gives the body's length, so exactly one response is taken from the stream
// and the next call starts at a header.
QByteArray round_trip(Wire::Socket& client, const QByteArray& body) {
    client.sendAll(Protocol::request_frame(body));
    const auto header = client.receiveExactly(Protocol::RESPONSE_HEADER_SIZE);
    if (!header) {
        return {};
    }
    return client.receiveExactly(Protocol::response_length(header->constData()))
        .value_or(QByteArray());
}

// The field must include its colon: after "VmRSS:" is cut from "VmRSS:   5120 kB", the first word
// left is 5120, while without the colon the number would not parse and give 0.
double proc_status_kib(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toDouble();
        }
    }
    return 0;
}
