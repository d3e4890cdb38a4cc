#include "core/Files.h"

#include "core/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Files {

void write_atomically(const QString& path, const QByteArray& content, const QString& caller,
                      QFileDevice::Permissions permissions) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw OmbrixError(
            QStringLiteral("%1(): Could not create folder '%2'").arg(caller, info.absolutePath()));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw OmbrixError(
            QStringLiteral("%1(): Could not write '%2': %3").arg(caller, path, file.errorString()));
    }
    if (permissions != QFileDevice::Permissions{}) {
        file.setPermissions(permissions);
    }
    if (file.write(content) != content.size() || !file.commit()) {
        throw OmbrixError(
            QStringLiteral("%1(): Could not write '%2': %3").arg(caller, path, file.errorString()));
    }
}

QString move_aside_corrupt(const QString& path) {
    QString target = path + QStringLiteral(".corrupt");
    if (QFileInfo::exists(target)) {
        const QString stamped =
            path + QStringLiteral(".corrupt-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        target = stamped;
        for (int n = 2; QFileInfo::exists(target); ++n) {
            target = stamped + QLatin1Char('-') + QString::number(n);
        }
    }
    return QFile::rename(path, target) ? target : QString();
}

bool is_regular_file(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool is_folder(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

QByteArray read_all(const QString& path, bool* ok) {
    // Plain POSIX calls: the preferences are read on every request that
    // needs them, and QFile costs several more system calls per read.
    const auto fail = [ok] {
        if (ok) {
            *ok = false;
        }
        return QByteArray();
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail();
    }
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return fail();
        }
        if (n == 0) {
            break;
        }
        data.append(chunk, static_cast<qsizetype>(n));
    }
    ::close(fd);
    if (ok) {
        *ok = true;
    }
    return data;
}

} // namespace Files
