#include "core/Application.h"

#include "BuildConfig.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/SaveFailures.h"
#include "core/Translation.h"
#include "core/Version.h"
#include "platform/Endpoints.h"
#include "platform/LoginItem.h"
#include "platform/OsInfo.h"
#include "platform/Paths.h"
#include "platform/Tools.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace Application {

namespace {

constexpr const char* DEV_BUILD_SUFFIX = "+";

// Module state: both flags are set once by init().
bool updated_ver = false;
bool read_only = false;

QString user_path(const QString& relative) {
    if constexpr (BuildConfig::SANDBOX) {
        return QDir::homePath() + QStringLiteral("/Library/Containers/") +
               QString::fromUtf8(BuildConfig::BACKEND_BUNDLE_ID) + QStringLiteral("/Data") +
               relative;
    }
    return QDir::homePath() + relative;
}

QString parent_dir(const QString& path, int levels) {
    QString result = path;
    for (int i = 0; i < levels; ++i) {
        result = QFileInfo(result).absolutePath();
    }
    return result;
}

// What reading the preferences file found.
enum class FileState {
    Read,
    Missing,
    MovedAside, // it could not be parsed and now lies beside, as ".corrupt"
    Kept,       // it cannot be read (or parsed, and not moved): it must not be overwritten
};

// The largest preferences file read; a real one holds a few hundred bytes.
constexpr qsizetype MAX_PREFS_FILE_SIZE = 1024 * 1024;

// What the file should hold and could not be written: the program goes on
// from it until a write succeeds.
std::mutex unsaved_mutex;
std::optional<Prefs::Dict> unsaved_prefs;

std::optional<Prefs::Dict> unsaved() {
    const std::lock_guard<std::mutex> guard(unsaved_mutex);
    return unsaved_prefs;
}

void set_unsaved(std::optional<Prefs::Dict> prefs) {
    const std::lock_guard<std::mutex> guard(unsaved_mutex);
    unsaved_prefs = std::move(prefs);
}

// The preferences file as it stands, without defaults filled in.
// The preferences as last read from the file (with the defaults under
// them): most requests read the preferences, and the file seldom changes, so
// one stat() tells that they are still the same.
struct ParsedPrefs {
    QString path;
    Files::Signature stamp;
    Prefs::Dict prefs;
};
std::mutex parsed_mutex;
std::optional<ParsedPrefs> parsed_prefs;

// The preferences file that cannot be used and was logged as such: every
// request reads the preferences, and one line tells it. Cleared once the
// file reads again (or has gone).
std::mutex kept_mutex;
QString kept_logged;

// Logs why the file at the path is kept, once while it stays so.
void log_kept_once(const QString& path, const QString& line) {
    {
        const std::lock_guard<std::mutex> guard(kept_mutex);
        if (kept_logged == path) {
            return;
        }
        kept_logged = path;
    }
    log(line);
}

void forget_kept(const QString& path) {
    const std::lock_guard<std::mutex> guard(kept_mutex);
    if (kept_logged == path) {
        kept_logged.clear();
    }
}

std::optional<Prefs::Dict> read_prefs_file(const QString& path, FileState* state) {
    const Files::ReadResult file = Files::read_file(path, MAX_PREFS_FILE_SIZE);
    if (file.missing()) {
        forget_kept(path);
        *state = FileState::Missing;
        return std::nullopt;
    }
    if (!file.ok()) {
        *state = FileState::Kept;
        log_kept_once(path,
                      QStringLiteral("❌ Application.read_prefs(): Cannot read preferences file "
                                     "'%1': %2; it is left as it is, and the preferences are kept "
                                     "in memory")
                          .arg(path, QString::fromLocal8Bit(std::strerror(file.error_number))));
        return std::nullopt;
    }
    auto prefs = PropertyList::parse_dict(file.data);
    if (prefs) {
        forget_kept(path);
        *state = FileState::Read;
        return prefs;
    }
    const QString moved = Files::move_aside_corrupt(path);
    if (moved.isEmpty()) {
        *state = FileState::Kept;
        log_kept_once(path, QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences "
                                           "file '%1' and cannot move it aside; going on from "
                                           "the defaults")
                                .arg(path));
    } else {
        *state = FileState::MovedAside;
        log(QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences file '%1'; "
                           "moved it to '%2' and going on from the defaults")
                .arg(path, moved));
    }
    return std::nullopt;
}

