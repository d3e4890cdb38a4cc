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
#include <optional>
#include <sys/stat.h>
#include <vector>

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

bool ends_with_app(const char* name, size_t length) {
    return length > 4 && std::memcmp(name + length - 4, ".app", 4) == 0;
}

// The entries of a folder the old index listed, found by name: a listing
// comes in the same order as the last one but for what changed, so the next
// few entries are tried first; the names left over on both sides are
// matched at the end (a folder listed in another order costs a hash of its
// names then).
class KnownChildren {
public:
    explicit KnownChildren(internal::IndexedFolder* known)
        : children_(known ? &known->children : nullptr),
          matched_(children_ ? static_cast<size_t>(children_->size()) : 0, 0) {}

    static constexpr qsizetype LOOK_AHEAD = 8;

    // The index of the entry of that name among the next few, or -1.
    qsizetype find(const char* name, size_t length) {
        if (!children_) {
            return -1;
        }
        const qsizetype end = std::min(children_->size(), next_ + LOOK_AHEAD);
        for (qsizetype i = next_; i < end; ++i) {
            if (!matched_[static_cast<size_t>(i)] && is(i, name, length)) {
                matched_[static_cast<size_t>(i)] = 1;
                next_ = i + 1;
                return i;
            }
        }
        return -1;
    }
    // The entry of that name among those not matched yet, or -1.
    qsizetype find_left(const QByteArray& name) {
        if (!children_) {
            return -1;
        }
        if (!left_) {
            left_.emplace();
            for (qsizetype i = 0; i < children_->size(); ++i) {
                if (!matched_[static_cast<size_t>(i)]) {
                    left_->insert((*children_)[i].name, i);
                }
            }
        }
        const auto it = left_->constFind(name);
        if (it == left_->cend() || matched_[static_cast<size_t>(*it)]) {
            return -1;
        }
        matched_[static_cast<size_t>(*it)] = 1;
        return *it;
    }
    const internal::FolderChild& at(qsizetype i) const { return std::as_const(*children_)[i]; }
    // Takes an entry matched (the old index is not used again).
    internal::FolderChild take(qsizetype i) { return std::move((*children_)[i]); }
    // The bundles the listing no longer holds.
    template <typename Visit> void each_unmatched_bundle(Visit visit) const {
        for (size_t i = 0; i < matched_.size(); ++i) {
            const internal::FolderChild& child = (*children_)[static_cast<qsizetype>(i)];
            if (!matched_[i] && !child.is_folder) {
                visit(child);
            }
        }
    }
    qsizetype size() const { return children_ ? children_->size() : 0; }

private:
    bool is(qsizetype i, const char* name, size_t length) const {
        const QByteArray& known = (*children_)[i].name;
        return static_cast<size_t>(known.size()) == length &&
               std::memcmp(known.constData(), name, length) == 0;
    }

    QList<internal::FolderChild>* children_;
    std::vector<char> matched_;
    std::optional<QHash<QByteArray, qsizetype>> left_;
    qsizetype next_ = 0;
};

class Walk {
public:
    Walk(internal::ScanIndex* old, internal::ScanIndex& fresh, const internal::Settle& settle)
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

    // The folders of the old index the walk did not reach: their bundles are gone.
    void finish() {
        if (!old_) {
            return;
        }
        for (auto it = old_->folders.cbegin(); it != old_->folders.cend(); ++it) {
            if (fresh_.folders.contains(it.key())) {
                continue;
            }
            for (const internal::FolderChild& child : it->children) {
                if (!child.is_folder) {
                    gone(it.key(), child);
                }
            }
        }
    }

    internal::WalkResult result;

private:
    using Look = internal::FoundApp::Look;

