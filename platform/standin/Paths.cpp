// Paths off macOS: the running program from /proc, the Mac's fixed folders
// below OMBRIX_SYSROOT, and the Mac's layout of the home folder.

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace Platform {

QString executable_path() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString system_path(const QString& absolute_path) {
    QString root = qEnvironmentVariable("OMBRIX_SYSROOT");
    while (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    return root + absolute_path;
}

QString caches_folder() {
    return QDir::homePath() + QStringLiteral("/Library/Caches");
}

std::optional<double> modification_time(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<double>(info.st_mtim.tv_sec) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

} // namespace Platform
