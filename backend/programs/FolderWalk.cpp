// The walk over the application folders.

#include "core/Application.h"
#include "core/Files.h"
#include "platform/Paths.h"
#include "programs/Scan.h"

#include <QFile>
#include <QSet>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace Programs {

namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Walks one folder with readdir(): apps are yielded, other folders searched
// in turn. Folders already seen (by their real path) are skipped, which ends
// link loops.
void walk_folder(const QByteArray& folder, QSet<QByteArray>& seen,
                 const std::function<void(const QString&)>& visit) {
    char real[PATH_MAX];
    if (!realpath(folder.constData(), real) || seen.contains(QByteArray(real))) {
        return;
    }
    seen.insert(QByteArray(real));
    const std::unique_ptr<DIR, DirClose> dir(opendir(folder.constData()));
    if (!dir) {
        Application::log(
            QStringLiteral(
                "⚠️ Programs.walk_app_folders(): Cannot read folder '%1', skipping it")
                .arg(QFile::decodeName(folder)));
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            is_dir = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!is_dir) {
            continue;
        }
        if (path.endsWith(".app")) {
            visit(QFile::decodeName(path));
        } else {
            walk_folder(path, seen, visit);
        }
    }
}

} // namespace

QStringList get_app_folders() {
    return {Platform::system_path(QStringLiteral("/Applications")),
            Platform::system_path(QStringLiteral("/System/Applications"))};
}

void walk_app_folders(const std::function<void(const QString&)>& visit) {
    QSet<QByteArray> seen;
    for (const QString& folder : get_app_folders()) {
        if (Files::is_folder(folder)) {
            walk_folder(QFile::encodeName(folder), seen, visit);
        }
    }
}

} // namespace Programs
