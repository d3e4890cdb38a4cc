// Scanning the application folders: building the catalogue from scratch,
// detecting added and removed apps, display names, the folder timestamp, and
// the icon build with its set-up window.

#include "core/Application.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/Platform.h"
#include "core/PropertyList.h"
#include "core/Translation.h"
#include "programs/BuildOmbrix.h"
#include "programs/Programs.h"
#include "programs/ProgramsInternal.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

namespace Programs {

namespace {

// Keeps the catalogue of installed apps in step with the application folders and runs the icon
// build behind a progress window. get_programs_menu_data() loads the stored record and leaves,
// renames or updates it, or builds a new one when none can be loaded. The scans go through
// walk_app_folders() and read each bundle's property list once, for both key and name. The
// preference AppFolderLastModTS carries the time of the last known state between runs. For the
// icons, init_async_load_app_icons() has to come before load_app_icons_async(), as the window, the
// signal set and the worker held here depend on each other.
QPointer<BuildOmbrixProgressDlg> progress_dlg;
std::unique_ptr<BuildOmbrixSignals> build_signals;
// Holds a plain pointer to the signal set. Being declared after build_signals, it is destroyed
// before it at program exit.
std::unique_ptr<BuildOmbrixWorker> icon_worker;

const QString APP_SUFFIX = QStringLiteral(".app");

void show_progress_dlg() {
    if (!progress_dlg) {
        progress_dlg = new BuildOmbrixProgressDlg;
        // Closing the window deletes it, and the QPointer then reads as null, so the next call
        // builds a new window instead of using a dead one.
        progress_dlg->setAttribute(Qt::WA_DeleteOnClose);
    }
    progress_dlg->show();
}

// Walks one folder with readdir(): apps are yielded, other folders searched
// in turn. Folders already seen (by their real path) are skipped, which ends
// link loops.
void walk_folder(const QByteArray& folder, QSet<QByteArray>& seen,
                 const std::function<void(const QString&)>& visit) {
    char real[PATH_MAX];
    // realpath() also fails for a folder that has vanished or a broken link, and both are passed
    // over silently.
    if (!realpath(folder.constData(), real) || seen.contains(QByteArray(real))) {
        return;
    }
    // Recorded before the search goes deeper, so a link below this folder that leads back to it is
    // recognised.
    seen.insert(QByteArray(real));
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        Application::log(
            QStringLiteral(
                "⚠️ Programs.walk_app_folders(): Cannot read folder '%1', skipping it")
                .arg(QFile::decodeName(folder)));
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        bool is_dir = entry->d_type == DT_DIR;
        // The directory entry usually gives the type without a further system call. A link has to
        // be followed to learn what it points at, and some file systems report no type, so these
        // two cases ask stat().
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            is_dir = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!is_dir) {
            continue;
        }
        // A bundle is reported and not entered, so helper apps inside it stay out of the
        // catalogue. A plain file with this suffix was already skipped above.
        if (path.endsWith(".app")) {
            visit(QFile::decodeName(path));
        } else {
            walk_folder(path, seen, visit);
        }
    }
    closedir(dir);
}

QStringList split_lines(const QString& text) {
    // Every kind of line break: CR LF, LF, CR, VT, FF, the file, group and
    // record separators, NEL, and the Unicode line and paragraph separators.
    static const QRegularExpression breaks(QStringLiteral(
        "\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{1C}\\x{1D}\\x{1E}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

// The encoding the detector names for these bytes, or an empty text.
QByteArray detect_encoding(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status)) {
        return {};
    }
    QByteArray name;
    // The detector keeps a pointer to these bytes instead of a copy, so they have to stay
    // unchanged until it is closed.
    ucsdet_setText(detector, bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(detector, &status) : nullptr;
    if (match && U_SUCCESS(status)) {
        const char* detected = ucsdet_getName(match, &status);
        if (U_SUCCESS(status) && detected) {
            // Copies the text, because the detector owns the match and its name, and both go when
            // it is closed.
            name = detected;
        }
    }
    ucsdet_close(detector);
    return name;
}

// Returns an empty text when the encoding is unknown to ICU or the conversion fails, which the
// caller sees as a file without the wanted line.
QString decode(const QByteArray& bytes, const QByteArray& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.constData(), &status);
    if (U_FAILURE(status)) {
        return {};
    }
    // One UTF-16 unit per byte plus one for the closing null. For UTF-16 input, 200 bytes give at
    // most 100 units in a buffer of 201. Should a text need more, ICU reports an overflow and the
    // result is empty.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.constData(),
                                         static_cast<int32_t>(bytes.size()), &status);
    // Closed before the status is looked at, so the failure path does not leak the converter.
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return {};
    }
    text.truncate(length);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1); // a byte order mark is not part of the first line
    }
    return text;
}

