// Paths on macOS: the system's own folders.

#include "platform/Paths.h"

#include <QFile>
#include <QStandardPaths>
#include <climits>
#include <cstdlib>
#include <mach-o/dyld.h>
#include <sys/stat.h>
#include <vector>

namespace Platform {

QString executable_path() {
    uint32_t size = 0;
    // Without a buffer this call fails but sets size to the length needed, so that the second call
    // fits.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return {};
    }
    char resolved[PATH_MAX];
    // When realpath fails, the path is returned as the loader gave it, with its links unresolved.
    return QString::fromUtf8(realpath(buffer.data(), resolved) ? resolved : buffer.data());
}

QString system_path(const QString& absolute_path) {
    return absolute_path;
}

QString caches_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::optional<double> modification_time(const QString& path) {
    struct stat info {};
    // stat follows links, so a link gives the time of its target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // 10 s and 500000000 ns give 10.5.
    return static_cast<double>(info.st_mtimespec.tv_sec) +
           static_cast<double>(info.st_mtimespec.tv_nsec) / 1e9;
}

} // namespace Platform
