// The desktop's entries as the catalogue's apps (see DesktopSource.h).

#include "DesktopSource.h"

#include "core/Application.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>

namespace Programs::internal {

namespace {

// A hostile tree is walked only so far.
constexpr int MAX_DEPTH = 12;
constexpr qsizetype MAX_FOLDERS = 4096;

const QString SUFFIX = QStringLiteral(".desktop");

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool same_app(const DesktopApp& a, const DesktopApp& b) {
    return a.facts.key.key == b.facts.key.key && a.facts.key.bundleid == b.facts.key.bundleid &&
           a.facts.name == b.facts.name;
}

// Adds what a watch told to what is known: an empty list of names stands
// for the whole folder.
void merge_changes(QHash<QString, QStringList>& into, const QHash<QString, QStringList>& from) {
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        const auto at = into.find(it.key());
        if (at == into.end()) {
            into.insert(it.key(), it.value());
        } else if (at->isEmpty()) {
            // already whole
        } else if (it->isEmpty() || at->size() + it->size() > Platform::FolderWatch::MAX_NAMES) {
            at->clear();
        } else {
            for (const QString& name : *it) {
                if (!at->contains(name)) {
                    at->append(name);
                }
            }
        }
    }
}

} // namespace

AppKey desktop_appkey(const QString& name, const QString& id) {
    QString shown = shown_text(name);
    shown.replace(QLatin1Char(' '), QLatin1Char('+')).replace(QLatin1Char('/'), QLatin1Char('-'));
    QString bare = id;
    if (bare.endsWith(SUFFIX)) {
        bare.chop(SUFFIX.size());
    }
    if (const auto bundleid = checked_bundle_id(bare); bundleid && !shown.isEmpty()) {
        return {shown + QLatin1Char('#') + *bundleid, bundleid};
    }
    QString whole = shown_text(id);
    whole.replace(QLatin1Char(' '), QLatin1Char('+')).replace(QLatin1Char('/'), QLatin1Char('-'));
    return {whole, std::nullopt};
}

QString main_category(const QStringList& categories) {
    static const QSet<QString> MAIN = {
        QStringLiteral("AudioVideo"),  QStringLiteral("Audio"),     QStringLiteral("Video"),
        QStringLiteral("Development"), QStringLiteral("Education"), QStringLiteral("Game"),
        QStringLiteral("Graphics"),    QStringLiteral("Network"),   QStringLiteral("Office"),
        QStringLiteral("Science"),     QStringLiteral("Settings"),  QStringLiteral("System"),
        QStringLiteral("Utility")};
    for (const QString& category : categories) {
        if (MAIN.contains(category)) {
            // "Audio" and "Video" come with "AudioVideo"; alone they mean it.
            return category == QLatin1String("Audio") || category == QLatin1String("Video")
                       ? QStringLiteral("AudioVideo")
                       : category;
        }
    }
    return {};
}