// True when something stands at the path that is not to be replaced: a file
// that cannot be read, or cannot be parsed (reading moves such a file aside,
// so one still there could not be moved).
bool must_keep_prefs_file(const QString& path) {
    const Files::ReadResult file = Files::read_file(path, MAX_PREFS_FILE_SIZE);
    if (file.ok()) {
        return !PropertyList::parse_dict(file.data).has_value();
    }
    return !file.missing() && file.error_number != EISDIR;
}

QString xml_escaped(const QString& text) {
    return text.toHtmlEscaped().replace('\'', "&apos;");
}

} // namespace

QString get_app_name() {
    return Translation::text("Ombrix for Mac");
}

QString get_app_ver(bool dev_build_suffix) {
    // The version is the bundle's own, read once: an update replaces the
    // bundle and with it this file, as on macOS. Outside a bundle (a
    // development run, the tests) it is the version the build was made with.
    static const QString bundle_version = [] {
        const QString bundle = Platform::bundle_path();
        if (bundle.isEmpty()) {
            return QString();
        }
        const auto info =
            PropertyList::read_keys_file(bundle + QStringLiteral("/Contents/Info.plist"),
                                         {QStringLiteral("CFBundleShortVersionString")});
        const QVariant value =
            info ? info->value(QStringLiteral("CFBundleShortVersionString")) : QVariant();
        const QString text =
            value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
        // Anything but a version (a damaged file) leaves the build's.
        return !text.isEmpty() && text.front().isDigit() ? text : QString();
    }();
    QString version =
        bundle_version.isEmpty() ? QString::fromLatin1(BuildConfig::APP_VERSION) : bundle_version;
    if (dev_build_suffix && BuildConfig::DEV_BUILD) {
        version += QLatin1String(DEV_BUILD_SUFFIX);
    }
    return version;
}

QString get_os_ver() {
    return Platform::os_version();
}

QString get_os_arch() {
    static const QString arch = Platform::os_arch();
    return arch;
}

QString get_exe_path() {
    return Platform::executable_path();
}

bool is_frozen() {
    return !Platform::bundle_path().isEmpty();
}

QString get_app_bundle_path() {
    return Platform::bundle_path();
}

QString get_updater_app_folder_path() {
    const QString bundle = get_app_bundle_path();
    return bundle.isEmpty() ? QString() : bundle + QStringLiteral("/Contents/Helpers");
}

QString get_parent_exe_path() {
    const QString bundle = get_app_bundle_path();
    if (bundle.isEmpty()) {
        return {};
    }
    // Ombrix.app/Contents/Resources/Ombrix4Mac.app -> Ombrix.app/Contents/MacOS/Ombrix
    return parent_dir(bundle, 2) + QStringLiteral("/MacOS/Ombrix");
}

QString get_parent_app_bundle_path() {
    const QString bundle = get_app_bundle_path();
    return bundle.isEmpty() ? QString() : parent_dir(bundle, 3);
}

QString get_prefs_file_path() {
    return user_path(QStringLiteral("/Library/Preferences/Ombrix4Mac.plist"));
}

QString get_appdata_path() {
    return user_path(QStringLiteral("/Library/Application Support/Ombrix4Mac"));
}

QString get_menuicons_path() {
    return get_appdata_path() + QStringLiteral("/icons");
}

QString get_app_update_cache_path() {
    return user_path(QStringLiteral("/Library/Caches/Ombrix4Mac/updates"));
}