// The English display name from the bundle's InfoPlist.strings; empty when
// none is found.
QString localized_display_name(const QString& app_path) {
    const QString resources = app_path + QStringLiteral("/Contents/Resources/");
    QString lproj;
    for (const QString& candidate : {QStringLiteral("en.lproj"), QStringLiteral("en_US.lproj"),
                                     QStringLiteral("en-US.lproj")}) {
        // The first folder that exists decides; if it has no readable strings file, the other
        // spellings are not tried.
        if (Files::is_folder(resources + candidate)) {
            lproj = resources + candidate;
            break;
        }
    }
    if (lproj.isEmpty()) {
        Application::log("⚠️ Programs.get_app_name(): lproj folder not found for English locale, "
                         "using app bundle display name");
        return {};
    }
    const QString strings_path = lproj + QStringLiteral("/InfoPlist.strings");
    bool ok = false;
    const QByteArray bytes = Files::read_all(strings_path, &ok);
    if (!ok) {
        Application::log(
            QStringLiteral("⚠️ Programs.get_app_name(): File InfoPlist.strings not found at %1")
                .arg(strings_path));
        return {};
    }
    // Such files come in UTF-8 as well as UTF-16, so the encoding is worked out from the bytes
    // before the text is split into lines.
    const QByteArray encoding = detect_encoding(bytes);
    Application::log(
        QStringLiteral("Programs.get_app_name() Detected encoding of InfoPlist.strings file: '%1'")
            .arg(QString::fromLatin1(encoding)));
    if (encoding.isEmpty()) {
        return {};
    }
    for (const QString& line : split_lines(decode(bytes, encoding))) {
        // The first line that starts with the key settles the result, even when no value can be
        // taken from it.
        if (!line.startsWith(QLatin1String("CFBundleDisplayName"))) {
            continue;
        }
        // CFBundleDisplayName = "Calculator";  ->  Calculator
        const QStringList pieces = line.split(QStringLiteral(" = "));
        if (pieces.size() < 2) {
            return {};
        }
        // The value without its first character and its last two.
        const QString& value = pieces[1];
        // For "Calculator"; with its quotes and semicolon the size is 13, and mid(1, 10) leaves
        // Calculator. An empty pair of quotes with the semicolon has size 3 and gives an empty
        // name, so the caller falls back to the bundle's own.
        return value.size() > 3 ? value.mid(1, value.size() - 3) : QString();
    }
    return {};
}

// Accepts a real boolean or the integer 1. Other numbers and texts such as "YES" count as false.
bool is_true(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    return value.typeId() == QMetaType::LongLong && value.toLongLong() == 1;
}

// Takes the property list the caller has already read, so a scan opens it once per bundle. Fields
// not set here keep the defaults of AppEntry.
AppEntry new_entry(const QString& path, const AppKey& key, const std::optional<QVariantMap>& info) {
    AppEntry entry;
    entry.bundleid = key.bundleid;
    entry.appkey = key.key;
    entry.name = internal::app_name_from_info(path, info);
    entry.path = path;
    return entry;
}

