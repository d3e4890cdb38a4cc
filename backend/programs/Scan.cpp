// Bringing the catalogue up to date with the application folders: built from
// scratch, updated with the apps added and removed, or refreshed names; the
// folders' timestamp that tells when an update is due.

#include "programs/Scan.h"

#include "Bundles.h"
#include "CatalogueJournal.h"
#include "CatalogueState.h"
#include "DesktopSource.h"
#include "ScanIndex.h"
#include "core/Application.h"
#include "core/PrefsFile.h"
#include "platform/DesktopEntries.h"
#include "platform/Paths.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QThread>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Programs {

namespace {

// The folders' time this process has seen and updated the record for, before
// the preferences hold it.
double folders_seen = 0.0;
// Whether this process asked if the names were read for the user's languages.
bool languages_checked = false;

// The folders whose times tell that apps changed: the application folders,
// or the desktop's folders of entries.
QStringList watched_folders() {
    return Platform::apps_from_desktop_entries() ? Platform::desktop_entry_folders()
                                                 : get_app_folders();
}

double latest_app_folder_time() {
    double latest = 0.0;
    for (const QString& folder : watched_folders()) {
        if (const auto mtime = Platform::modification_time(folder)) {
            latest = std::max(latest, *mtime);
        }
    }
    return latest;
}

void record_app_folder_time(double seen) {
    Prefs::Dict prefs = PrefsFile::read();
    Prefs::set(prefs, Prefs::APP_FOLDER_LAST_MOD_TS,
               std::max(Prefs::get(prefs, Prefs::APP_FOLDER_LAST_MOD_TS), seen));
    PrefsFile::write(prefs);
}

// An app of the folders with the facts of its bundle.
struct ScannedApp {
    QString path;
    internal::BundleFacts facts;
};

bool same_facts(const internal::BundleFacts& a, const internal::BundleFacts& b) {
    return a.key.key == b.key.key && a.key.bundleid == b.key.bundleid && a.name == b.name &&
           a.altnames == b.altnames;
}

// What changed in the folders since the last scan, as the index tells it:
// apps no longer at a path (or with other facts there), apps new at a path
// (or with other facts), each in the walk's order.
struct ScanChanges {
    std::vector<ScannedApp> gone;
    std::vector<ScannedApp> found;
    // Measured against this process's own last scan: what the record was
    // brought up to then is what these changes apply to.
    bool continuous = false;
};

// Whether the last scan's index is one this process walked (not read from
// its file, where it may describe other folders than the record does).
bool index_walked_here = false;

// Scans the folders. With the index, only what changed since the last scan
// is read: the folders whose times moved are listed, and the bundles new in
// them read; without it, every bundle is. The reads are spread over the
// cores. The fresh index becomes the last scan's (all_scanned_apps()).
ScanChanges scan_desktop_entries(bool keep) {
    internal::DesktopSource& source = internal::desktop_source();
    ScanChanges changes;
    changes.continuous = keep && source.scanned() && index_walked_here;
    const internal::DesktopSource::Changes scanned = source.scan(keep);
    for (const internal::DesktopApp* app : scanned.gone) {
        changes.gone.push_back({app->path, app->facts});
    }
    for (const internal::DesktopApp* app : scanned.found) {
        changes.found.push_back({app->path, app->facts});
    }
    index_walked_here = true;
    return changes;
}

ScanChanges scan_app_folders(bool use_index, const ScanOptions& options) {
    if (Platform::apps_from_desktop_entries()) {
        return scan_desktop_entries(use_index);
    }
    const internal::Settle settle(options.settle_seconds);
    // Taken out of the module while the walk takes its entries: should the
    // scan fail half-way, the next one reads the stored file instead.
    const QStringList languages = internal::name_languages(options.languages);
    std::optional<internal::ScanIndex> old = internal::take_index(use_index, languages);
    ScanChanges changes;
    changes.continuous = old && index_walked_here;
    index_walked_here = false;
    internal::ScanIndex fresh;
    internal::WalkResult walked = internal::walk_indexed(old ? &*old : nullptr, fresh, settle);
    // Where each look goes in the fresh index (taken before the threads start).
    std::vector<internal::IndexedBundle*> places;
    places.reserve(walked.looks.size());
    for (const internal::FoundApp& app : walked.looks) {
        places.push_back(&fresh.folders[app.folder].children[app.child].bundle);
    }
    std::vector<internal::BundleFacts> looked(walked.looks.size());
    constexpr size_t PER_THREAD = 256; // fewer are not worth a thread
    const size_t threads = std::min<size_t>(std::max(1, QThread::idealThreadCount()),
                                            std::max<size_t>(1, looked.size() / PER_THREAD));
    std::atomic<size_t> next = 0;
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto look = [&] {
        try {
            for (size_t i = next++; i < looked.size(); i = next++) {
                looked[i] = internal::look_at(walked.looks[i], *places[i], settle, languages);
            }
        } catch (...) {
            const std::lock_guard lock(failure_mutex);
            failure = std::current_exception();
            next = looked.size();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(look);
    }
    look();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    for (internal::GoneApp& app : walked.gone) {
        changes.gone.push_back({std::move(app.path), std::move(app.facts)});
    }
    for (size_t i = 0; i < looked.size(); ++i) {
        internal::FoundApp& app = walked.looks[i];
        if (app.before && same_facts(*app.before, looked[i])) {
            continue; // looked at again, the same
        }
        if (app.before) {
            changes.gone.push_back({app.path, std::move(*app.before)});
        }
        changes.found.push_back({std::move(app.path), std::move(looked[i])});
    }
    internal::store_index(std::move(fresh), languages, std::move(old));
    index_walked_here = true;
    return changes;
}

// Every app of the last scan, in the walk's order.
std::vector<ScannedApp> all_scanned_apps() {
    std::vector<ScannedApp> apps;
    if (Platform::apps_from_desktop_entries()) {
        const auto& listed = internal::desktop_source().apps();
        apps.reserve(listed.size());
        for (const internal::DesktopApp& app : listed) {
            apps.push_back({app.path, app.facts});
        }
        return apps;
    }
    if (const internal::ScanIndex* index = internal::current_index()) {
        internal::for_each_app(*index,
                               [&apps](const QString& path, const internal::BundleFacts& facts) {
                                   apps.push_back({path, facts});
                               });
    }
    return apps;
}

// How often each key was found by the scans, when the record was last
// brought up to the folders: the changes of the next scan apply to it.
struct Reconciled {
    QHash<QString, int> found;
    quint64 record_epoch = 0;
    bool valid = false;
};
Reconciled reconciled;

void note_reconciled(const std::vector<ScannedApp>& apps) {
    reconciled.found.clear();
    reconciled.found.reserve(static_cast<qsizetype>(apps.size()));
    for (const ScannedApp& app : apps) {
        ++reconciled.found[app.facts.key.key];
    }
    reconciled.record_epoch = internal::record_epoch();
    reconciled.valid = true;
}

AppEntry new_entry(const QString& path, const internal::BundleFacts& facts) {
    AppEntry entry;
    entry.bundleid = facts.key.bundleid;
    entry.appkey = facts.key.key;
    entry.name = facts.name;
    entry.altnames = facts.altnames;
    entry.path = path;
    return entry;
}

// A desktop app goes to the category the defaults give its main category
// (a category the user deleted is not made again).
void place_desktop_app(AppData& data, const AppDefaults& defaults,
                       const internal::DesktopApp& app) {
    const QString category_key =
        defaults.desktop_categories.value(internal::main_category(app.categories));
    if (category_key.isEmpty()) {
        return;
    }
    const QString name = Translation::text(category_key);
    if (!data.categories.contains(name)) {
        return;
    }
    QStringList& list = data.apps[name];
    if (!list.contains(app.facts.key.key)) {
        list.append(app.facts.key.key);
    }
}

void build_from_scratch(const ScanOptions& options) {
    Application::log("Programs.get_programs_menu_data(): Processing installed apps on this Mac and "
                     "creating new app info dict");
    const AppDefaults defaults = read_app_defaults();
    AppData data;
    for (const QString& key : defaults.categories) {
        const QString name = Translation::text(key);
        Application::log(
            QStringLiteral("Creating app category named '%1', generated from appcat key '%2'")
                .arg(name, key));
        data.categories.append(name);
    }
    data.pinned_apps = defaults.pinned_apps;
    data.hidden_apps = defaults.hidden_apps;
    data.use_asset_icons = defaults.use_asset_icons;

    // Every bundle read: an index left beside no record is not trusted.
    scan_app_folders(false, options);
    const std::vector<ScannedApp> apps = all_scanned_apps();
    for (const ScannedApp& app : apps) {
        data.appinfo.insert_or_assign(app.facts.key.key, new_entry(app.path, app.facts));
    }

    for (const auto& [category_key, keys] : defaults.apps) {
        const QString name = Translation::text(category_key);
        for (const QString& key : keys) {
            if (data.appinfo.contains(key)) {
                QStringList& list = data.apps[name];
                if (!list.contains(key)) {
                    list.append(key);
                }
            }
        }
    }
    if (Platform::apps_from_desktop_entries()) {
        for (const internal::DesktopApp& app : internal::desktop_source().apps()) {
            place_desktop_app(data, defaults, app);
        }
    }

    // Changes answered before a first write of the record failed, or before
    // the file was found damaged.
    if (internal::Journal::replay(data)) {
        Application::log("Programs.get_programs_menu_data(): Applied the changes the journal "
                         "holds to the new record");
    }
    set_app_data(std::move(data));
    note_reconciled(apps);
    // On the disk before anything is answered: a change the journal takes
    // later needs a file to apply to.
    save_app_data();
    finish_saves();
    // The folders count as seen only once the record that lists them is
    // stored: otherwise the next start would take an old record as current.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    internal::when_saved([now] { PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, now); });
}

// Takes apps' keys out of the record: their entries, their categories,
// their pins.
void forget_apps(AppData& data, const QSet<QString>& gone) {
    if (gone.isEmpty()) {
        return;
    }
    data.appinfo.erase_keys(gone);
    const auto is_gone = [&gone](const QString& key) { return gone.contains(key); };
    for (auto& [category, keys] : data.apps) {
        keys.removeIf(is_gone);
    }
    data.pinned_apps.removeIf(is_gone);
}

// Entries that "menu.dat" held damaged are taken from their bundles again:
// an entry that had to be dropped is back (its categories and its pin never
// left), one that was repaired gets the bundle's name, path and identifier
// and keeps the launch options that were read. The app is not new: the
// defaults do not place it again. An app no longer installed leaves the
// record as an update would take it out.
void restore_damaged_entries(const std::vector<ScannedApp>& scanned, const QStringList& damaged) {
    Application::log(QStringLiteral("Programs.get_programs_menu_data(): Reading %1 damaged app "
                                    "entries again from their bundles")
                         .arg(damaged.size()));
    const QSet<QString> wanted(damaged.cbegin(), damaged.cend());
    QSet<QString> found;
    AppData& data = app_data();
    for (const ScannedApp& app : scanned) {
        const QString& key = app.facts.key.key;
        if (!wanted.contains(key)) {
            continue;
        }
        found.insert(key);
        AppEntry fresh = new_entry(app.path, app.facts);
        if (AppEntry* known = data.appinfo.find(key)) {
            fresh.newinstc = known->newinstc;
            fresh.runbkgd = known->runbkgd;
            fresh.hideapp = known->hideapp;
            *known = std::move(fresh);
        } else {
            data.appinfo.insert_or_assign(key, std::move(fresh));
        }
    }
    QSet<QString> gone;
    for (const QString& key : damaged) {
        if (!found.contains(key)) {
            gone.insert(key);
        }
    }
    forget_apps(data, gone);
    save_app_data();
}

// Places the new apps where the defaults put them.
void place_by_defaults(AppData& data, const OrderedMap<QString, AppEntry>& added) {
    if (added.empty()) {
        return;
    }
    const AppDefaults defaults = read_app_defaults();
    for (const auto& [category_key, keys] : defaults.apps) {
        const QString name = Translation::text(category_key);
        for (const QString& key : keys) {
            if (added.contains(key)) {
                QStringList& list = data.apps[name];
                if (!list.contains(key)) {
                    list.append(key);
                }
            }
        }
    }
    for (const QString& key : defaults.pinned_apps) {
        if (added.contains(key) && !data.pinned_apps.contains(key)) {
            data.pinned_apps.append(key);
        }
    }
    if (Platform::apps_from_desktop_entries()) {
        for (const auto& [key, entry] : added) {
            if (const internal::DesktopApp* app = internal::desktop_source().find(entry.path)) {
                place_desktop_app(data, defaults, *app);
            }
        }
    }
}

// What an update changes in the record: apps that moved or were renamed by
// their own update (the record follows, or they could not be launched any
// more), apps gone, apps new in the order found.
struct RecordChanges {
    // What a known app's entry takes from its bundle: its place and names.
    struct Followed {
        QString path;
        QString name;
        QStringList altnames;
    };
    QHash<QString, Followed> followed; // by key
    QSet<QString> missing;
    OrderedMap<QString, AppEntry> added;
    bool empty() const { return followed.isEmpty() && missing.isEmpty() && added.empty(); }
};

// The changes that bring the record up to every app of the folders.
RecordChanges changes_from_all(const std::vector<ScannedApp>& scanned) {
    const AppData& record = app_record();
    // Known apps where they were found (the last place wins), and the new
    // ones in the order found.
    QHash<QString, RecordChanges::Followed> installed; // by key
    installed.reserve(record.appinfo.size() + 16);
    RecordChanges changes;
    for (const ScannedApp& app : scanned) {
        const QString& key = app.facts.key.key;
        if (record.appinfo.contains(key)) {
            installed.insert(key, {app.path, app.facts.name, app.facts.altnames});
        } else {
            changes.added.insert_or_assign(key, new_entry(app.path, app.facts));
        }
    }
    for (const auto& [key, entry] : record.appinfo) {
        const auto found = installed.constFind(key);
        if (found == installed.cend()) {
            changes.missing.insert(key);
        } else if (entry.path != found->path || entry.name != found->name ||
                   entry.altnames != found->altnames) {
            changes.followed.insert(key, *found);
        }
    }
    return changes;
}

// The same from what changed in the folders since the record was last
// brought up to them; nullopt when the changes cannot tell (a key found in
// two places, the place an app still has unknown), and every app must be
// compared.
std::optional<RecordChanges> changes_from_scan(const ScanChanges& scan) {
    if (!scan.continuous || !reconciled.valid ||
        reconciled.record_epoch != internal::record_epoch()) {
        return std::nullopt;
    }
    // Counted out, then in: an app that moved is found in its new place.
    // The counts of the keys these changes touch, taken from the last ones
    // (not copied whole: there is one for every app).
    QHash<QString, int> found;
    const auto count = [&found](const QString& key) -> int& {
        const auto it = found.find(key);
        return it != found.end() ? *it : found.insert(key, reconciled.found.value(key)).value();
    };
    for (const ScannedApp& app : scan.gone) {
        if (--count(app.facts.key.key) < 0) {
            return std::nullopt;
        }
    }
    for (const ScannedApp& app : scan.found) {
        if (++count(app.facts.key.key) > 1) {
            return std::nullopt; // the last place wins: every place must be known
        }
    }
    const AppData& record = app_record();
    RecordChanges changes;
    QSet<QString> placed;
    for (const ScannedApp& app : scan.found) {
        const QString& key = app.facts.key.key;
        placed.insert(key);
        if (const AppEntry* entry = record.appinfo.find(key)) {
            if (entry->path != app.path || entry->name != app.facts.name ||
                entry->altnames != app.facts.altnames) {
                changes.followed.insert(key, {app.path, app.facts.name, app.facts.altnames});
            }
        } else {
            changes.added.insert_or_assign(key, new_entry(app.path, app.facts));
        }
    }
    for (const ScannedApp& app : scan.gone) {
        const QString& key = app.facts.key.key;
        if (found.value(key) == 0) {
            if (record.appinfo.contains(key)) {
                changes.missing.insert(key);
            }
        } else if (!placed.contains(key)) {
            const AppEntry* entry = record.appinfo.find(key);
            if (entry && entry->path == app.path) {
                return std::nullopt; // still installed elsewhere: where?
            }
        }
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it.value() == 0) {
            reconciled.found.remove(it.key());
        } else {
            reconciled.found.insert(it.key(), it.value());
        }
    }
    return changes;
}

void update_record(double stored_timestamp, const RecordChanges& changes) {
    // The record is taken for writing only when something changed (taking
    // it marks it changed, and an unchanged record is neither saved nor read
    // again from the file).
    const bool changed = !changes.empty();
    if (changed) {
        AppData& data = app_data();
        for (auto it = changes.followed.cbegin(); it != changes.followed.cend(); ++it) {
            AppEntry* known = data.appinfo.find(it.key());
            known->path = it->path;
            known->name = it->name;
            known->altnames = it->altnames;
        }
        forget_apps(data, changes.missing);
        for (const auto& [key, entry] : changes.added) {
            data.appinfo.insert_or_assign(key, entry);
        }
        place_by_defaults(data, changes.added);
    }
    reconciled.record_epoch = internal::record_epoch();

    // The folders count as seen once the record that lists what they hold
    // is stored.
    const double seen = std::max(latest_app_folder_time(), folders_seen);
    folders_seen = seen;
    if (changed || stored_timestamp < seen) {
        Application::log("Programs.get_programs_menu_data(): Updating Applications folder last "
                         "modified timestamp");
        save_app_data();
        internal::when_saved([seen] { record_app_folder_time(seen); });
    } else {
        Application::log("Programs.get_programs_menu_data(): No changes to the Applications folder "
                         "were detected.");
    }
}

} // namespace