QString get_launch_agent_file_path() {
    // Launch agents never live inside a container.
    return QDir::homePath() + QStringLiteral("/Library/LaunchAgents/") +
           QString::fromUtf8(BuildConfig::FRONTEND_BUNDLE_ID) + QStringLiteral(".plist");
}

QString get_update_manifest_url() {
    if (const auto url = Platform::update_manifest_url_setting()) {
        return *url;
    }
    return QString::fromUtf8(BuildConfig::DEV_BUILD ? BuildConfig::DEV_UPDATE_MANIFEST_URL
                                                    : BuildConfig::UPDATE_MANIFEST_URL);
}

QString get_update_dist_url() {
    if (const auto url = Platform::update_dist_url_setting()) {
        return *url;
    }
    return QString::fromUtf8(BuildConfig::UPDATE_DIST_URL);
}

void init() {
    if constexpr (BuildConfig::SANDBOX) {
        log("Ombrix for Mac is running in sandbox mode.");
    }

    const QString prefs_path = get_prefs_file_path();
    Files::remove_write_leftovers(prefs_path);
    FileState state = FileState::Missing;
    std::optional<Prefs::Dict> stored = read_prefs_file(prefs_path, &state);
    if (stored) {
        Prefs::Dict& prefs = *stored;
        if (!Prefs::has_update_check_prefs(prefs)) {
            Prefs::set_update_check_prefs(prefs);
        }
        if (!Prefs::has_exp_appcat_prefs(prefs)) {
            Prefs::set_exp_appcat_prefs(prefs);
        }
        const QString current = get_app_ver(false);
        const QString stamped = Prefs::get(prefs, Prefs::VERSION);
        const bool older = !stamped.isEmpty() && Version::is_older(stamped, current);
        if (older) {
            updated_ver = true;
        }
        if (!prefs.contains(Prefs::VERSION.key()) || stamped.isEmpty() || older) {
            log(QStringLiteral(
                    "Application.init(): Setting current version of app in user prefs: ") +
                current);
            Prefs::set(prefs, Prefs::VERSION, current);
            write_prefs(prefs);
        }
    } else if (state != FileState::Kept) {
        log(QStringLiteral("Application.init(): Initializing app prefs file '%1'").arg(prefs_path));
        create_prefs_file(prefs_path);
    }

    const QString icons_path = get_menuicons_path();
    if (!Files::is_folder(icons_path)) {
        log(QStringLiteral("Application.init(): Creating app data folder '%1'").arg(icons_path));
        QDir().mkpath(icons_path);
    }
    const QString cache_path = get_app_update_cache_path();
    if (!Files::is_folder(cache_path)) {
        log(QStringLiteral("Application.init(): Creating app update cache folder '%1'")
                .arg(cache_path));
        QDir().mkpath(cache_path);
    }

    const QString exe_path = get_exe_path();
    log(QStringLiteral("Executable path: %1").arg(exe_path));
    read_only = detect_read_only_volume(exe_path);
}

bool is_updated_ver() {
    return updated_ver;
}

bool is_read_only() {
    return read_only;
}

bool detect_read_only_volume(const QString& exe_path) {
    const QString volumes = Platform::system_path(QStringLiteral("/Volumes/"));
    if (!exe_path.startsWith(volumes)) {
        return false;
    }
    const qsizetype end = exe_path.indexOf(QLatin1Char('/'), volumes.size());
    const QString volume = end < 0 ? exe_path : exe_path.left(end);
    const Platform::ToolResult result = Platform::run_tool(
        QStringLiteral("diskutil"), {QStringLiteral("info"), QStringLiteral("-plist"), volume});
    if (!result.ok()) {
        return false;
    }
    const auto info = PropertyList::parse_dict(result.out);
    if (!info) {
        return false;
    }
    const QVariant writable = info->value(QStringLiteral("WritableVolume"));
    return writable.typeId() == QMetaType::Bool && !writable.toBool();
}

