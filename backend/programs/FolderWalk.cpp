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

// One application folder as the walk stays within it: its real path and its
// file system.
struct Root {
    QByteArray real;
    dev_t device = 0;

    // True when the real path lies inside the folder (or is the folder).
    bool contains(const QByteArray& path) const {
        return path == real || path.startsWith(real.endsWith('/') ? real : real + '/');
    }
};

QByteArray real_path(const QByteArray& path) {
    char real[PATH_MAX];
    return realpath(path.constData(), real) ? QByteArray(real) : QByteArray();
}

// Walks one folder with readdir(): apps are yielded, other folders searched
// in turn. The walk stays inside the application folder and on its file
// system: a link to a folder above or outside it (say "root -> /"), or a
// folder on another file system mounted inside it, is not searched. Folders
// already seen (by their real path) are skipped, which ends link loops.
void walk_folder(const QByteArray& folder, const Root& root, QSet<QByteArray>& seen,
                 const std::function<void(const QString&)>& visit) {
    const QByteArray real = real_path(folder);
    if (real.isEmpty() || seen.contains(real)) {
        return;
    }
    if (!root.contains(real)) {
        Application::log(
            QStringLiteral("⚠️ Programs.walk_app_folders(): '%1' leads outside the application "
                           "folder, skipping it")
                .arg(QFile::decodeName(folder)));
        return;
    }
    seen.insert(real);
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
        struct stat info {};
        bool is_dir = entry->d_type == DT_DIR;
        const bool stated = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (stated) {
            is_dir = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!is_dir) {
            continue;
        }
        if (path.endsWith(".app")) {
            // Listed wherever it lies (apps are often linked into the folder);
            // never searched.
            visit(QFile::decodeName(path));
        } else if (!stated && ::stat(path.constData(), &info) != 0) {
            continue;
        } else if (info.st_dev != root.device) {
            Application::log(
                QStringLiteral("⚠️ Programs.walk_app_folders(): '%1' is on another "
                               "file system, skipping it")
                    .arg(QFile::decodeName(path)));
        } else {
            walk_folder(path, root, seen, visit);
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
        const QByteArray path = QFile::encodeName(folder);
        Root root;
        root.real = real_path(path);
        struct stat info {};
        if (root.real.isEmpty() || ::stat(root.real.constData(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            continue;
        }
        root.device = info.st_dev;
        walk_folder(path, root, seen, visit);
    }
}

} // namespace Programs
