/*
 * Lets a second start find the front end that already runs, through a file holding its process id.
 * The file is written once the back end has been launched and removed when the front end ends. A
 * number left by a crash may since belong to another program, so both checks also ask whether the
 * process lives and what it is called.
 */
#include "app/PidFile.h"

#include "model/Trace.h"
#include "platform/OsInfo.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

char signal_safe_path[4096] = {};

} // namespace

QString PidFile::getCacheDirPath() {
    return Platform::caches_folder() + QStringLiteral("/Ombrix4Mac");
}

QString PidFile::getPidFilePath() {
    return getCacheDirPath() + QStringLiteral("/ombrix.pid");
}

// The buffer is static, so the pointer stays valid for the whole run and later calls refresh the
// same memory. Its last byte is never written, which keeps the text terminated.
const char* PidFile::pidFilePathForSignals() {
    const QByteArray path = QFile::encodeName(getPidFilePath());
    std::strncpy(signal_safe_path, path.constData(), sizeof signal_safe_path - 1);
    return signal_safe_path;
}

void PidFile::create() {
    const qint64 pid = ::getpid();
    Trace::trace(QStringLiteral("Ombrix: Process ID (-1=no PID): %1").arg(pid));
    pidFilePathForSignals();
    const QString folder = getCacheDirPath();
    if (!QFileInfo(folder).isDir()) {
        // On macOS the caches folder always exists; the stand-in platform's
        // may not yet, and is made here.
        const bool made = QDir().mkpath(folder);
        if (!made) {
            Trace::trace(
                QStringLiteral("⚠️ Ombrix: Failed to create folder under ~/Library/Caches: %1")
                    .arg(folder));
        }
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a second start never reads
    // half a number. A failure is only traced and start-up goes on.
    QSaveFile file(getPidFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(pid)) < 0 ||
        !file.commit()) {
        Trace::trace("⚠️ Ombrix: Cannot write pid file!");
    }
}

void PidFile::remove() {
    QFile file(getPidFilePath());
    // A file that is already gone is no failure: several ways of ending call this, some after
    // another.
    if (!file.remove() && file.exists()) {
        Trace::trace("Ombrix: Failed to delete pid file: " + file.errorString());
    }
}

std::optional<qint64> PidFile::runningFrontEndOfThisUser() {
    QFile file(getPidFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    // kill takes zero and negative numbers as process groups, so they must not reach it. This
    // process's own number can only be left over from an earlier run.
    if (!ok || pid <= 0 || pid == ::getpid()) {
        return std::nullopt;
    }
    // Signalable (same user), alive, and an Ombrix front end.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 ||
        Platform::process_name(static_cast<pid_t>(pid)) != QLatin1String("Ombrix")) {
        return std::nullopt;
    }
    return pid;
}

bool PidFile::isHeldByRunningFrontEnd() {
    QFile file(getPidFilePath());
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // there, but unreadable: better not to run twice
    }
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid()) {
        return false;
    }
    // EPERM means that the process exists but may not be signalled. It counts as alive here,
    // unlike in runningFrontEndOfThisUser.
    const bool alive = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return alive && Platform::process_name(static_cast<pid_t>(pid)) == QLatin1String("Ombrix");
}