void create_prefs_file(const QString& path) {
    Prefs::Dict prefs = Prefs::read_defaults();
    Prefs::set(prefs, Prefs::VERSION, get_app_ver(false));
    if (path == get_prefs_file_path()) {
        write_prefs(prefs);
        return;
    }
    QString error;
    if (!Files::write_atomically(path, PropertyList::to_xml(prefs), &error)) {
        log(QStringLiteral("❌ Application.create_prefs_file(): %1").arg(error));
    }
}

Prefs::Dict read_prefs() {
    Prefs::Dict prefs = Prefs::read_defaults();
    if (const auto kept = unsaved()) {
        for (auto it = kept->cbegin(); it != kept->cend(); ++it) {
            prefs.insert(it.key(), it.value());
        }
        return prefs;
    }
    const QString path = get_prefs_file_path();
    // Taken before reading: a change in between gives another stamp at the
    // next look, which reads the file again.
    const std::optional<Files::Signature> stamp = Files::Signature::of(path);
    if (stamp) {
        const std::lock_guard<std::mutex> guard(parsed_mutex);
        if (parsed_prefs && parsed_prefs->path == path && parsed_prefs->stamp == *stamp) {
            return parsed_prefs->prefs;
        }
    }
    FileState state = FileState::Missing;
    const auto stored = read_prefs_file(path, &state);
    if (!stored) {
        // Start over from the defaults; a broken file has been moved aside.
        if (state == FileState::MovedAside) {
            create_prefs_file(path);
        }
        // A file stands there: Ombrix has started here before, and this is
        // not the first run (no welcome window, no full rebuild), even though
        // what the file says cannot be known.
        if (state == FileState::Kept) {
            Prefs::set(prefs, Prefs::FIRST_RUN, false);
        }
        Prefs::set(prefs, Prefs::VERSION, get_app_ver(false));
        return prefs;
    }
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        prefs.insert(it.key(), it.value());
    }
    if (stamp && stamp->settled()) {
        const std::lock_guard<std::mutex> guard(parsed_mutex);
        parsed_prefs = ParsedPrefs{path, *stamp, prefs};
    }
    return prefs;
}

bool write_prefs(const Prefs::Dict& prefs) {
    const QString path = get_prefs_file_path();
    QString error;
    if (must_keep_prefs_file(path)) {
        set_unsaved(prefs);
        SaveFailures::report(
            path, QStringLiteral("the file there cannot be read, so it is left as it is"));
        return false;
    }
    if (Files::write_atomically(path, PropertyList::to_xml(prefs), &error)) {
        set_unsaved(std::nullopt);
        SaveFailures::saved(path);
        return true;
    }
    set_unsaved(prefs);
    // Tried again later with what is kept then (the disk may have room).
    SaveFailures::report(path, error, [] {
        if (const auto kept = unsaved()) {
            write_prefs(*kept);
        }
    });
    return false;
}

QString render_launch_agent(const QString& template_text, const QString& exe_dir) {
    // The template is XML: the folder is escaped so that a name with "&" or
    // "<" in it still gives a valid property list.
    QString agent = template_text;
    return agent.replace(QStringLiteral("${exedirpath}"), xml_escaped(exe_dir));
}

void write_launch_agent_file() {
    const QString template_path = Paths::defaults(QStringLiteral("launcha.plist"));
    bool ok = false;
    const QString content = QString::fromUtf8(Files::read_all(template_path, &ok));
    if (!ok) {
        throw OmbrixError(QStringLiteral("Application.write_launch_agent_file(): Cannot read '%1'")
                              .arg(template_path));
    }
    const QString parent_exe = get_parent_exe_path();
    const QString exe_dir = parent_exe.isEmpty()
                                ? QString::fromUtf8(BuildConfig::BUILD_FRONTEND_MACOS_DIR)
                                : QFileInfo(parent_exe).absolutePath();
    QString error;
    if (!Files::write_atomically(get_launch_agent_file_path(),
                                 render_launch_agent(content, exe_dir).toUtf8(), &error)) {
        throw OmbrixError(QStringLiteral("Application.write_launch_agent_file(): ") + error);
    }
    // Where no launch agent starts anything, the desktop's autostart entry does.
    const QString frontend =
        parent_exe.isEmpty() ? exe_dir + QStringLiteral("/Ombrix") : parent_exe;
    if (!Platform::write_login_item(frontend, &error)) {
        throw OmbrixError(QStringLiteral("Application.write_launch_agent_file(): ") + error);
    }
}

