/*
 * Fills the update cache for an installation and empties it after one. The hand-off puts the
 * helper bundle there first, then the script, and only then runs the script from that place with
 * its three arguments. The two functions share no state but the file names in the cache, so a name
 * changed in one must be changed in the other as well.
 */
#include "update/Handoff.h"

#include "core/Application.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Handoff {

void clean_cache() {
    Application::log(
        "Application.cleanup_app_update_cache(): Deleting updater helper app from cache folder");
    const QDir cache(Paths::update_cache());
    QDir(cache.filePath(QStringLiteral("Ombrix Updater.app"))).removeRecursively();
    QFile::remove(cache.filePath(QStringLiteral("appupdate.sh")));
    const QStringList images =
        cache.entryList({QStringLiteral("*.dmg")}, QDir::Files | QDir::Hidden);
    // An empty list counts as a failure too, so a cache without an image also logs the message.
    bool failed = images.isEmpty();
    for (const QString& image : images) {
        // The removal stands left of || so that it runs for each image: with two images and the
        // first one stuck, the second is still deleted and the flag stays true.
        failed = !QFile::remove(cache.filePath(image)) || failed;
    }
    if (failed) {
        Application::log(
            QStringLiteral("Application.cleanup_app_update_cache(): Failed to delete DMG "
                           "installer; rm command return code %1")
                .arg(1));
    }
}

namespace {

// Copies a folder with its contents, links kept as links, replacing what is there.
bool copy_folder(const QString& from, const QString& to) {
    // QFile::copy and QFile::link refuse an existing target, so leftovers have to go first.
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) {
        return false;
    }
    const QDir source(from);
    // System makes the listing include links whose target is missing; Hidden adds the dot files.
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Tested before isDir(), which follows links: a link to a folder would otherwise be copied
        // as a folder, and one pointing to its own parent would recurse without end.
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

void start(const QString& version, const QString& mount_point, const QString& apps_folder) {
    const QString cache = Paths::update_cache();
    const QString helper = cache + QStringLiteral("/Ombrix Updater.app");
    const QString script = cache + QStringLiteral("/appupdate.sh");
    if (!copy_folder(Paths::updater_folder() + QStringLiteral("/OmbrixUpdater.app"), helper)) {
        Application::log(
            "Application.launch_updater_helper_app(): ❌️ Cannot copy the updater helper app");
    }
    // QFile::copy does not overwrite, so an old script would stay and be run in place of the new
    // one.
    QFile::remove(script);
    QFile::copy(Paths::scripts(QStringLiteral("appupdate.sh")), script); // keeps its permissions
    Application::log(
        QStringLiteral("Application.launch_updater_helper_app(): Copied updater helper app to: %1")
            .arg(helper));
    Application::log(
        QStringLiteral("Launching updater helper app via shell script: %1").arg(script));
    Application::log(
        QStringLiteral("Script arguments (must be quoted):\n- Update version: \"%1\"\n- DMG mount "
                       "point: \"%2\"\n- Apps folder (install) path: \"%3\"")
            .arg(version, mount_point, apps_folder));
    // The arguments pass through no shell, so the quotes reach the script as part of each text:
    // 2.1 arrives as five characters.
    const auto quoted = [](const QString& text) {
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    if (QProcess::startDetached(script,
                                {quoted(version), quoted(mount_point), quoted(apps_folder)})) {
        Application::quit();
    }
    Application::log(
        "Application.launch_updater_helper_app(): ❌️ Failed to launch shell script!");
}

} // namespace Handoff