    void gone(const QByteArray& folder, const internal::FolderChild& child) {
        result.gone.push_back({QFile::decodeName(folder + '/' + child.name), child.bundle.facts});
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
        internal::IndexedFolder* known = nullptr;
        if (old_) {
            const auto it = old_->folders.find(path);
            if (it != old_->folders.end()) {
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
    void fromIndex(const QByteArray& path, const Root& root, internal::IndexedFolder& known,
                   internal::IndexedFolder& entry) {
        entry.children = std::move(known.children);
        for (qsizetype i = 0; i < entry.children.size(); ++i) {
            const internal::FolderChild& child = entry.children[i];
            if (child.is_folder) {
                folder(path + '/' + child.name, root);
            } else if (!child.bundle.settled) {
                result.looks.push_back({QFile::decodeName(path + '/' + child.name), path, i,
                                        Look::RECHECK, false, child.bundle.facts});
            }
        }
    }

    bool list(const QByteArray& path, const Root& root, internal::IndexedFolder* known,
              internal::IndexedFolder& entry) {
        const std::unique_ptr<DIR, DirClose> dir(opendir(path.constData()));
        if (!dir) {
            Application::log(
                QStringLiteral(
                    "⚠️ Programs.walk_app_folders(): Cannot read folder '%1', skipping it")
                    .arg(QFile::decodeName(path)));
            return false;
        }
        // The listing first, each entry matched with the old index's where
        // it can be; then what it holds, in its order.
        struct Listed {
            qsizetype known = -1; // in the old index's entries
            QByteArray name;      // when not known
            quint64 inode = 0;
            bool bundle = false;
        };
        KnownChildren children(known);
        std::vector<Listed> listed;
        listed.reserve(static_cast<size_t>(children.size()) + 16);
        bool unknown = false;
        while (const dirent* item = readdir(dir.get())) {
            const char* name = item->d_name;
            const size_t length = std::strlen(name);
            if ((length == 1 && name[0] == '.') ||
                (length == 2 && name[0] == '.' && name[1] == '.')) {
                continue;
            }
            bool is_dir = item->d_type == DT_DIR;
            if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
                struct stat info {};
                const QByteArray child = path + '/' + name;
                is_dir = ::stat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (!is_dir) {
                continue;
            }
            Listed entry_listed{
                children.find(name, length), {}, item->d_ino, ends_with_app(name, length)};
            if (entry_listed.known < 0) {
                entry_listed.name = QByteArray(name, static_cast<qsizetype>(length));
                unknown = true;
            }
            listed.push_back(std::move(entry_listed));
        }
        if (unknown && children.size() > 0) {
            for (Listed& item : listed) {
                if (item.known < 0) {
                    item.known = children.find_left(item.name);
                }
            }
        }
        entry.children.reserve(static_cast<qsizetype>(listed.size()));
        for (Listed& item : listed) {
            // The name as the index holds it, shared with it when known.
            const QByteArray child_name =
                item.known >= 0 ? children.at(item.known).name : item.name;
            if (item.bundle) {
                // Listed wherever it lies (apps are often linked into the
                // folder); never searched. Still the bundle the index looked
                // at when its inode is.
                const internal::FolderChild* before =
                    item.known >= 0 && !children.at(item.known).is_folder ? &children.at(item.known)
                                                                          : nullptr;
                const bool same = before && before->bundle.inode == item.inode;
                std::optional<internal::BundleFacts> facts;
                if (before && (!same || !before->bundle.settled)) {
                    facts = before->bundle.facts;
                }
                const bool look = !same || !before->bundle.settled;
                if (same) {
                    entry.children.append(children.take(item.known));
                } else {
                    internal::FolderChild bundle{child_name, false, {}};
                    bundle.bundle.inode = item.inode;
                    entry.children.append(std::move(bundle));
                }
                if (look) {
                    result.looks.push_back({QFile::decodeName(path + '/' + child_name), path,
                                            entry.children.size() - 1,
                                            same ? Look::RECHECK : Look::READ, before && !same,
                                            std::move(facts)});
                }
            } else {
                entry.children.append({child_name, true, {}});
                folder(path + '/' + child_name, root);
            }
        }
        children.each_unmatched_bundle(
            [this, &path](const internal::FolderChild& child) { gone(path, child); });
        return true;
    }

    internal::ScanIndex* old_;
    internal::ScanIndex& fresh_;
    const internal::Settle& settle_;
    QSet<QByteArray> seen_;
};

// The index's apps from one folder down, in the walk's order.
void visit_folder(const internal::ScanIndex& index, const QByteArray& path,
                  const std::function<void(const QString&, const internal::BundleFacts&)>& visit) {
    const auto it = index.folders.constFind(path);
    if (it == index.folders.cend()) {
        return; // skipped by the walk (seen, outside, unreadable)
    }
    for (const internal::FolderChild& child : it->children) {
        if (child.is_folder) {
            visit_folder(index, path + '/' + child.name, visit);
        } else {
            visit(QFile::decodeName(path + '/' + child.name), child.bundle.facts);
        }
    }
}

} // namespace

QStringList get_app_folders() {
    return {Platform::system_path(QStringLiteral("/Applications")),
            Platform::system_path(QStringLiteral("/System/Applications"))};
}

namespace internal {

WalkResult walk_indexed(ScanIndex* old, ScanIndex& fresh, const Settle& settle) {
    Walk walk(old, fresh, settle);
    for (const QString& folder : get_app_folders()) {
        walk.root(QFile::encodeName(folder));
    }
    walk.finish();
    return std::move(walk.result);
}

void for_each_app(const ScanIndex& index,
                  const std::function<void(const QString&, const BundleFacts&)>& visit) {
    // A folder reached twice (through a link) is in the index once, under
    // the path the walk took first: visited once there.
    QSet<QByteArray> visited;
    for (const QString& folder : get_app_folders()) {
        const QByteArray path = QFile::encodeName(folder);
        if (!visited.contains(path)) {
            visited.insert(path);
            visit_folder(index, path, visit);
        }
    }
}

} // namespace internal

void walk_app_folders(const std::function<void(const QString&)>& visit) {
    internal::ScanIndex fresh;
    internal::walk_indexed(nullptr, fresh, internal::Settle(0));
    internal::for_each_app(
        fresh, [&visit](const QString& path, const internal::BundleFacts&) { visit(path); });
}

} // namespace Programs