void build_from_scratch() {
    Application::log("Programs.get_programs_menu_data(): Processing installed apps on this Mac and "
                     "creating new app info dict");
    const AppDefaults defaults = read_app_defaults();
    AppData data;
    for (const QString& key : defaults.categories) {
        // The record stores categories under their translated names, not their keys. The app lists
        // below are translated the same way, so that they land under the same names.
        const QString name = Translation::text(key);
        Application::log(
            QStringLiteral("Creating app category named '%1', generated from appcat key '%2'")
                .arg(name, key));
        data.categories.append(name);
    }
    // Taken over without checking which apps are installed, so a default app can be pinned before
    // it appears on this Mac.
    data.pinned_apps = defaults.pinned_apps;
    data.hidden_apps = defaults.hidden_apps;
    data.use_asset_icons = defaults.use_asset_icons;

    walk_app_folders([&data](const QString& path) {
        const auto info = internal::read_info_plist(path);
        const AppKey key = internal::appkey_from_info(path, info);
        // When two bundles yield the same key, the one walked last is kept.
        data.appinfo.insert_or_assign(key.key, new_entry(path, key, info));
    });

    for (const auto& [category_key, keys] : defaults.apps) {
        const QString name = Translation::text(category_key);
        for (const QString& key : keys) {
            // Default lists may name apps this Mac does not have; only those found by the walk
            // enter a category.
            if (data.appinfo.contains(key)) {
                QStringList& list = data.apps[name];
                // Two default categories can translate to the same name, and an app listed in both
                // would otherwise appear twice.
                if (!list.contains(key)) {
                    list.append(key);
                }
            }
        }
    }

    set_app_data(std::move(data));
    save_app_data();
    Prefs::Dict prefs = Application::read_prefs();
    // Milliseconds become seconds, the unit of modification_time(): 1700000000500 is stored as
    // 1700000000.5.
    prefs.insert(QStringLiteral("AppFolderLastModTS"),
                 static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    Application::write_prefs(prefs);
}

// Compares one walk with the record. If the record holds A and B and the walk finds B and C, then
// C is added, A is removed, and B keeps its entry untouched, including its name and launch
// options.
void update_record(double stored_timestamp) {
    AppData& data = app_data();
    QSet<QString> found;
    QSet<QString> added;
    bool changed = false;
    walk_app_folders([&](const QString& path) {
        const auto info = internal::read_info_plist(path);
        const AppKey key = internal::appkey_from_info(path, info);
        found.insert(key.key);
        if (!data.appinfo.contains(key.key)) {
            added.insert(key.key);
            data.appinfo.insert_or_assign(key.key, new_entry(path, key, info));
            changed = true;
        }
    });

    // Gathered in a list first, because erasing from appinfo while looping over it would break the
    // loop.
    QStringList missing;
    for (const auto& [key, entry] : data.appinfo) {
        if (!found.contains(key)) {
            missing.append(key);
        }
    }
    for (const QString& key : missing) {
        changed = true;
        data.appinfo.erase(key);
        // The key has to leave the category lists and the pins as well, or they would point at an
        // app without an entry.
        for (auto& [category, keys] : data.apps) {
            keys.removeAll(key);
        }
        data.pinned_apps.removeAll(key);
    }

    // Defaults are applied to newly added apps only, so the user's own changes to the categories
    // and pins of older apps survive an update.
    if (!added.isEmpty()) {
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
            // The app may be pinned already, since the first build copies the default pins whether
            // or not the apps are installed.
            if (added.contains(key) && !data.pinned_apps.contains(key)) {
                data.pinned_apps.append(key);
            }
        }
    }

    // A timestamp of 0 means the preference was missing, so the record and a first timestamp are
    // written even when no app came or went.
    if (changed || stored_timestamp == 0.0) {
        Application::log("Programs.get_programs_menu_data(): Updating Applications folder last "
                         "modified timestamp");
        save_app_data();
        update_app_folder_last_modified_timestamp();
    } else {
        Application::log("Programs.get_programs_menu_data(): No changes to the Applications folder "
                         "were detected.");
    }
}

} // namespace

