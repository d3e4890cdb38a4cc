// App icons: made once from the bundle with sips (or from the asset catalogue
// with iconutil and sips) and kept as two PNG files in the icons folder.

#include "programs/Icons.h"

#include "Bundles.h"
#include "DesktopSource.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "platform/DesktopEntries.h"
#include "platform/IconImages.h"
#include "platform/Paths.h"
#include "platform/Threads.h"
#include "platform/Tools.h"
#include "programs/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <dirent.h>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace Programs {

namespace {

// Turns an app's bundle into its pair of PNG icons and tells the menu when to ask again.
// make_icon() does the work for one app: it reuses a PNG that exists, otherwise converts the
// bundle's ".icns" file or extracts one from the asset catalogue, and records a failure in a
// marker file. get_app_icon() runs it on the calling thread, while icon_for_menu() queues it on
// the shared IconPool and returns the future paths at once. A finished job raises the generation
// counter and sets the pool's flag, and either one tells the menu side that a new look is
// worthwhile.
QString bare_name(const QString& app_file_name) {
    return app_file_name.endsWith(QLatin1String(".app")) ? app_file_name.chopped(4) : app_file_name;
}

// Both PNG files from an ".icns" file; the reason in *error when it fails.
bool convert_icon(const QString& icon_file, const AppIcon& target, QString* error) {
    // The 2x path goes first here, although AppIcon declares std_path first; swapping the two
    // would put each size into the other's file.
    return Platform::make_icon_pngs(icon_file, target.path_2x, target.std_path, error);
}

// Both sizes name the same file. make_icon() and the pool compare a result with this value to
// learn that no icon could be made, so each failure path has to return exactly this pair.
AppIcon default_icon() {
    return {get_default_icon_path(), get_default_icon_path()};
}

// The bundle's ".icns" files, in name order; nullopt when the folder cannot be listed.
std::optional<QStringList> list_icns_files(const QString& resources) {
    // The name filter ignores case, and hidden files are listed as well. An existing folder
    // without icon files gives an empty list, which callers tell apart from nullopt.
    const QDir dir(resources);
    if (!dir.exists() || !dir.isReadable()) {
        return std::nullopt;
    }
    return dir.entryList({QStringLiteral("*.icns")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Each step needs the one before it: the property list gives the icon name, iconutil turns that
// name and the catalogue into an ".icns" file, and convert_icon() makes the PNG files from it. The
// first step that fails logs its reason and ends with the default icon.
AppIcon from_asset_catalogue(const QString& appkey, const QString& bundle,
                             const QString& app_file_name, const AppIcon& target) {
    Application::log(QStringLiteral("Programs.get_app_icon(): Could not find PNG icon file for %1\n"
                                    "Extracting from Assets.car")
                         .arg(app_file_name));
    const QString plist_path = bundle + QStringLiteral("/Contents/Info.plist");
    const auto info = internal::read_info_plist(bundle);
    if (!info) {
        Application::log(
            QStringLiteral("❌ Programs.get_app_icon(): Failed to load Info.plist located at "
                           "'%1' - fallback to default app icon.")
                .arg(plist_path));
        return default_icon();
    }
    // Handed to the extraction tool as a name within the catalogue.
    const QString icon_name =
        internal::plain_file_name(info->value(QStringLiteral("CFBundleIconName")));
    if (icon_name.isEmpty()) {
        Application::log(
            QStringLiteral("❌ Programs.get_app_icon(): 'CFBundleIconName' not found in "
                           "Info.plist - fallback to default app icon."));
        return default_icon();
    }
    const QString car = bundle + QStringLiteral("/Contents/Resources/Assets.car");
    if (!Files::is_regular_file(car)) {
        // Nothing to extract from (and a pipe or a device would keep the tool
        // waiting).
        Application::log(QStringLiteral("❌ Programs.get_app_icon(): No assets file at '%1' - "
                                        "fallback to default app icon.")
                             .arg(car));
        return default_icon();
    }
    Application::log(
        QStringLiteral("Programs.get_app_icon(): Extracting app icon from assets file at "
                       "'%1', icon name: '%2'")
            .arg(car, icon_name));
    // The intermediate file is named after the app key, so jobs for different apps running at the
    // same time do not write over each other's file.
    const QString icns = Paths::menu_icons() + QLatin1Char('/') + appkey + QStringLiteral(".icns");
    const Platform::ToolResult extracted = Platform::run_tool(
        QStringLiteral("iconutil"),
        {QStringLiteral("-c"), QStringLiteral("icns"), car, icon_name, QStringLiteral("-o"), icns});
    if (!extracted.ok()) {
        // A tool that did not start has no exit code of its own; 127 is what a shell reports for a
        // command it cannot find.
        Application::log(
            QStringLiteral(
                "⚠️ Programs.get_app_icon(): 'iconutil' command error, return code %1")
                .arg(extracted.started ? extracted.exit_code : 127));
        return default_icon();
    }
    const QString name = bare_name(app_file_name);
    Application::log(
        QStringLiteral("Programs.get_app_icon(): Successfully extracted .icns file for %1 "
                       "from asset file!  Converting to PNG image...")
            .arg(name));
    QString error;
    if (!convert_icon(icns, target, &error)) {
        Application::log(QStringLiteral("❌️ Programs.get_app_icon(): %1").arg(error));
        return default_icon();
    }
    Application::log(
        QStringLiteral(
            "✅ Programs.get_app_icon(): Successfully generated PNG image for %1 app icon!")
            .arg(name));
    return target;
}

// What tells that a bundle changed: the times of its Info.plist, its
// resources folder, and the icon files in it.
QByteArray bundle_stamp(const QString& bundle) {
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    QStringList files{bundle + QStringLiteral("/Contents/Info.plist"), resources,
                      resources + QStringLiteral("/Assets.car")};
    // A folder that cannot be listed adds no icon files here, but its own time and the two fixed
    // files are still part of the stamp.
    for (const QString& icns : list_icns_files(resources).value_or(QStringList())) {
        files.append(resources + QLatin1Char('/') + icns);
    }
    QByteArray stamp;
    for (const QString& file : files) {
        // A missing file counts as 0, so its later appearance changes the stamp. Nine fixed
        // decimals are needed because the default number format keeps six digits and would show
        // times far apart as the same text. A time of 1700000000.5 becomes
        // "1700000000.500000000;".
        stamp += QByteArray::number(Platform::modification_time(file).value_or(0), 'f', 9) + ';';
    }
    return stamp;
}

// A desktop app's icon: the theme's files for each size.
struct ThemeFiles {
    QString large; // for 128 pixels
    QString small; // for 64
};

ThemeFiles theme_files(const internal::IconJob& job) {
    if (job.theme_icon.isEmpty()) {
        return {};
    }
    return {Platform::find_theme_icon(job.theme_icon, 128, job.theme),
            Platform::find_theme_icon(job.theme_icon, 64, job.theme)};
}

// What tells that a desktop app's icon may come out otherwise: its name and
// the files found for it, with their times.
QByteArray theme_stamp(const internal::IconJob& job, const ThemeFiles& files) {
    QByteArray stamp = job.theme_icon.toUtf8() + ';' + job.theme.toUtf8() + ';';
    for (const QString& file : {files.large, files.small}) {
        stamp += file.toUtf8() + ';' +
                 QByteArray::number(Platform::modification_time(file).value_or(0), 'f', 9) + ';';
    }
    return stamp;
}

QByteArray job_stamp(const internal::IconJob& job) {
    return job.desktop ? theme_stamp(job, theme_files(job)) : bundle_stamp(job.bundle);
}

AppIcon make_theme_icon(const internal::IconJob& job, const ThemeFiles& files,
                        const AppIcon& target) {
    if (files.large.isEmpty() && files.small.isEmpty()) {
        Application::log(
            QStringLiteral(
                "⚠️ Programs.get_app_icon(): No icon '%1' in the theme '%2' for '%3' - "
                "fallback to default app icon.")
                .arg(job.theme_icon, job.theme, job.bundle));
        return default_icon();
    }
    const QString& large = files.large.isEmpty() ? files.small : files.large;
    const QString& small = files.small.isEmpty() ? files.large : files.small;
    QString error;
    if (!Platform::make_icon_pngs_from_files(large, small, target.path_2x, target.std_path,
                                             &error)) {
        Application::log(QStringLiteral("❌️ Programs.get_app_icon(): %1").arg(error));
        return default_icon();
    }
    return target;
}

// The icon files made from the bundle, or the default icon.
AppIcon make_app_icon(const QString& appkey, const QString& bundle, const QString& app_file_name,
                      const AppIcon& target, bool asset_icon) {
    // Apps listed in use_asset_icons skip the ".icns" search, even when their bundle has such
    // files.
    if (asset_icon) {
        return from_asset_catalogue(appkey, bundle, app_file_name, target);
    }

    Application::log(
        QStringLiteral("Programs.get_app_icon(): Extracting from app bundle located at '%1'")
            .arg(bundle));
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    auto icns_files = list_icns_files(resources);
    if (icns_files) {
        // A link that leads out of the bundle is not the app's icon.
        icns_files->removeIf([&bundle](const QString& name) {
            return internal::file_inside_bundle(bundle, QStringLiteral("Contents/Resources"), name)
                .isEmpty();
        });
    }
    if (!icns_files || icns_files->isEmpty()) {
        // The logged codes separate the two cases: 1 for a folder without a usable icon file, 2
        // for a folder that could not be listed. Both go on to the asset catalogue.
        Application::log(
            QStringLiteral("⚠️ Programs.get_app_icon(): 'ls' command error, return code %1")
                .arg(icns_files ? 1 : 2));
        return from_asset_catalogue(appkey, bundle, app_file_name, target);
    }

    QString icon_file = resources + QLatin1Char('/') + icns_files->first();
    // A single file needs no choice, so the property list is read only when there are several.
    // With "A.icns" and "B.icns" present and CFBundleIconFile set to "B", the name becomes
    // "B.icns" and replaces the first choice "A.icns".
    if (icns_files->size() > 1) {
        const auto info = internal::read_info_plist(bundle);
        QString named =
            info ? internal::plain_file_name(info->value(QStringLiteral("CFBundleIconFile")))
                 : QString();
        if (!named.isEmpty()) {
            if (!named.endsWith(QLatin1String(".icns"))) {
                named += QStringLiteral(".icns");
            }
            // A name that points at no file (or, through a link, at a file
            // outside the bundle) falls back to the first one listed rather
            // than to the default icon: the app does have an icon.
            const QString inside =
                internal::file_inside_bundle(bundle, QStringLiteral("Contents/Resources"), named);
            if (!inside.isEmpty() && QFileInfo(inside).isFile()) {
                icon_file = inside;
                Application::log(
                    QStringLiteral(
                        "✅ Programs.get_app_icon(): Found icon file (*.icns) for %1, path: '%2'")
                        .arg(bare_name(app_file_name), icon_file));
            }
        }
    }
    Application::log(
        QStringLiteral(
            "Programs.get_app_icon(): Found icon file at '%1'\nExtracting from app bundle")
            .arg(icon_file));
    QString error;
    // A conversion that fails ends here with the default icon; the asset catalogue is not tried
    // after an ".icns" file was found.
    if (!convert_icon(icon_file, target, &error)) {
        Application::log(QStringLiteral("❌️ Programs.get_app_icon(): %1").arg(error));
        return default_icon();
    }
    Application::log(
        QStringLiteral("✅ Programs.get_app_icon(): Successfully extracted icon file for %1!")
            .arg(bare_name(app_file_name)));
    return target;
}

} // namespace

QString get_default_icon_path() {
    return Paths::image(QStringLiteral("macwnd.png"));
}

namespace internal {

IconJob icon_job(const QString& appkey) {
    const AppData& record = app_record();
    const AppEntry* entry = record.appinfo.find(appkey);
    if (!entry) {
        throw OmbrixError(
            QStringLiteral("Programs.get_app_icon(): App not found for key '%1'").arg(appkey));
    }
    return job_for(appkey, entry->path, record.use_asset_icons.contains(appkey));
}

IconJob job_for(const QString& appkey, const QString& path, bool asset_icon) {
    IconJob job;
    job.appkey = appkey;
    job.bundle = path;
    job.asset_icon = asset_icon;
    if (Platform::apps_from_desktop_entries()) {
        job.desktop = true;
        job.asset_icon = false;
        if (const DesktopApp* app = desktop_source().find(path)) {
            job.theme_icon = app->icon;
        }
        job.theme = Platform::desktop_icon_theme();
    }
    return job;
}

// icon_for_menu() builds the same two names by itself, so a change to the naming has to be made in
// both places.
AppIcon icon_target(const QString& appkey) {
    const QString icons = Paths::menu_icons();
    return {icons + QLatin1Char('/') + appkey + QStringLiteral(".png"),
            icons + QLatin1Char('/') + appkey + QStringLiteral("@2x.png")};
}

// The marker lies beside the PNG files and holds the bundle's stamp from the failed attempt. It
// counts only while that stamp still equals the bundle's present one.
QString failure_marker(const QString& appkey) {
    return Paths::menu_icons() + QLatin1Char('/') + appkey + QStringLiteral(".noicon");
}

namespace {

// Atomic because pool threads raise it while icons_generation() reads it from other threads
// without a lock.
std::atomic<quint64> generation{1};

// The apps whose icons may have changed, with the generation each change
// moved to; a change of any app's icon (or one dropped for room) makes what
// came before it unknown.
std::mutex changes_mutex;
std::deque<std::pair<quint64, QString>> changes;
quint64 known_since = 1; // changes after this generation are all in the list
constexpr size_t MAX_CHANGES = 4096;

} // namespace

void icons_may_have_changed() {
    const std::lock_guard guard(changes_mutex);
    known_since = ++generation;
    changes.clear();
}

void icon_may_have_changed(const QString& appkey) {
    const std::lock_guard guard(changes_mutex);
    changes.emplace_back(++generation, appkey);
    if (changes.size() > MAX_CHANGES) {
        known_since = changes.front().first;
        changes.pop_front();
    }
}

AppIcon make_icon(const IconJob& job, bool reload) {
    // Whatever happens below, the menu asks for this icon again.
    const auto told = qScopeGuard([&job] { icon_may_have_changed(job.appkey); });
    const QString app_file_name = QFileInfo(job.bundle).fileName();
    const AppIcon target = icon_target(job.appkey);
    const bool have_std = QFileInfo::exists(target.std_path);
    if (have_std && !reload) {
        return target;
    }
    // A bundle that gave no icon is not asked again until it changes (a
    // full rebuild asks anew): the conversion would fail the same way at
    // every menu build.
    const QString marker = failure_marker(job.appkey);
    const ThemeFiles files = job.desktop ? theme_files(job) : ThemeFiles{};
    const QByteArray stamp = job.desktop ? theme_stamp(job, files) : bundle_stamp(job.bundle);

    if (!reload && Files::read_all(marker) == stamp) {
        return default_icon();
    }
    if (!have_std) {
        Application::log(
            QStringLiteral("Programs.get_app_icon(): Could not find PNG icon file for %1")
                .arg(app_file_name));
    }
    const AppIcon made =
        job.desktop ? make_theme_icon(job, files, target)
                    : make_app_icon(job.appkey, job.bundle, app_file_name, target, job.asset_icon);
    if (made == default_icon()) {
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(stamp);
        }
    } else {
        QFile::remove(marker);
    }
    return made;
}

} // namespace internal

// Does the whole conversion on the calling thread and returns when it is done; throws for an
// unknown key.
AppIcon get_app_icon(const QString& appkey, bool reload) {
    return internal::make_icon(internal::icon_job(appkey), reload);
}

namespace {

// Icons made in the background, one thread per core: the menu's documents
// never wait for them.
class IconPool {
public:
    IconPool() { pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount())); }
    // The jobs use the mutex and the sets, which are destroyed before pool_ because they are
    // declared after it. Waiting here keeps those members alive until the last job has ended.
    ~IconPool() { pool_.waitForDone(); }

    void queue(internal::IconJob job) {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            if (pending_.contains(job.appkey)) {
                return;
            }
            pending_.insert(job.appkey);
        }
        pool_.start([this, job = std::move(job)] {
            // Made behind the answers the menu waits for: it shows the
            // default icon meanwhile.
            Platform::lower_thread_priority();
            bool present = false;
            try {
                present = internal::make_icon(job, false) != default_icon();
            } catch (const std::exception& error) {
                Application::log(error);
            }
            const std::lock_guard<std::mutex> guard(mutex_);
            pending_.remove(job.appkey);
            if (present) {
                const std::lock_guard present_guard(present_mutex_);
                present_.insert(job.appkey);
            }
            made_ = true;
        });
    }
    // Icons known to be in the cache folder: a menu document names them
    // without asking the disk (the program never removes one; a rebuild
    // replaces them in place).
    // Asked by the documents for every app, from several threads at once.
    bool isPresent(const QString& appkey) {
        const std::shared_lock guard(present_mutex_);
        return present_.contains(appkey);
    }
    void markPresent(const QString& appkey) {
        const std::lock_guard guard(present_mutex_);
        present_.insert(appkey);
    }
    bool takeMade() {
        const std::lock_guard<std::mutex> guard(mutex_);
        const bool made = made_;
        made_ = false;
        return made;
    }
    // Lists the icons folder once on a thread of its own, begun before the
    // record is loaded: the icons there are known present, and once the
    // record's apps are given, those whose icons are missing are queued.
    // Until it is done, icon_for_menu() waits for it instead of asking the
    // disk app by app.
    void beginSurvey(const QString& folder) {
        awaitSurvey();
        jobs_ = std::promise<std::vector<internal::IconJob>>();
        jobs_given_ = false;
        surveying_ = true;
        survey_ =
            std::async(std::launch::async, [this, folder, given = jobs_.get_future()]() mutable {
                QSet<QString> listed;
                if (DIR* dir = opendir(QFile::encodeName(folder).constData())) {
                    while (const dirent* entry = readdir(dir)) {
                        const std::string_view name(entry->d_name);
                        if (name.size() > 4 && name.substr(name.size() - 4) == ".png" &&
                            (name.size() < 7 || name.substr(name.size() - 7) != "@2x.png")) {
                            listed.insert(QFile::decodeName(
                                QByteArray(name.data(), static_cast<qsizetype>(name.size() - 4))));
                        }
                    }
                    closedir(dir);
                }
                const std::vector<internal::IconJob> jobs = given.get();
                std::vector<const internal::IconJob*> missing;
                {
                    const std::lock_guard guard(present_mutex_);
                    for (const internal::IconJob& job : jobs) {
                        if (listed.contains(job.appkey)) {
                            present_.insert(job.appkey);
                        } else {
                            missing.push_back(&job);
                        }
                    }
                }
                for (const internal::IconJob* job : missing) {
                    if (Files::read_all(internal::failure_marker(job->appkey)) !=
                        bundle_stamp(job->bundle)) {
                        queue(*job);
                    }
                }
            });
    }
    void giveJobs(std::vector<internal::IconJob> jobs) {
        if (!survey_.valid() || jobs_given_) {
            beginSurvey(Paths::menu_icons());
        }
        jobs_given_ = true;
        jobs_.set_value(std::move(jobs));
    }
    // On the GUI thread; the other threads only see that none is under way.
    void awaitSurvey() {
        if (!surveying_) {
            return;
        }
        if (!jobs_given_) {
            jobs_given_ = true;
            jobs_.set_value({}); // the listing alone
        }
        survey_.get();
        surveying_ = false;
    }
    void wait() {
        awaitSurvey();
        pool_.waitForDone();
    }
    void stop() {
        awaitSurvey();
        pool_.clear();
        pool_.waitForDone();
        const std::lock_guard<std::mutex> guard(mutex_);
        pending_.clear();
        const std::lock_guard present_guard(present_mutex_);
        present_.clear();
    }

private:
    QThreadPool pool_;
    std::mutex mutex_;
    QSet<QString> pending_;
    std::shared_mutex present_mutex_;
    QSet<QString> present_;
    bool made_ = false;
    // The survey is begun, given its jobs and awaited on the GUI thread only.
    std::future<void> survey_;
    std::promise<std::vector<internal::IconJob>> jobs_;
    bool jobs_given_ = true;
    std::atomic<bool> surveying_ = false;
};

