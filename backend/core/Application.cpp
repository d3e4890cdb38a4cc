/*
 * Gives the app's name, version, system facts and update addresses, and handles its start-up and
 * exit. init() prepares the preferences, makes the icon and update cache folders where they are
 * absent, then checks whether the app runs from a read-only volume. The outcomes sit in two plain
 * flags, false until init() sets them and not guarded by a lock, so init() must finish before
 * other threads read them. quit() runs the step given to set_before_quit() and ends the process at
 * once.
 */
#include "core/Application.h"

#include "BuildConfig.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "platform/Endpoints.h"
#include "platform/OsInfo.h"
#include "platform/Paths.h"
#include "platform/Tools.h"
#include "plist/PropertyList.h"
#include "translation/Translation.h"

#include <QDir>
#include <cstdio>
#include <unistd.h>

namespace Application {

namespace {

constexpr const char* DEV_BUILD_SUFFIX = "+";

// Module state: both flags are set once by init().
bool updated_ver = false;
bool read_only = false;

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
        // A missing key or unreadable file leaves an invalid QVariant here, whose type is not a
        // string, so it ends in the build's version just as a damaged value does.
        const QString text =
            value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
        // Anything but a version (a damaged file) leaves the build's.
        return !text.isEmpty() && text.front().isDigit() ? text : QString();
    }();
    QString version =
        bundle_version.isEmpty() ? QString::fromLatin1(BuildConfig::APP_VERSION) : bundle_version;
    // The suffix goes on a copy, so the cached bundle version stays bare: in a development build
    // "1.4" is returned as "1.4+" only to callers that ask for it.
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

QString get_update_manifest_url() {
    // A setting that is present wins over both built-in addresses, in development builds too.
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

    updated_ver = PrefsFile::prepare();

    const QString icons_path = Paths::menu_icons();
    if (!Files::is_folder(icons_path)) {
        log(QStringLiteral("Application.init(): Creating app data folder '%1'").arg(icons_path));
        QDir().mkpath(icons_path);
    }
    const QString cache_path = Paths::update_cache();
    if (!Files::is_folder(cache_path)) {
        log(QStringLiteral("Application.init(): Creating app update cache folder '%1'")
                .arg(cache_path));
        QDir().mkpath(cache_path);
    }

    const QString exe_path = Paths::executable();
    log(QStringLiteral("Executable path: %1").arg(exe_path));
    read_only = detect_read_only_volume(exe_path);
}

bool is_updated_ver() {
    return updated_ver;
}

bool is_read_only() {
    return read_only;
}

// Answers true only on clear evidence. A path outside the volumes folder, a failed tool run or an
// unreadable reply all count as writable. It waits for an outside tool, so it is not for frequent
// calls.
bool detect_read_only_volume(const QString& exe_path) {
    const QString volumes = Platform::system_path(QStringLiteral("/Volumes/"));
    if (!exe_path.startsWith(volumes)) {
        return false;
    }
    // The search starts after the prefix, so "/Volumes/Disk/A.app/x" gives "/Volumes/Disk".
    // Without a further slash the whole path is the volume.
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

namespace {
std::function<void()> before_quit;
} // namespace

void set_before_quit(std::function<void()> step) {
    before_quit = std::move(step);
}

// Does not return. The step runs first because nothing else gets a chance to save: _exit() skips
// exit handlers and does not flush stdio, hence the two explicit flushes.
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

// Puts the flags back to their values before init(). The step kept for quit() and the bundle
// version already read stay as they are.
void reset() {
    updated_ver = false;
    read_only = false;
    PrefsFile::reset();
    SaveFailures::reset();
}

} // namespace Application
