// The walk over the application folders, taking from the index of the last
// scan what has not changed since.

#include "ScanIndex.h"
#include "core/Application.h"
#include "platform/FileTimes.h"
#include "platform/Paths.h"
#include "programs/Scan.h"

#include <QFile>
#include <QHash>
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

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class Walk {
public:
    Walk(const internal::ScanIndex* old, internal::ScanIndex& fresh, const internal::Settle& settle)
        : old_(old), fresh_(fresh), settle_(settle) {}

    void root(const QByteArray& path) {
        Root root;
        root.real = real_path(path);
        struct stat info {};
        if (root.real.isEmpty() || ::stat(root.real.constData(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            return;
        }
        root.device = info.st_dev;
        folder(path, root);
    }

    std::vector<internal::FoundApp> apps;

private:
    using Look = internal::FoundApp::Look;

    void found(const QByteArray& folder, qsizetype child, const QByteArray& name,
               const internal::IndexedBundle& bundle, Look look, bool replaced = false) {
        apps.push_back({QFile::decodeName(folder + '/' + name), folder, child, look, replaced,
                        look == Look::READ ? internal::BundleFacts{} : bundle.facts});
    }

    // The old index's look at the bundle of that name in this folder.
    static const internal::IndexedBundle* known_bundle(const QHash<QByteArray, qsizetype>& by_name,
                                                       const internal::IndexedFolder* known,
                                                       const QByteArray& name) {
        const auto it = by_name.constFind(name);
        return it == by_name.cend() ? nullptr : &known->children[*it].bundle;
    }

    // Walks one folder: apps are found, other folders searched in turn. The
    // walk stays inside the application folder and on its file system: a
    // link to a folder above or outside it (say "root -> /"), or a folder on
    // another file system mounted inside it, is not searched. Folders
    // already seen (by their real path) are skipped, which ends link loops.
    void folder(const QByteArray& path, const Root& root) {
        struct stat info {};
        if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return;
        }
        if (info.st_dev != root.device) {
            // Found so by a listing, or mounted since the folder above was listed.
            Application::log(
                QStringLiteral("⚠️ Programs.walk_app_folders(): '%1' is on another "
                               "file system, skipping it")
                    .arg(QFile::decodeName(path)));
            return;
        }
        const Platform::FileTimes times = Platform::file_times(info);
        const internal::IndexedFolder* known = nullptr;
        if (old_) {
            const auto it = old_->folders.constFind(path);
            if (it != old_->folders.cend()) {
                known = &*it;
            }
        }
        const bool unchanged = known && known->settled && known->inode == info.st_ino &&
                               same_time(known->modified, times.modified) &&
                               same_time(known->changed, times.changed);
        const QByteArray real = unchanged ? known->real : real_path(path);
        if (real.isEmpty() || seen_.contains(real)) {
            return;
        }
        if (!root.contains(real)) {
            Application::log(
                QStringLiteral("⚠️ Programs.walk_app_folders(): '%1' leads outside the "
                               "application folder, skipping it")
                    .arg(QFile::decodeName(path)));
            return;
        }
        seen_.insert(real);
        internal::IndexedFolder entry;
        entry.inode = info.st_ino;
        entry.modified = times.modified;
        entry.changed = times.changed;
        entry.settled = settle_.settled(times.modified, times.changed);
        entry.real = real;
        if (unchanged) {
            fromIndex(path, root, *known, entry);
        } else if (!list(path, root, known, entry)) {
            return;
        }
        fresh_.folders.insert(path, std::move(entry));
    }

    // An unchanged folder holds what the index says: its bundles are found
    // as they were, its folders walked.
    void fromIndex(const QByteArray& path, const Root& root, const internal::IndexedFolder& known,
                   internal::IndexedFolder& entry) {
        entry.children = known.children;
        for (qsizetype i = 0; i < entry.children.size(); ++i) {
            const internal::FolderChild& child = entry.children[i];
            if (child.is_folder) {
                folder(path + '/' + child.name, root);
            } else {
                found(path, i, child.name, child.bundle,
                      child.bundle.settled ? Look::KNOWN : Look::RECHECK);
            }
        }
    }

    bool list(const QByteArray& path, const Root& root, const internal::IndexedFolder* known,
              internal::IndexedFolder& entry) {
        const std::unique_ptr<DIR, DirClose> dir(opendir(path.constData()));
        if (!dir) {
            Application::log(
                QStringLiteral(
                    "⚠️ Programs.walk_app_folders(): Cannot read folder '%1', skipping it")
                    .arg(QFile::decodeName(path)));
            return false;
        }
        // The bundles the index knew here, by name.
        QHash<QByteArray, qsizetype> by_name;
        if (known) {
            by_name.reserve(known->children.size());
            for (qsizetype i = 0; i < known->children.size(); ++i) {
                if (!known->children[i].is_folder) {
                    by_name.insert(known->children[i].name, i);
                }
            }
        }
        while (const dirent* item = readdir(dir.get())) {
            const QByteArray name(item->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            const QByteArray child = path + '/' + name;
            struct stat info {};
            bool is_dir = item->d_type == DT_DIR;
            const bool stated = item->d_type == DT_LNK || item->d_type == DT_UNKNOWN;
            if (stated) {
                is_dir = ::stat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (!is_dir) {
                continue;
            }
            if (name.endsWith(".app")) {
                // Listed wherever it lies (apps are often linked into the
                // folder); never searched.
                // Still the bundle the index looked at when its inode is.
                internal::FolderChild bundle{name, false, {}};
                const auto* before = known_bundle(by_name, known, name);
                const bool same = before && before->inode == item->d_ino;
                if (same) {
                    bundle.bundle = *before;
                } else {
                    bundle.bundle.inode = item->d_ino;
                }
                entry.children.append(std::move(bundle));
                found(path, entry.children.size() - 1, name, entry.children.back().bundle,
                      !same             ? Look::READ
                      : before->settled ? Look::KNOWN
                                        : Look::RECHECK,
                      before && !same);
            } else {
                entry.children.append({name, true, {}});
                folder(child, root);
            }
        }
        return true;
    }

    const internal::ScanIndex* old_;
    internal::ScanIndex& fresh_;
    const internal::Settle& settle_;
    QSet<QByteArray> seen_;
};

} // namespace

QStringList get_app_folders() {
    return {Platform::system_path(QStringLiteral("/Applications")),
            Platform::system_path(QStringLiteral("/System/Applications"))};
}

namespace internal {

std::vector<FoundApp> walk_indexed(const ScanIndex* old, ScanIndex& fresh, const Settle& settle) {
    Walk walk(old, fresh, settle);
    for (const QString& folder : get_app_folders()) {
        walk.root(QFile::encodeName(folder));
    }
    return std::move(walk.apps);
}

} // namespace internal

void walk_app_folders(const std::function<void(const QString&)>& visit) {
    internal::ScanIndex fresh;
    for (const internal::FoundApp& app :
         internal::walk_indexed(nullptr, fresh, internal::Settle(0))) {
        visit(app.path);
    }
}

} // namespace Programs
