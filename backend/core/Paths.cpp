/*
 * Works out where the program's files lie; it makes no folders and does not check that the files
 * exist. Resources come from the running app's bundle, or from the development bundle outside one.
 * User files lie under the home folder, or in the app's container in a sandbox build. The
 * frontend's places are found by walking up from the backend's bundle, which is nested inside the
 * frontend's.
 */
#include "core/Paths.h"

#include "BuildConfig.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString resource_folder() {
    if (Paths::in_bundle()) {
        return Paths::app_bundle() + QStringLiteral("/Contents/Resources");
    }
    // Outside a bundle (a test, a benchmark): the build tree's bundle.
    const QString development = Platform::development_bundle();
    return development.isEmpty()
               ? QString()
               : development +
                     QStringLiteral("/Contents/Resources/Ombrix4Mac.app/Contents/Resources");
}

// An empty filename gives the folder itself, without a slash at the end, which is how catalogues()
// gets its folder.
QString join(const QString& folder, const QString& filename) {
    return filename.isEmpty() ? folder : folder + QLatin1Char('/') + filename;
}

// The relative path must begin with a slash, as it is appended directly to the home or container
// folder.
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

} // namespace

QString Paths::base(const QString& filename) {
    return join(resource_folder(), filename);
}

QString Paths::image(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/img"), filename);
}

QString Paths::defaults(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/defaults"), filename);
}

QString Paths::locales(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/locales"), filename);
}

Translation::Catalogues Paths::catalogues() {
    return {locales(), QStringLiteral("messages")};
}

QString Paths::scripts(const QString& filename) {
    return join(resource_folder() + QStringLiteral("/scripts"), filename);
}

bool Paths::in_bundle() {
    return !Platform::bundle_path().isEmpty();
}

QString Paths::executable() {
    return Platform::executable_path();
}

QString Paths::app_bundle() {
    return Platform::bundle_path();
}

QString Paths::frontend_executable() {
    const QString bundle = app_bundle();
    if (bundle.isEmpty()) {
        return {};
    }
    // Ombrix.app/Contents/Resources/Ombrix4Mac.app -> Ombrix.app/Contents/MacOS/Ombrix
    return parent_dir(bundle, 2) + QStringLiteral("/MacOS/Ombrix");
}

QString Paths::frontend_bundle() {
    const QString bundle = app_bundle();
    // One level more than for the executable: past Resources and Contents to Ombrix.app itself.
    // Moving the inner bundle would change both counts.
    return bundle.isEmpty() ? QString() : parent_dir(bundle, 3);
}

QString Paths::updater_folder() {
    const QString bundle = app_bundle();
    // Empty outside a bundle, unlike the resource folders, which fall back to the development
    // bundle.
    return bundle.isEmpty() ? QString() : bundle + QStringLiteral("/Contents/Helpers");
}

QString Paths::prefs_file() {
    return user_path(QStringLiteral("/Library/Preferences/Ombrix4Mac.plist"));
}

// Parent of the icon folder. The update cache is kept apart from it, under Caches.
QString Paths::appdata() {
    return user_path(QStringLiteral("/Library/Application Support/Ombrix4Mac"));
}

QString Paths::menu_icons() {
    return appdata() + QStringLiteral("/icons");
}

QString Paths::update_cache() {
    return user_path(QStringLiteral("/Library/Caches/Ombrix4Mac/updates"));
}

QString Paths::launch_agent_file() {
    // Launch agents never live inside a container.
    return QDir::homePath() + QStringLiteral("/Library/LaunchAgents/") +
           QString::fromUtf8(BuildConfig::FRONTEND_BUNDLE_ID) + QStringLiteral(".plist");
}