void delete_launch_agent_file() {
    const QString path = get_launch_agent_file_path();
    QFile file(path);
    if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        throw OmbrixError(
            QStringLiteral("Application.delete_launch_agent_file(): Cannot remove '%1': %2")
                .arg(path, file.errorString()));
    }
    QString error;
    if (!Platform::remove_login_item(&error)) {
        throw OmbrixError(QStringLiteral("Application.delete_launch_agent_file(): ") + error);
    }
}

bool launch_agent_file_exists() {
    return Files::is_regular_file(get_launch_agent_file_path());
}

void cleanup_app_update_cache() {
    log("Application.cleanup_app_update_cache(): Deleting updater helper app from cache folder");
    const QDir cache(get_app_update_cache_path());
    QDir(cache.filePath(QStringLiteral("Ombrix Updater.app"))).removeRecursively();
    QFile::remove(cache.filePath(QStringLiteral("appupdate.sh")));
    const QStringList images =
        cache.entryList({QStringLiteral("*.dmg")}, QDir::Files | QDir::Hidden);
    bool failed = images.isEmpty();
    for (const QString& image : images) {
        failed = !QFile::remove(cache.filePath(image)) || failed;
    }
    if (failed) {
        log(QStringLiteral("Application.cleanup_app_update_cache(): Failed to delete DMG "
                           "installer; rm command return code %1")
                .arg(1));
    }
}

namespace {

// Copies a folder with its contents, links kept as links, replacing what is there.
bool copy_folder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) {
        return false;
    }
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target)) {
                return false;
            }
        } else if (entry.isDir()) {
            if (!copy_folder(entry.filePath(), target)) {
                return false;
            }
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

} // namespace

void launch_updater_helper_app(const QString& version, const QString& mount_point,
                               const QString& apps_folder) {
    const QString cache = get_app_update_cache_path();
    const QString helper = cache + QStringLiteral("/Ombrix Updater.app");
    const QString script = cache + QStringLiteral("/appupdate.sh");
    if (!copy_folder(get_updater_app_folder_path() + QStringLiteral("/OmbrixUpdater.app"),
                     helper)) {
        log("Application.launch_updater_helper_app(): ❌️ Cannot copy the updater helper app");
    }
    QFile::remove(script);
    QFile::copy(Paths::scripts(QStringLiteral("appupdate.sh")), script); // keeps its permissions
    log(QStringLiteral("Application.launch_updater_helper_app(): Copied updater helper app to: %1")
            .arg(helper));
    log(QStringLiteral("Launching updater helper app via shell script: %1").arg(script));
    log(QStringLiteral("Script arguments (must be quoted):\n- Update version: \"%1\"\n- DMG mount "
                       "point: \"%2\"\n- Apps folder (install) path: \"%3\"")
            .arg(version, mount_point, apps_folder));
    const auto quoted = [](const QString& text) {
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    if (QProcess::startDetached(script,
                                {quoted(version), quoted(mount_point), quoted(apps_folder)})) {
        quit();
    }
    log("Application.launch_updater_helper_app(): ❌️ Failed to launch shell script!");
}

namespace {
std::function<void()> before_quit;
} // namespace

void set_before_quit(std::function<void()> step) {
    before_quit = std::move(step);
}

void quit() {
    if (before_quit) {
        before_quit();
    }
    // Every file is now written whole: leave without running destructors
    // under live threads.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

void reset() {
    updated_ver = false;
    read_only = false;
    set_unsaved(std::nullopt);
    {
        const std::lock_guard<std::mutex> guard(kept_mutex);
        kept_logged.clear();
    }
    SaveFailures::reset();
}

} // namespace Application
