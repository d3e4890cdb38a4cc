// Bringing the catalogue up to date with the application folders: built from
// scratch, updated with the apps added and removed, or refreshed names; the
// folders' timestamp that tells when an update is due.

#include "programs/Scan.h"

#include "Bundles.h"
#include "CatalogueJournal.h"
#include "CatalogueState.h"
#include "ScanIndex.h"
#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "platform/Paths.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QThread>
#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Programs {

namespace {

// The folders' time this process has seen and updated the record for, before
// the preferences hold it.
double folders_seen = 0.0;

double latest_app_folder_time() {
    double latest = 0.0;
    for (const QString& folder : get_app_folders()) {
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

// The index of the last scan, kept for the next one; read from its file at
// the first scan that can take it.
std::optional<internal::ScanIndex> scan_index;
bool scan_index_read = false;
// Its last write: one at a time, in order.
std::future<void> index_write;

// The names in the index depend on nothing but the bundles yet.
const QString INDEX_CONTEXT = QStringLiteral("names");

QString index_file_path() {
    return Paths::appdata() + QStringLiteral("/scan.index");
}

const internal::ScanIndex* stored_index() {
    if (!scan_index_read) {
        scan_index_read = true;
        const Files::ReadResult file = Files::read_file(index_file_path());
        if (file.ok()) {
            scan_index = internal::ScanIndex::read(file.data, INDEX_CONTEXT);
            if (!scan_index) {
                Application::log("⚠️ Programs.get_programs_menu_data(): The scan's index is "
                                 "not one this version reads; every bundle is read");
            }
        }
    }
    return scan_index ? &*scan_index : nullptr;
}

void wait_for_index_write() {
    if (index_write.valid()) {
        index_write.get();
    }
}

// Stored in the background; a write that fails costs only the next start a
// longer scan.
void store_index(internal::ScanIndex fresh) {
    wait_for_index_write();
    index_write = std::async(std::launch::async, [index = scan_index.emplace(std::move(fresh)),
                                                  path = index_file_path()] {
        QString error;
        if (!Files::write_atomically(path, index.serialized(INDEX_CONTEXT), &error)) {
            Application::log(
                QStringLiteral("⚠️ Programs.get_programs_menu_data(): Cannot store "
                               "the scan's index: %1")
                    .arg(error));
        }
    });
}

// An app of the folders with the facts of its bundle.
struct ScannedApp {
    QString path;
    internal::BundleFacts facts;
};

// Every app of the folders in the walk's order. With the index, only what
// changed since the last scan is read: the folders whose times moved are
// listed, and the bundles new in them read; without it, every bundle is.
// The reads are spread over the cores.
std::vector<ScannedApp> scan_app_folders(bool use_index, const ScanOptions& options) {
    const internal::Settle settle(options.settle_seconds);
    internal::ScanIndex fresh;
    std::vector<internal::FoundApp> found =
        internal::walk_indexed(use_index ? stored_index() : nullptr, fresh, settle);
    std::vector<ScannedApp> apps(found.size());
    // Where the looks that need the disk go in the fresh index.
    std::vector<std::pair<size_t, internal::IndexedBundle*>> looks;
    for (size_t i = 0; i < found.size(); ++i) {
        apps[i].path = found[i].path;
        if (found[i].look == internal::FoundApp::Look::KNOWN) {
            apps[i].facts = std::move(found[i].facts);
        } else {
            looks.emplace_back(i, &fresh.folders[found[i].folder].children[found[i].child].bundle);
        }
    }
    constexpr size_t PER_THREAD = 256; // fewer are not worth a thread
    const size_t threads = std::min<size_t>(std::max(1, QThread::idealThreadCount()),
                                            std::max<size_t>(1, looks.size() / PER_THREAD));
    std::atomic<size_t> next = 0;
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto look = [&] {
        try {
            for (size_t i = next++; i < looks.size(); i = next++) {
                const auto [app, bundle] = looks[i];
                apps[app].facts = internal::look_at(found[app], *bundle, settle);
            }
        } catch (...) {
            const std::lock_guard lock(failure_mutex);
            failure = std::current_exception();
            next = looks.size();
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
    store_index(std::move(fresh));
    return apps;
}

AppEntry new_entry(const QString& path, const internal::BundleFacts& facts) {
    AppEntry entry;
    entry.bundleid = facts.key.bundleid;
    entry.appkey = facts.key.key;
    entry.name = facts.name;
    entry.path = path;
    return entry;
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
    for (const ScannedApp& app : scan_app_folders(false, options)) {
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

    // Changes answered before a first write of the record failed, or before
    // the file was found damaged.
    if (internal::Journal::replay(data)) {
        Application::log("Programs.get_programs_menu_data(): Applied the changes the journal "
                         "holds to the new record");
    }
    set_app_data(std::move(data));
    // On the disk before anything is answered: a change the journal takes
    // later needs a file to apply to.
    save_app_data();
    finish_saves();
    // The folders count as seen only once the record that lists them is
    // stored: otherwise the next start would take an old record as current.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    internal::when_saved([now] { PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, now); });
}

// Takes an app's key out of the record: its entry, its categories, its pin.
void forget_app(AppData& data, const QString& key) {
    data.appinfo.erase(key);
    for (auto& [category, keys] : data.apps) {
        keys.removeAll(key);
    }
    data.pinned_apps.removeAll(key);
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
    for (const QString& key : damaged) {
        if (!found.contains(key)) {
            forget_app(data, key);
        }
    }
    save_app_data();
}

void update_record(double stored_timestamp, const std::vector<ScannedApp>& scanned) {
    // Read through the record; taken for writing only when something
    // changed (taking it marks it changed, and an unchanged record is
    // neither saved nor read again from the file).
    const AppData& record = app_record();
    // Known apps where they were found (the last place wins), and the new
    // ones in the order found.
    QHash<QString, std::pair<QString, QString>> installed; // key: path, name
    installed.reserve(record.appinfo.size() + 16);
    OrderedMap<QString, AppEntry> added;
    for (const ScannedApp& app : scanned) {
        const QString& key = app.facts.key.key;
        if (record.appinfo.contains(key)) {
            installed.insert(key, {app.path, app.facts.name});
        } else {
            added.insert_or_assign(key, new_entry(app.path, app.facts));
        }
    }
    // An installed app may have moved within the folders, or been renamed by
    // its own update: the record follows, or it could not be launched any more.
    QStringList followed;
    QStringList missing;
    for (const auto& [key, entry] : record.appinfo) {
        const auto found = installed.constFind(key);
        if (found == installed.cend()) {
            missing.append(key);
        } else if (entry.path != found->first || entry.name != found->second) {
            followed.append(key);
        }
    }
    const bool changed = !added.empty() || !followed.isEmpty() || !missing.isEmpty();
    if (changed) {
        AppData& data = app_data();
        for (const QString& key : std::as_const(followed)) {
            AppEntry* known = data.appinfo.find(key);
            const auto& [path, name] = installed[key];
            known->path = path;
            known->name = name;
        }
        for (const QString& key : std::as_const(missing)) {
            forget_app(data, key);
        }
        for (const auto& [key, entry] : added) {
            data.appinfo.insert_or_assign(key, entry);
        }
        // New apps go where the defaults put them.
        if (!added.empty()) {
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
        }
    }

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
    wait_for_index_write();
    scan_index.reset();
    scan_index_read = false;
}

} // namespace internal

bool is_app_folders_recently_modified() {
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
        std::optional<std::vector<ScannedApp>> scanned;
        if (const QStringList damaged = take_damaged_apps(); !damaged.isEmpty()) {
            scanned = scan_app_folders(true, options);
            restore_damaged_entries(*scanned, damaged);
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
            for (const ScannedApp& app : scan_app_folders(false, options)) {
                if (AppEntry* entry = data.appinfo.find(app.facts.key.key)) {
                    entry->name = app.facts.name;
                }
            }
            // Stored at once: a reload before the next change must not bring
            // the old names back.
            save_app_data();
            break;
        }
        case RebuildMode::UPDATE:
            Application::log("Programs.get_programs_menu_data(): Detecting recently added/removed "
                             "apps and updating app menu structure if necessary");
            update_record(Prefs::get(prefs, Prefs::APP_FOLDER_LAST_MOD_TS),
                          scanned ? *scanned : scan_app_folders(true, options));
            break;
        }
    } else {
        build_from_scratch(options);
    }
    return app_record();
}

} // namespace Programs