namespace internal {

void reset_scan() {
    folders_seen = 0.0;
    languages_checked = false;
    reset_index();
    index_walked_here = false;
    reconciled = {};
    internal::desktop_source().reset();
}

} // namespace internal

bool apps_from_desktop_entries() {
    return Platform::apps_from_desktop_entries();
}

bool is_app_folders_recently_modified() {
    if (Platform::apps_from_desktop_entries()) {
        // The entries are kept in memory only: a new process reads them all.
        return internal::desktop_source().changed();
    }
    // The names were read for other languages than the user's now (the
    // user chose another, or an older version read them): they are read
    // again, once per process.
    if (!languages_checked) {
        languages_checked = true;
        if (internal::index_for_other_languages(internal::name_languages({}))) {
            Application::log("Programs.is_app_folders_recently_modified(): The apps' names were "
                             "read for other languages; reading them again");
            return true;
        }
    }
    const double stored =
        std::max(Prefs::get(PrefsFile::read(), Prefs::APP_FOLDER_LAST_MOD_TS), folders_seen);
    for (const QString& folder : get_app_folders()) {
        const auto mtime = Platform::modification_time(folder);
        if (mtime && *mtime > stored) {
            // Seen now; stored once the update that follows is on the disk,
            // so that a crash before then finds the folders changed again.
            folders_seen = std::max(folders_seen, latest_app_folder_time());
            return true;
        }
    }
    return false;
}