IconPool& icon_pool() {
    // Created on first use, and its destructor waits for running jobs at program exit.
    static IconPool pool;
    return pool;
}

} // namespace

AppIcon icon_for_menu(const QString& appkey) {
    return icon_for_menu(appkey, Paths::menu_icons());
}

AppIcon icon_for_menu(const QString& appkey, const QString& icons_folder) {
    // Asked for every app of a document: each path made with one allocation.
    const auto path = [&](QLatin1StringView ending) {
        QString text;
        text.reserve(icons_folder.size() + 1 + appkey.size() + ending.size());
        text.append(icons_folder).append(QLatin1Char('/')).append(appkey).append(ending);
        return text;
    };
    const AppIcon target{path(QLatin1StringView(".png")), path(QLatin1StringView("@2x.png"))};
    icon_pool().awaitSurvey();
    if (icon_pool().isPresent(appkey)) {
        return target;
    }
    if (QFileInfo::exists(target.std_path)) {
        icon_pool().markPresent(appkey);
        return target;
    }
    internal::IconJob job = internal::icon_job(appkey);
    if (Files::read_all(internal::failure_marker(appkey)) == job_stamp(job)) {
        return default_icon();
    }
    icon_pool().queue(std::move(job));
    return target;
}

void survey_icons() {
    std::vector<internal::IconJob> jobs;
    const AppData& record = app_record();
    jobs.reserve(static_cast<size_t>(record.appinfo.size()));
    const QSet<QString> asset_icons(record.use_asset_icons.cbegin(), record.use_asset_icons.cend());
    for (const auto& [key, entry] : record.appinfo) {
        jobs.push_back(internal::job_for(key, entry.path, asset_icons.contains(key)));
    }
    icon_pool().giveJobs(std::move(jobs));
}