void DesktopSource::look(const QString& path, const QString& name, Folder& folder, bool force) {
    const QString full = path + QLatin1Char('/') + name;
    struct stat info {};
    if (::lstat(QFile::encodeName(full).constData(), &info) != 0) {
        folder.items.remove(name);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder below is searched; a link to one is not (it may lead out
        // of the desktop's folders, or round in a loop).
        if (!folder.items.contains(name) || !folder.items[name].folder) {
            Item item;
            item.folder = true;
            folder.items.insert(name, item);
        }
        return;
    }
    if (!name.endsWith(SUFFIX) || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        folder.items.remove(name);
        return;
    }
    const auto signature = Files::Signature::of(full);
    const auto known = folder.items.constFind(name);
    if (!force && known != folder.items.cend() && !known->folder && known->signature && signature &&
        *known->signature == *signature && known->signature->settled()) {
        return;
    }
    Item item;
    item.signature = signature;
    if (signature) {
        item.entry = Platform::read_desktop_entry(full);
    }
    folder.items.insert(name, item);
}

void DesktopSource::list(const QString& path, Folder& folder, const Folder* known) {
    const std::unique_ptr<DIR, DirClose> dir(opendir(QFile::encodeName(path).constData()));
    if (!dir) {
        Application::log(
            QStringLiteral(
                "⚠️ Programs.desktop_entries(): Cannot read folder '%1', skipping it")
                .arg(path));
        return;
    }
    while (const dirent* item = readdir(dir.get())) {
        const QString name = QFile::decodeName(item->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        const bool maybe_folder = item->d_type == DT_DIR || item->d_type == DT_UNKNOWN;
        if (!maybe_folder && !name.endsWith(SUFFIX)) {
            continue;
        }
        if (known) {
            if (const auto it = known->items.constFind(name); it != known->items.cend()) {
                folder.items.insert(name, *it);
            }
        }
        look(path, name, folder, false);
    }
}

void DesktopSource::visit(const QString& path, const QHash<QString, QStringList>& touched,
                          QHash<QString, Folder>& fresh) {
    if (fresh.contains(path) || fresh.size() >= MAX_FOLDERS ||
        path.count(QLatin1Char('/')) > MAX_DEPTH + 8) {
        return;
    }
    // Watched before it is looked at: what changes after the look is told.
    const bool watched = watch_->add(path);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    const auto known = folders_.constFind(path);
    const bool have = known != folders_.cend();
    const auto names = touched.constFind(path);
    const bool same_times = have && known->inode == info.st_ino &&
                            same_time(known->modified, info.st_mtim) &&
                            same_time(known->changed, info.st_ctim);
    const bool told = names != touched.cend();
    Folder folder;
    if (have && told && !names->isEmpty() && (same_times || known->watched)) {
        // The watch names what changed: only that is looked at again.
        folder = *known;
        for (const QString& name : *names) {
            look(path, name, folder, true);
        }
    } else if (same_times && !told) {
        folder = *known; // shares its items
    } else {
        list(path, folder, have ? &*known : nullptr);
    }
    folder.watched = watched;
    folder.inode = info.st_ino;
    folder.modified = info.st_mtim;
    folder.changed = info.st_ctim;
    auto& placed = *fresh.insert(path, folder);
    for (auto it = placed.items.cbegin(); it != placed.items.cend(); ++it) {
        if (it->folder) {
            visit(path + QLatin1Char('/') + it.key(), touched, fresh);
        }
    }
}

void DesktopSource::collect(const QString& root, const QString& path, const QString& prefix,
                            const QHash<QString, Folder>& folders, QSet<QString>& ids,
                            std::vector<DesktopApp>& apps) const {
    const auto folder = folders.constFind(path);
    if (folder == folders.cend()) {
        return;
    }
    for (auto it = folder->items.cbegin(); it != folder->items.cend(); ++it) {
        const QString file = path + QLatin1Char('/') + it.key();
        if (it->folder) {
            collect(root, file, prefix + it.key() + QLatin1Char('-'), folders, ids, apps);
            continue;
        }
        const QString id = prefix + it.key();
        if (ids.contains(id)) {
            continue; // a folder before this one has the ID
        }
        ids.insert(id);
        const Platform::DesktopEntry& entry = it->entry;
        if (entry.kind != Platform::DesktopEntry::Kind::SHOWN) {
            continue;
        }
        DesktopApp app;
        app.path = file;
        app.id = id;
        app.facts.key = desktop_appkey(entry.name, id);
        app.facts.name = shown_text(entry.shown_name);
        app.icon = entry.icon;
        app.categories = entry.categories;
        app.generic_name = shown_text(entry.generic_name);
        app.keywords = entry.keywords;
        apps.push_back(std::move(app));
    }
}

DesktopSource::Changes DesktopSource::scan(bool keep) {
    if (!watch_) {
        watch_ = std::make_unique<Platform::FolderWatch>();
    }
    const QStringList roots = Platform::desktop_entry_folders();
    QHash<QString, QStringList> touched = std::exchange(pending_, {});
    merge_changes(touched, watch_->take_changed());
    if (!keep || roots != roots_) {
        folders_.clear();
    }
    QHash<QString, Folder> fresh;
    for (const QString& root : roots) {
        visit(root, touched, fresh);
    }
    folders_ = std::move(fresh);
    roots_ = roots;
    watch_->keep_only(folders_.keys());

    std::vector<DesktopApp> apps;
    apps.reserve(apps_.size() + 16);
    QSet<QString> ids;
    for (const QString& root : roots_) {
        collect(root, root, QString(), folders_, ids, apps);
    }

    retired_ = std::exchange(apps_, std::move(apps));
    by_path_.clear();
    by_path_.reserve(static_cast<qsizetype>(apps_.size()));
    for (size_t i = 0; i < apps_.size(); ++i) {
        by_path_.insert(apps_[i].path, i);
    }
    Changes changes;
    QHash<QString, const DesktopApp*> before;
    before.reserve(static_cast<qsizetype>(retired_.size()));
    for (const DesktopApp& app : retired_) {
        before.insert(app.path, &app);
    }
    bool icons_changed = false;
    for (const DesktopApp& app : apps_) {
        const DesktopApp* old = before.take(app.path);
        if (old && same_app(*old, app)) {
            if (old->icon != app.icon) {
                // The same app with another icon: the one made goes.
                const AppIcon made = icon_target(app.facts.key.key);
                QFile::remove(made.std_path);
                QFile::remove(made.path_2x);
                QFile::remove(failure_marker(app.facts.key.key));
                icon_may_have_changed(app.facts.key.key);
                icons_changed = true;
            }
            continue;
        }
        if (old) {
            changes.gone.push_back(old);
        }
        changes.found.push_back(&app);
        icons_changed = true;
    }
    for (const DesktopApp& app : retired_) {
        if (before.contains(app.path)) {
            changes.gone.push_back(&app);
        }
    }
    if (icons_changed || !scanned_) {
        // New apps come with new icons in the themes' folders.
        Platform::forget_theme_icons();
    }
    scanned_ = true;
    return changes;
}

const DesktopApp* DesktopSource::find(const QString& path) const {
    const auto it = by_path_.constFind(path);
    return it == by_path_.cend() ? nullptr : &apps_[*it];
}

bool DesktopSource::changed() {
    if (!scanned_ || Platform::desktop_entry_folders() != roots_) {
        return true;
    }
    merge_changes(pending_, watch_->take_changed());
    if (!pending_.isEmpty()) {
        return true;
    }
    // Without the watch (or for what it missed): the folders' times.
    for (const QString& root : roots_) {
        struct stat info {};
        const bool there = ::stat(QFile::encodeName(root).constData(), &info) == 0;
        if (there != folders_.contains(root)) {
            return true;
        }
    }
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
        struct stat info {};
        if (::stat(QFile::encodeName(it.key()).constData(), &info) != 0 ||
            info.st_ino != it->inode || !same_time(info.st_mtim, it->modified) ||
            !same_time(info.st_ctim, it->changed)) {
            return true;
        }
    }
    return false;
}

void DesktopSource::reset() {
    roots_.clear();
    folders_.clear();
    apps_.clear();
    by_path_.clear();
    retired_.clear();
    watch_.reset();
    pending_.clear();
    scanned_ = false;
}

DesktopSource& desktop_source() {
    static DesktopSource source;
    return source;
}

} // namespace Programs::internal