namespace internal {

void reset_scan_state() {
    // The worker has to end before anything is destroyed, as it uses the signal set. It then goes
    // first, the signals next and the window last.
    wait_for_icon_worker();
    icon_worker.reset();
    build_signals.reset();
    // The pointer is null if the window was closed earlier, and deleting null does nothing.
    delete progress_dlg.data();
    progress_dlg.clear();
}

} // namespace internal

QStringList get_app_folders() {
    return {Platform::system_path(QStringLiteral("/Applications")),
            Platform::system_path(QStringLiteral("/System/Applications"))};
}

void walk_app_folders(const std::function<void(const QString&)>& visit) {
    // One set serves both top folders, so a folder reachable from each of them is searched once.
    QSet<QByteArray> seen;
    for (const QString& folder : get_app_folders()) {
        if (Files::is_folder(folder)) {
            walk_folder(QFile::encodeName(folder), seen, visit);
        }
    }
}

QString get_app_name(const QString& app_path) {
    return internal::app_name_from_info(app_path, internal::read_info_plist(app_path));
}

namespace internal {

// Prefers the localized name if the bundle announces one, then CFBundleDisplayName, then
// CFBundleName, and last the folder name without ".app", so a bundle without a readable property
// list still gets a name.
QString app_name_from_info(const QString& app_path, const std::optional<QVariantMap>& info) {
    if (Application::is_log_enabled()) { // runs for every app of a scan
        Application::log(QStringLiteral("Programs.get_app_name(): %1").arg(app_path));
    }
    // cleanPath() drops a trailing slash, after which fileName() would be empty:
    // "/Applications/Notes.app/" gives "Notes.app" and then "Notes".
    QString fallback = QFileInfo(QDir::cleanPath(app_path)).fileName();
    if (fallback.endsWith(APP_SUFFIX)) {
        fallback.chop(APP_SUFFIX.size());
    }
    if (!info) {
        Application::log(
            QStringLiteral("❌ Programs.get_app_name(): Failed to load Info.plist located at '%1'")
                .arg(app_path + QStringLiteral("/Contents/Info.plist")));
        return fallback;
    }
    QString display = info->value(QStringLiteral("CFBundleDisplayName")).toString();
    if (display.isEmpty()) {
        display = info->value(QStringLiteral("CFBundleName")).toString();
    }
    if (display.isEmpty()) {
        display = fallback;
    }
    if (is_true(info->value(QStringLiteral("LSHasLocalizedDisplayName")))) {
        const QString localized = localized_display_name(app_path);
        // An empty result covers each way the strings file can fail, and the name found so far
        // stands.
        if (!localized.isEmpty()) {
            return localized;
        }
    }
    return display;
}

} // namespace internal

std::optional<double> modification_time(const QString& path) {
    struct stat info {};
    // stat() follows links, so the time is that of the target. A path that cannot be reached gives
    // nullopt instead of a time of 0.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
#ifdef __APPLE__
    const auto& mtime = info.st_mtimespec;
#else
    const auto& mtime = info.st_mtim;
#endif
    // At present-day values a double resolves about a quarter of a microsecond, so the last digits
    // of the nanoseconds are rounded.
    return static_cast<double>(mtime.tv_sec) + static_cast<double>(mtime.tv_nsec) / 1e9;
}

// Answering true also stores the new time, so the same change is reported once and the caller has
// to act on it. Without a stored time the comparison starts from 0, and an existing folder counts
// as modified.
bool is_app_folders_recently_modified() {
    const double stored =
        Application::read_prefs().value(QStringLiteral("AppFolderLastModTS")).toDouble();
    for (const QString& folder : get_app_folders()) {
        const auto mtime = modification_time(folder);
        // Equal times count as unchanged, because the update stores the newest folder time itself.
        if (mtime && *mtime > stored) {
            update_app_folder_last_modified_timestamp();
            return true;
        }
    }
    return false;
}