void begin_icon_survey() {
    icon_pool().beginSurvey(Paths::menu_icons());
}

// Reading does not consume anything, so several callers can each compare it with the number they
// saw last; take_new_icons() instead clears its flag for whoever asks next.
quint64 icons_generation() {
    return internal::generation;
}

std::optional<QSet<QString>> icons_changed_since(quint64 since) {
    const std::lock_guard guard(internal::changes_mutex);
    if (since < internal::known_since) {
        return std::nullopt;
    }
    QSet<QString> keys;
    for (auto it = internal::changes.crbegin();
         it != internal::changes.crend() && it->first > since; ++it) {
        keys.insert(it->second);
    }
    return keys;
}

bool take_new_icons() {
    return icon_pool().takeMade();
}

void wait_for_icons() {
    icon_pool().wait();
}

void stop_icons() {
    icon_pool().stop();
}

// Makes missing icons one after another on the calling thread, so the first run over a large
// catalogue takes as long as all its conversions together.
AppIconMap load_app_icons() {
    if (!is_app_data_loaded()) {
        throw OmbrixError(QStringLiteral("Programs.load_app_icons(): _appdata not initialized"));
    }
    AppIconMap icons;
    for (const auto& [key, entry] : app_record().appinfo) {
        icons.insert(key, get_app_icon(key));
    }
    return icons;
}

} // namespace Programs
