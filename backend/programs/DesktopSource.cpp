// The desktop's entries as the catalogue's apps (see DesktopSource.h).

#include "DesktopSource.h"

#include "core/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace Programs::internal {

namespace {

// A hostile tree is walked only so far.
constexpr int MAX_DEPTH = 12;
// Counted over all the roots of one scan together, not for each root.
constexpr qsizetype MAX_FOLDERS = 4096;

// Compared with case, so "Foo.DESKTOP" is not an entry.
const QString SUFFIX = QStringLiteral(".desktop");

// The nanoseconds count too: two changes within one second must not look like one.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// unique_ptr calls this for a non-null pointer only, so a failed opendir() never reaches
// closedir().
struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Decides whether scan() reports an app as gone and found again or updates it quietly. A change of
// path, rank, icon or categories is not a new app; a changed generic name or early keyword is one,
// since both go into altnames.
bool same_app(const DesktopApp& a, const DesktopApp& b) {
    return a.facts.key.key == b.facts.key.key && a.facts.key.bundleid == b.facts.key.bundleid &&
           a.facts.name == b.facts.name && a.facts.altnames == b.facts.altnames;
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

// "Text Editor" with the ID "org.example.Editor.desktop" gives "Text+Editor#org.example.Editor",
// provided the ID without its suffix passes as a bundle ID. Otherwise the key is the whole ID,
// suffix included, with no bundle ID: "my tool.desktop" becomes "my+tool.desktop".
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

// The entry's own order decides, not the set's: {"Qt", "Audio", "Network"} gives "AudioVideo". An
// entry with no main category gives an empty string.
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

// Files the path under its ID and marks the ID for scan() to decide again. Several files can share
// one ID: below one root, "a-b.desktop" and "a/b.desktop" both give "a-b.desktop".
void DesktopSource::entry_came(const Folder& folder, const QString& full, const QString& name) {
    const QString id = folder.prefix + name;
    QStringList& paths = candidates_[id];
    if (!paths.contains(full)) {
        // In the order of importance: the folders' ranks, then the paths.
        qsizetype at = 0;
        // Keeps the list sorted as it grows, because listed_for() takes its first path without a
        // further look. With paths of rank 0 and 2 there, one of rank 1 goes to index 1.
        while (at < paths.size()) {
            const auto other = folders_.find(QFileInfo(paths[at]).path());
            const int rank = other != folders_.end() ? other->second.rank : 0;
            if (rank > folder.rank || (rank == folder.rank && paths[at] > full)) {
                break;
            }
            ++at;
        }
        paths.insert(at, full);
    }
    touched_ids_.insert(id);
}

// The ID is marked even when other paths remain: if the file that went was the first, the next one
// now decides what is listed.
void DesktopSource::entry_went(const Folder& folder, const QString& full, const QString& name) {
    const QString id = folder.prefix + name;
    const auto it = candidates_.find(id);
    if (it != candidates_.end()) {
        it->removeAll(full);
        if (it->isEmpty()) {
            candidates_.erase(it);
        }
    }
    touched_ids_.insert(id);
}

// Brings one name of a folder up to date with the disk, whether it came, changed, went or turned
// from a file into a folder. Each way out leaves the folder's items and the candidates in step.
// With force, the entry is read again even if its signature is the same.
void DesktopSource::look(const QString& path, const QString& name, Folder& folder, bool force) {
    const QString full = path + QLatin1Char('/') + name;
    const auto known = folder.items.find(name);
    const bool had_entry = known != folder.items.end() && !known->folder;
    // Undoes what is known of the name, with everything below it if it was a folder. It erases the
    // item, so the iterator must not be used after it.
    const auto gone = [&] {
        if (known == folder.items.end()) {
            return;
        }
        if (known->folder) {
            forget_folder(full);
        } else {
            entry_went(folder, full, name);
        }
        folder.items.erase(known);
    };
    struct stat info {};
    // lstat() does not follow links, so a link to a folder is seen as a link and never as a folder
    // to search.
    if (::lstat(QFile::encodeName(full).constData(), &info) != 0) {
        gone();
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder below is searched; a link to one is not (it may lead out
        // of the desktop's folders, or round in a loop).
        if (known == folder.items.end() || !known->folder) {
            // The name may have been an entry until now; its path must leave the candidates before
            // the item becomes a folder.
            gone();
            Item item;
            item.folder = true;
            folder.items.insert(name, item);
        }
        return;
    }
    // A link passes here without a look at its target; reading the entry below follows it.
    if (!name.endsWith(SUFFIX) || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        gone();
        return;
    }
    const auto signature = Files::Signature::of(full);
    // Equal signatures spare the read only when the known one is settled; until then the file is
    // read again at each listing.
    if (!force && had_entry && known->signature && signature && *known->signature == *signature &&
        known->signature->settled()) {
        return;
    }
    // An entry now stands where a folder was, so what was found below that folder goes first.
    if (known != folder.items.end() && known->folder) {
        gone();
    }
    Item& item = folder.items[name];
    item.folder = false;
    item.signature = signature;
    item.entry = signature ? Platform::read_desktop_entry(full) : Platform::DesktopEntry{};
    // Called for a changed entry too: the path is then already a candidate, but its ID still has
    // to be marked so that scan() compares the app again.
    entry_came(folder, full, name);
}

void DesktopSource::forget_folder(const QString& path) {
    const auto it = folders_.find(path);
    if (it == folders_.end()) {
        return;
    }
    // Moved out before the erase, because the loop below still needs its items, and entry_went()
    // its prefix, to work out the IDs.
    Folder folder = std::move(it->second);
    folders_.erase(it);
    for (auto item = folder.items.cbegin(); item != folder.items.cend(); ++item) {
        const QString full = path + QLatin1Char('/') + item.key();
        if (item->folder) {
            forget_folder(full);
        } else {
            entry_went(folder, full, item.key());
        }
    }
}

// Compares the whole folder with what is known of it: each name present goes through look(), and
// the known names no longer there are dropped. If the folder cannot be opened, what is known of it
// stays.
void DesktopSource::list(const QString& path, Folder& folder) {
    const std::unique_ptr<DIR, DirClose> dir(opendir(QFile::encodeName(path).constData()));
    if (!dir) {
        Application::log(
            QStringLiteral(
                "⚠️ Programs.desktop_entries(): Cannot read folder '%1', skipping it")
                .arg(path));
        return;
    }
    QSet<QString> present;
    while (const dirent* item = readdir(dir.get())) {
        const QString name = QFile::decodeName(item->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        // Some file systems do not tell the type; such a name is kept whatever its suffix, and the
        // lstat() in look() decides.
        const bool maybe_folder = item->d_type == DT_DIR || item->d_type == DT_UNKNOWN;
        if (!maybe_folder && !name.endsWith(SUFFIX)) {
            continue;
        }
        present.insert(name);
        look(path, name, folder, false);
    }
    // What the listing no longer holds.
    QStringList missing;
    // Collected first and removed after, since removing an item would upset the iteration over
    // them.
    for (auto it = folder.items.cbegin(); it != folder.items.cend(); ++it) {
        if (!present.contains(it.key())) {
            missing.append(it.key());
        }
    }
    for (const QString& name : missing) {
        const QString full = path + QLatin1Char('/') + name;
        if (folder.items.value(name).folder) {
            forget_folder(full);
        } else {
            entry_went(folder, full, name);
        }
        folder.items.remove(name);
    }
}

// Brings one folder up to date, then those below it. The set of reached paths lets each folder be
// visited once in a scan, so one that lies under two roots belongs to the first, more important
// one.
void DesktopSource::visit(const QString& path, int rank, const QString& prefix,
                          const QHash<QString, QStringList>& touched, QSet<QString>& reached) {
    // A path with more than 20 slashes, counted from the file system's root, is not entered. A
    // folder turned away by a limit is not marked as reached, so scan() forgets it if it was
    // known.
    if (reached.contains(path) || reached.size() >= MAX_FOLDERS ||
        path.count(QLatin1Char('/')) > MAX_DEPTH + 8) {
        return;
    }
    // Watched before it is looked at: what changes after the look is told.
    const bool watched = watch_->add(path);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        forget_folder(path);
        return;
    }
    reached.insert(path);
    auto it = folders_.find(path);
    if (it != folders_.end() && (it->second.rank != rank || it->second.prefix != prefix)) {
        forget_folder(path); // reached another way now: its IDs differ
        it = folders_.end();
    }
    const bool known = it != folders_.end();
    if (!known) {
        Folder fresh;
        fresh.rank = rank;
        fresh.prefix = prefix;
        it = folders_.emplace(path, std::move(fresh)).first;
    }
    Folder& folder = it->second;
    const auto names = touched.constFind(path);
    const bool told = names != touched.cend();
    // The change time is compared as well, because a program can set the modification time back
    // but not this one.
    const bool same_times = known && folder.inode == info.st_ino &&
                            same_time(folder.modified, info.st_mtim) &&
                            same_time(folder.changed, info.st_ctim);
    // Three cases: the watch gave names, so only these are looked at; the times are the same and
    // the watch told nothing, so nothing is; otherwise the folder is listed whole. An entry edited
    // in place leaves its folder's times alone, which is why names count even when the times are
    // the same. If the times differ, the names are enough only when the folder was already watched
    // at the last scan.
    if (known && told && !names->isEmpty() && (same_times || folder.watched)) {
        // The watch names what changed: only that is looked at again.
        for (const QString& name : *names) {
            look(path, name, folder, true);
        }
    } else if (!(same_times && !told)) {
        list(path, folder);
    }
    // These times were taken before the look, so a change made during it can still show as a
    // difference at the next scan.
    folder.inode = info.st_ino;
    folder.modified = info.st_mtim;
    folder.changed = info.st_ctim;
    folder.watched = watched;
    QStringList below;
    for (auto item = folder.items.cbegin(); item != folder.items.cend(); ++item) {
        if (item->folder) {
            below.append(item.key());
        }
    }
    // The prefix carries the way down into the ID: "kde/foo.desktop" below a root becomes
    // "kde-foo.desktop".
    for (const QString& name : below) {
        visit(path + QLatin1Char('/') + name, rank, prefix + name + QLatin1Char('-'), touched,
              reached);
    }
}

// Gives nothing for a folder's item. The pointer leads into folders_, so it holds only until that
// folder changes.
const DesktopSource::Item* DesktopSource::item_at(const QString& full) const {
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const auto folder = folders_.find(full.left(slash));
    if (folder == folders_.end()) {
        return nullptr;
    }
    const auto item = folder->second.items.constFind(full.mid(slash + 1));
    return item == folder->second.items.cend() || item->folder ? nullptr : &*item;
}

// What the ID lists: the first folder's entry decides.
std::optional<DesktopApp> DesktopSource::listed_for(const QString& id) const {
    const auto paths = candidates_.constFind(id);
    if (paths == candidates_.cend() || paths->isEmpty()) {
        return std::nullopt;
    }
    const QString& path = paths->first();
    const Item* item = item_at(path);
    // If the first file is not to be shown, the ID lists nothing, even when a less important
    // folder has one that is. This is how a user's own file hides an installed app.
    if (!item || item->entry.kind != Platform::DesktopEntry::Kind::SHOWN) {
        return std::nullopt;
    }
    const Platform::DesktopEntry& entry = item->entry;
    DesktopApp app;
    app.path = path;
    app.id = id;
    const auto folder = folders_.find(QFileInfo(path).path());
    app.rank = folder == folders_.end() ? 0 : folder->second.rank;
    // Made from the untranslated name, so the key stays the same when the language changes.
    app.facts.key = desktop_appkey(entry.name, id);
    app.facts.name = shown_text(entry.shown_name);
    // The untranslated name finds the app too.
    if (const QString untranslated = shown_text(entry.name);
        !untranslated.isEmpty() && untranslated != app.facts.name) {
        app.facts.altnames.append(untranslated);
    }
    app.icon = entry.icon;
    app.categories = entry.categories;
    app.generic_name = shown_text(entry.generic_name);
    app.keywords = entry.keywords;
    // So do its generic name ("Web Browser") and its keywords, as the
    // desktop's own menus find it: a few of them, each a plain text.
    constexpr qsizetype MAX_KEYWORDS = 16;
    // The generic name and up to 16 keywords are tried; empty texts, the name itself and repeats
    // are dropped.
    for (const QString& other : QStringList{app.generic_name} + app.keywords.mid(0, MAX_KEYWORDS)) {
        const QString text = shown_text(other);
        if (!text.isEmpty() && text != app.facts.name && !app.facts.altnames.contains(text)) {
            app.facts.altnames.append(text);
        }
    }
    return app;
}

// Brings the listed apps up to date and returns the difference. The folders are visited first,
// which only marks IDs; the marked ones are then decided and compared with what was listed. The
// pointers in the result hold until the next scan() or reset().
DesktopSource::Changes DesktopSource::scan(bool keep) {
    if (!watch_) {
        watch_ = std::make_unique<Platform::FolderWatch>();
    }
    const QStringList roots = Platform::desktop_entry_folders();
    // changed() may already have taken changes from the watch and left them in pending_; without
    // them this scan would miss what that call saw.
    QHash<QString, QStringList> touched = std::exchange(pending_, {});
    merge_changes(touched, watch_->take_changed());
    touched_ids_.clear();
    if (!keep || roots != roots_) {
        // Everything read again; what was listed is what the changes compare to.
        for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
            // Marked up front, so that an app whose file is no longer found is still decided again
            // and reported as gone. listed_ itself stays for the comparison.
            touched_ids_.insert(it.key());
        }
        folders_.clear();
        candidates_.clear();
    }
    QSet<QString> reached;
    for (qsizetype rank = 0; rank < roots.size(); ++rank) {
        visit(roots[rank], static_cast<int>(rank), QString(), touched, reached);
    }
    // Folders no longer reached (a root that went, a folder moved away).
    QStringList unreached;
    for (const auto& [path, folder] : folders_) {
        if (!reached.contains(path)) {
            unreached.append(path);
        }
    }
    // One call may forget other paths of this list along with their parent; for those the later
    // call finds nothing and returns.
    for (const QString& path : unreached) {
        forget_folder(path);
    }
    roots_ = roots;
    QStringList watched;
    watched.reserve(static_cast<qsizetype>(folders_.size()));
    for (const auto& [path, folder] : folders_) {
        watched.append(path);
    }
    watch_->keep_only(watched);

    // Only the IDs something happened to are decided again.
    Changes changes;
    retired_.clear();
    retired_.reserve(static_cast<size_t>(touched_ids_.size()));
    QStringList found;
    bool icons_changed = false;
    for (const QString& id : std::as_const(touched_ids_)) {
        std::optional<DesktopApp> now = listed_for(id);
        const auto before = listed_.find(id);
        const bool had = before != listed_.end();
        // The app is updated where it stands and stays out of the result. Otherwise the old one is
        // retired and the new one added, so a renamed app appears both as gone and as found.
        if (had && now && same_app(*before, *now)) {
            if (before->icon != now->icon) {
                // The same app with another icon: the one made goes.
                const AppIcon made = icon_target(now->facts.key.key);
                QFile::remove(made.std_path);
                QFile::remove(made.path_2x);
                QFile::remove(failure_marker(now->facts.key.key));
                icon_may_have_changed(now->facts.key.key);
                icons_changed = true;
            }
            if (before->path != now->path) {
                id_of_path_.remove(before->path);
                id_of_path_.insert(now->path, id);
            }
            *before = std::move(*now);
            continue;
        }
        if (had) {
            id_of_path_.remove(before->path);
            // Moved rather than dropped, because the result points to it after it has left
            // listed_.
            retired_.push_back(std::move(*before));
            listed_.erase(before);
        }
        if (now) {
            id_of_path_.insert(now->path, id);
            listed_.insert(id, std::move(*now));
            found.append(id);
            icons_changed = true;
        }
    }
    // Pointers are taken only now that retired_ and listed_ no longer change; taken inside the
    // loop, a later insert or erase could leave them dangling.
    for (const DesktopApp& app : retired_) {
        changes.gone.push_back(&app);
    }
    for (const QString& id : found) {
        changes.found.push_back(&*listed_.constFind(id));
    }
    // A marked ID is enough, as an update in place can change the path or rank that apps() sorts
    // by.
    if (!changes.gone.empty() || !changes.found.empty() || !touched_ids_.isEmpty()) {
        ordered_valid_ = false;
    }
    if (icons_changed || !scanned_) {
        // New apps come with new icons in the themes' folders.
        Platform::forget_theme_icons();
    }
    scanned_ = true;
    return changes;
}

// Sorted by rank, then by path, and rebuilt only on the first call after a scan that marked an ID.
// That rebuild overwrites the vector, so pointers into it must not be kept across scans.
const std::vector<DesktopApp>& DesktopSource::apps() const {
    if (!ordered_valid_) {
        ordered_.clear();
        ordered_.reserve(static_cast<size_t>(listed_.size()));
        for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
            ordered_.push_back(it.value());
        }
        std::sort(ordered_.begin(), ordered_.end(), [](const DesktopApp& a, const DesktopApp& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.path < b.path;
        });
        ordered_valid_ = true;
    }
    return ordered_;
}

// Finds an app by the file that decided its ID; a file that a more important folder overrides is
// not found.
const DesktopApp* DesktopSource::find(const QString& path) const {
    const auto id = id_of_path_.constFind(path);
    if (id == id_of_path_.cend()) {
        return nullptr;
    }
    const auto app = listed_.constFind(*id);
    return app == listed_.cend() ? nullptr : &*app;
}

// Tells whether a scan is due, from the cheapest check to the dearest, without reading any entry.
bool DesktopSource::changed() {
    // Must come first: the watch exists only after a scan, and the line below uses it.
    if (!scanned_ || Platform::desktop_entry_folders() != roots_) {
        return true;
    }
    // Kept, not consumed, so further calls answer true as well until a scan takes them.
    merge_changes(pending_, watch_->take_changed());
    if (!pending_.isEmpty()) {
        return true;
    }
    // Without the watch (or for what it missed): the folders' times.
    for (const QString& root : roots_) {
        struct stat info {};
        const bool there = ::stat(QFile::encodeName(root).constData(), &info) == 0;
        // A root that has appeared since the scan has no known folder whose times could differ, so
        // its presence is compared by itself.
        if (there != folders_.contains(root)) {
            return true;
        }
    }
    for (const auto& [path, folder] : folders_) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 ||
            info.st_ino != folder.inode || !same_time(info.st_mtim, folder.modified) ||
            !same_time(info.st_ctim, folder.changed)) {
            return true;
        }
    }
    return false;
}

// Since listed_ is emptied too, the next scan reports every app as found and none as gone.
// Pointers handed out before are no longer valid.
void DesktopSource::reset() {
    roots_.clear();
    folders_.clear();
    candidates_.clear();
    listed_.clear();
    id_of_path_.clear();
    touched_ids_.clear();
    ordered_.clear();
    ordered_valid_ = false;
    retired_.clear();
    // The watch goes together with scanned_, which keeps changed() from using it before scan() has
    // made a new one.
    watch_.reset();
    pending_.clear();
    scanned_ = false;
}

// Made at the first call and shared by all callers, so a scan or reset by one is seen by the
// others.
DesktopSource& desktop_source() {
    static DesktopSource source;
    return source;
}

} // namespace Programs::internal