void update_app_folder_last_modified_timestamp() {
    Prefs::Dict prefs = Application::read_prefs();
    // Starting from the stored value keeps the timestamp from going back: with 500 stored and
    // folders at 400 and 450 it stays 500.
    double latest = prefs.value(QStringLiteral("AppFolderLastModTS")).toDouble();
    for (const QString& folder : get_app_folders()) {
        if (const auto mtime = modification_time(folder)) {
            latest = std::max(latest, *mtime);
        }
    }
    prefs.insert(QStringLiteral("AppFolderLastModTS"), latest);
    Application::write_prefs(prefs);
}

AppData& get_programs_menu_data(RebuildMode mode) {
    const Prefs::Dict prefs = Application::read_prefs();
    if (mode == RebuildMode::FULL_REBUILD) {
        // Shown before the record is loaded and the folders are walked, since both happen on this
        // thread.
        show_progress_dlg();
    }
    // A damaged file makes load_app_data() return false, which leads to a fresh build just as a
    // missing file does.
    if (Files::is_regular_file(get_app_data_file_path()) && load_app_data()) {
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
            walk_app_folders([&data](const QString& path) {
                const auto info = internal::read_info_plist(path);
                // Only apps already in the record get a new name; this mode neither adds nor
                // removes entries, and it leaves saving to the caller.
                if (AppEntry* entry =
                        data.appinfo.find(internal::appkey_from_info(path, info).key)) {
                    entry->name = internal::app_name_from_info(path, info);
                }
            });
            break;
        }
        case RebuildMode::UPDATE:
            Application::log("Programs.get_programs_menu_data(): Detecting recently added/removed "
                             "apps and updating app menu structure if necessary");
            update_record(prefs.value(QStringLiteral("AppFolderLastModTS")).toDouble());
            break;
        }
    } else {
        build_from_scratch();
    }
    return app_data();
}

void init_async_load_app_icons() {
    if (!is_app_data_loaded()) {
        throw OmbrixError(
            QStringLiteral("Programs.init_async_load_app_icons(): _appdata not initialized"));
    }
    show_progress_dlg();
    // Replaces the set of an earlier run, so a worker that was given the earlier pointer must have
    // ended by now.
    build_signals = std::make_unique<BuildOmbrixSignals>();
    // Queued connections hand each signal to the window's own thread, where widgets have to be
    // used, instead of running the slot on the worker's thread.
    QObject::connect(build_signals.get(), &BuildOmbrixSignals::init_progress_signal,
                     progress_dlg.data(), &BuildOmbrixProgressDlg::initProgressBar,
                     Qt::QueuedConnection);
    QObject::connect(build_signals.get(), &BuildOmbrixSignals::build_progress_signal,
                     progress_dlg.data(), &BuildOmbrixProgressDlg::updateProgressBar,
                     Qt::QueuedConnection);
    // Closing also deletes the window, so another icon build needs a new call of this method
    // first.
    QObject::connect(build_signals.get(), &BuildOmbrixSignals::build_finished_signal,
                     progress_dlg.data(), &QWidget::close, Qt::QueuedConnection);
}

void load_app_icons_async() {
    if (!is_app_data_loaded()) {
        throw OmbrixError(
            QStringLiteral("Programs.load_app_icons_async(): _appdata not initialized"));
    }
    if (!progress_dlg || !build_signals) {
        throw OmbrixError(QStringLiteral("Programs.load_app_icons_async(): Asynchronous loading of "
                                         "app icons must be initialized first"));
    }
    // The assignment below destroys the previous worker, which therefore has to be finished.
    wait_for_icon_worker();
    icon_worker =
        std::make_unique<BuildOmbrixWorker>(build_signals.get(), app_data().appinfo.keys());
    icon_worker->start();
}

// Null until init_async_load_app_icons() has run and again after reset_scan_state(); the set stays
// owned here.
BuildOmbrixSignals* get_build_ombrix_signals() {
    return build_signals.get();
}

// Blocks the caller until the worker ends and returns at once when none was created. The worker
// object itself stays until it is replaced or reset.
void wait_for_icon_worker() {
    if (icon_worker) {
        icon_worker->wait();
    }
}

} // namespace Programs