void update_app_folder_last_modified_timestamp() {
    record_app_folder_time(latest_app_folder_time());
}

const AppData& get_programs_menu_data(RebuildMode mode, const ScanOptions& options) {
    const Prefs::Dict prefs = PrefsFile::read();
    if (load_app_data()) {
        // A damaged entry would otherwise hide its app (and its pin) until
        // the folders change: its bundle is read again now, whatever the mode.
        std::optional<ScanChanges> scanned;
        if (const QStringList damaged = take_damaged_apps(); !damaged.isEmpty()) {
            scanned = scan_app_folders(true, options);
            restore_damaged_entries(all_scanned_apps(), damaged);
            reconciled.valid = false;
        }
        switch (mode) {
        case RebuildMode::NO_REBUILD:
            Application::log(
                QStringLiteral("Programs.get_programs_menu_data(): Loaded app info dict from '%1'")
                    .arg(get_app_data_file_path()));
            break;
        case RebuildMode::FULL_REBUILD: {
            Application::log("Programs.get_programs_menu_data(): Reprocessing all installed apps "
                             "and updating app names.");
            AppData& data = app_data();
            scan_app_folders(false, options);
            for (const ScannedApp& app : all_scanned_apps()) {
                if (AppEntry* entry = data.appinfo.find(app.facts.key.key)) {
                    entry->name = app.facts.name;
                    entry->altnames = app.facts.altnames;
                }
            }
            // New apps are left for the next update to place.
            reconciled.valid = false;
            // Stored at once: a reload before the next change must not bring
            // the old names back.
            save_app_data();
            break;
        }
        case RebuildMode::UPDATE: {
            Application::log("Programs.get_programs_menu_data(): Detecting recently added/removed "
                             "apps and updating app menu structure if necessary");
            if (!scanned) {
                scanned = scan_app_folders(true, options);
            }
            std::optional<RecordChanges> changes = changes_from_scan(*scanned);
            if (!changes) {
                const std::vector<ScannedApp> apps = all_scanned_apps();
                changes = changes_from_all(apps);
                note_reconciled(apps);
            }
            update_record(Prefs::get(prefs, Prefs::APP_FOLDER_LAST_MOD_TS), *changes);
            break;
        }
        }
    } else {
        build_from_scratch(options);
    }
    return app_record();
}

} // namespace Programs
