#include "core/Application.h"

#include "BuildConfig.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Translation.h"
#include "core/Version.h"
#include "platform/OsInfo.h"
#include "platform/Paths.h"
#include "platform/Tools.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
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

// The preferences file as it stands, without defaults filled in. nullopt when
// it exists but cannot be parsed; it is then moved aside, and *moved_aside
// tells whether that worked (a file that could not be moved must not be
// overwritten).
std::optional<Prefs::Dict> read_prefs_file(const QString& path, bool* moved_aside) {
    bool readable = false;
    const QByteArray content = Files::read_all(path, &readable);
    if (!readable) {
        // Missing (or not a file at all): nothing to move aside.
        *moved_aside = false;
        return std::nullopt;
    }
    auto prefs = PropertyList::parse_dict(content);
    if (prefs) {
        return prefs;
    }
    const QString moved = Files::move_aside_corrupt(path);
    *moved_aside = !moved.isEmpty();
    if (moved.isEmpty()) {
        log(QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences file '%1' "
                           "and cannot move it aside; going on from the defaults")
                .arg(path));
    } else {
        log(QStringLiteral("❌ Application.read_prefs(): Cannot parse preferences file '%1'; "
                           "moved it to '%2' and going on from the defaults")
                .arg(path, moved));
    }
    return std::nullopt;
}

QString xml_escaped(const QString& text) {
    return text.toHtmlEscaped().replace('\'', "&apos;");
}

} // namespace

QString get_app_name() {
    return Translation::text("Ombrix for Mac");
}

QString get_app_ver(bool dev_build_suffix) {
    QString version = QString::fromLatin1(BuildConfig::APP_VERSION);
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
    return QString::fromUtf8(BuildConfig::DEV_BUILD ? BuildConfig::DEV_UPDATE_MANIFEST_URL
                                                    : BuildConfig::UPDATE_MANIFEST_URL);
}

QString get_update_dist_url() {
    return QString::fromUtf8(BuildConfig::UPDATE_DIST_URL);
}

void init() {
    if constexpr (BuildConfig::SANDBOX) {
        log("Ombrix for Mac is running in sandbox mode.");
    }

    const QString prefs_path = get_prefs_file_path();
    std::optional<Prefs::Dict> stored;
    bool may_create = true;
    if (Files::is_regular_file(prefs_path)) {
        stored = read_prefs_file(prefs_path, &may_create);
    }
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
    } else if (may_create) {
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
    const QByteArray xml = PropertyList::to_xml(prefs);
    Files::write_atomically(path, xml, QStringLiteral("Application.create_prefs_file"));
}

Prefs::Dict read_prefs() {
    Prefs::Dict prefs = Prefs::read_defaults();
    const QString path = get_prefs_file_path();
    bool moved_aside = false;
    const auto stored = read_prefs_file(path, &moved_aside);
    if (!stored) {
        // Start over from the defaults; a broken file has been moved aside.
        if (moved_aside) {
            create_prefs_file(path);
        }
        Prefs::set(prefs, Prefs::VERSION, get_app_ver(false));
        return prefs;
    }
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        prefs.insert(it.key(), it.value());
    }
    return prefs;
}

void write_prefs(const Prefs::Dict& prefs) {
    Files::write_atomically(get_prefs_file_path(), PropertyList::to_xml(prefs),
                            QStringLiteral("Application.write_prefs"));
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
    Files::write_atomically(get_launch_agent_file_path(),
                            render_launch_agent(content, exe_dir).toUtf8(),
                            QStringLiteral("Application.write_launch_agent_file"));
}

void delete_launch_agent_file() {
    const QString path = get_launch_agent_file_path();
    QFile file(path);
    if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        throw OmbrixError(
            QStringLiteral("Application.delete_launch_agent_file(): Cannot remove '%1': %2")
                .arg(path, file.errorString()));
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

void quit() {
    // Every file the back end owns is written whole and at once, so nothing is
    // pending: leave without running destructors under live threads.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

void reset() {
    updated_ver = false;
    read_only = false;
}

} // namespace Application
