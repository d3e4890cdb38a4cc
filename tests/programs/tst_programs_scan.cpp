#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "platform/Paths.h"
#include "plist/PropertyList.h"
#include "programs/Catalogue.h"
#include "programs/IconBuild.h"
#include "programs/Icons.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const QString SAFARI = "Safari#com.apple.Safari";
const QString MAIL = "Mail#com.apple.mail";
const QString TERMINAL = "Terminal#com.apple.Terminal";
const QString CHESS = "Chess#com.apple.Chess";
const QString CALENDAR = "Calendar#com.apple.iCal";
const QString MIGRATION = "Migration+Assistant#com.apple.MigrationAssistant";

QVariantMap plist(const QString& id, const QString& name) {
    return {{"CFBundleIdentifier", id}, {"CFBundleName", name}};
}

double stored_timestamp() {
    return Prefs::get(PrefsFile::read(), Prefs::APP_FOLDER_LAST_MOD_TS);
}

void store_timestamp(double value) {
    PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, value);
}

} // namespace

class TestProgramsScan : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScopedEnv> root_env_;
    std::unique_ptr<QTemporaryDir> tools_;
    std::unique_ptr<ScopedEnv> tools_env_;

    QString apps() const { return root_->path() + "/Applications"; }
    QString system_apps() const { return root_->path() + "/System/Applications"; }

    // A Mac with a few of the apps the delivered defaults know.
    void install_usual_apps() {
        make_bundle(apps(), "Safari", plist("com.apple.Safari", "Safari"));
        make_bundle(system_apps(), "Mail", plist("com.apple.mail", "Mail"), true);
        make_bundle(system_apps() + "/Utilities", "Terminal",
                    plist("com.apple.Terminal", "Terminal"));
        make_bundle(system_apps() + "/Utilities", "Migration Assistant",
                    plist("com.apple.MigrationAssistant", "Migration Assistant"));
        make_bundle(apps(), "My Tool", {});
    }

private slots:
    void init();
    void cleanup();

    void walk_finds_apps_at_any_depth_never_inside_bundles();
    void build_from_scratch();
    void build_from_scratch_translates_categories();
    void build_from_scratch_same_key_twice();
    void many_bundles_looked_at_together_keep_the_walks_order();
    void update_drops_removed_apps();
    void update_finding_nothing_new_leaves_the_record_alone();
    void update_adds_new_apps_by_defaults();
    void update_stores_only_on_change();
    void update_follows_moved_and_renamed_apps();
    void update_sees_bundles_changed_in_place();
    void full_rebuild_refreshes_names_only();
    void no_rebuild_loads_file_as_is();
    void unreadable_menu_dat_rebuilds();
    void damaged_entry_reads_its_bundle_again_data();
    void damaged_entry_reads_its_bundle_again();
    void hostile_bundles_are_listed_and_nothing_outside();
    void app_names_data();
    void app_names();
    void folder_timestamps();
    void icon_worker();
    void icon_worker_needs_record_and_set_up();
};

void TestProgramsScan::init() {
    home_ = std::make_unique<BackEndHome>();
    root_ = std::make_unique<QTemporaryDir>();
    QDir().mkpath(apps());
    QDir().mkpath(system_apps());
    root_env_ = std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", root_->path().toUtf8());
    tools_ = std::make_unique<QTemporaryDir>();
    tools_env_ = std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools_->path().toUtf8());
    write_fake_tool(tools_->path(), "sips", ": > \"$9\"\nexit 0\n");
    Translation::init(Paths::catalogues(), "en_US");
    capture_stdout([] { Application::init(); });
    Programs::reset();
}

void TestProgramsScan::cleanup() {
    Programs::reset();
    Translation::reset();
    tools_env_.reset();
    tools_.reset();
    root_env_.reset();
    root_.reset();
    home_.reset();
}

void TestProgramsScan::walk_finds_apps_at_any_depth_never_inside_bundles() {
    make_bundle(apps(), "Safari", plist("com.apple.Safari", "Safari"));
    make_bundle(apps() + "/Utilities", "Console", {});
    make_bundle(apps() + "/Suites/Office/2024", "Writer", {});
    const QString xcode = make_bundle(apps(), "Xcode", plist("com.apple.dt.Xcode", "Xcode"));
    make_bundle(xcode + "/Contents/Applications", "Instruments", {});
    make_bundle(system_apps(), "Mail", {});
    // Links: one that loops back (searched once), one to the root of the
    // file system and one to a folder elsewhere (neither searched), and an
    // app linked in from elsewhere (listed).
    QTemporaryDir elsewhere;
    make_bundle(elsewhere.path() + "/Tools", "Outside", {});
    const QString linked_app = make_bundle(elsewhere.path(), "Linked", {});
    QVERIFY(QFile::link(elsewhere.path() + "/Tools", apps() + "/Other Tools"));
    QVERIFY(QFile::link(apps(), apps() + "/Suites/Loop"));
    QVERIFY(QFile::link("/", apps() + "/root"));
    QVERIFY(QFile::link(linked_app, apps() + "/Linked.app"));
    // A file named like an app is not one.
    write_file(apps() + "/Notes.app", "not a bundle");

    QStringList found;
    Programs::walk_app_folders([&found](const QString& path) { found.append(path); });

    QStringList expected{apps() + "/Safari.app",
                         apps() + "/Utilities/Console.app",
                         apps() + "/Suites/Office/2024/Writer.app",
                         xcode,
                         apps() + "/Linked.app",
                         system_apps() + "/Mail.app"};
    QCOMPARE(found.size(), expected.size());
    QCOMPARE(QSet<QString>(found.begin(), found.end()),
             QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(found.last(), system_apps() + "/Mail.app"); // "/Applications" first

    if (geteuid() != 0) {
        const QString locked = apps() + "/Locked";
        make_bundle(locked, "Secret", {});
        QFile::setPermissions(locked, QFileDevice::Permissions{});
        QStringList again;
        Programs::walk_app_folders([&again](const QString& path) { again.append(path); });
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QCOMPARE(again.size(), expected.size());
    }
}

// Bundles are looked at on several threads once there are enough of them;
// the catalogue must still list them in the walk's order, each with its own
// facts, and the last place of a key must still win.
void TestProgramsScan::many_bundles_looked_at_together_keep_the_walks_order() {
    for (int i = 0; i < 1200; ++i) {
        const QString name = QString("App %1").arg(i, 4, 10, QChar('0'));
        make_bundle(apps() + (i % 3 == 0 ? "/Suite" : ""), name,
                    plist(QString("com.example.app%1").arg(i), "Shown " + name));
    }
    make_bundle(apps(), "Twice", plist("com.example.twice", "First place"));
    make_bundle(system_apps(), "Twice", plist("com.example.twice", "Last place"));
    QStringList walked;
    Programs::walk_app_folders([&walked](const QString& path) { walked.append(path); });

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.appinfo.size(), qsizetype(1201));
    QStringList listed;
    for (const auto& [key, entry] : data.appinfo) {
        listed.append(entry.path);
        if (key != "Twice#com.example.twice") {
            const QString folder = QFileInfo(entry.path).completeBaseName();
            QCOMPARE(entry.name, "Shown " + folder);
            QCOMPARE(*entry.bundleid, QString("com.example.app%1").arg(folder.mid(4).toInt()));
        }
    }
    QCOMPARE(data.appinfo.find("Twice#com.example.twice")->name, QString("Last place"));
    // In the walk's order: the key's first place kept its position, its last
    // place its entry.
    walked.removeAll(system_apps() + "/Twice.app");
    listed.replaceInStrings(system_apps() + "/Twice.app", apps() + "/Twice.app");
    QCOMPARE(listed, walked);
}

void TestProgramsScan::build_from_scratch() {
    install_usual_apps();
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    const Programs::AppDefaults defaults = Programs::read_app_defaults();

    QCOMPARE(data.categories, defaults.categories);
    QCOMPARE(data.appinfo.size(), 5);
    QVERIFY(data.appinfo.contains(MIGRATION)); // hidden apps are still catalogued
    QVERIFY(data.appinfo.contains("My+Tool.app"));
    QCOMPARE(data.appinfo.find("My+Tool.app")->name, QString("My Tool"));
    QVERIFY(!data.appinfo.find("My+Tool.app")->bundleid.has_value());
    const AppEntry* safari = data.appinfo.find(SAFARI);
    QCOMPARE(safari->path, apps() + "/Safari.app");
    QVERIFY(!safari->newinstc && !safari->runbkgd && !safari->hideapp);

    // Lists only for default categories with installed apps, in the file's order.
    QCOMPARE(data.apps.keys(), QStringList({"Internet", "Developer Tools"}));
    QCOMPARE(*data.apps.find("Internet"), QStringList({SAFARI, MAIL}));
    QCOMPARE(*data.apps.find("Developer Tools"), QStringList({TERMINAL}));
    QCOMPARE(Programs::get_app_categories(), QStringList({"Internet", "Developer Tools"}));
    // Pins are taken as they stand, installed or not.
    QCOMPARE(data.pinned_apps, defaults.pinned_apps);
    QCOMPARE(data.hidden_apps, defaults.hidden_apps);
    QCOMPARE(data.use_asset_icons, defaults.use_asset_icons);
    QVERIFY(data.recent.isEmpty());

    QVERIFY(QFileInfo(Programs::get_app_data_file_path()).isFile());
    QVERIFY(stored_timestamp() >= before - 1 && stored_timestamp() <= before + 60);
}

void TestProgramsScan::build_from_scratch_translates_categories() {
    install_usual_apps();
    Translation::init(Paths::catalogues(), "de_DE");
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(data.categories.first(), QString("Produktivität"));
    QCOMPARE(*data.apps.find("Entwicklerwerkzeuge"), QStringList({TERMINAL}));
}

void TestProgramsScan::build_from_scratch_same_key_twice() {
    // "/Applications" is walked first; the file system decides the order within a folder.
    make_bundle(apps(), "Chess", plist("com.apple.Chess", "Old Chess"));
    make_bundle(system_apps(), "Safari", plist("com.apple.Safari", "Safari"));
    make_bundle(system_apps(), "Chess", plist("com.apple.Chess", "Chess"));
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.appinfo.keys(), QStringList({CHESS, SAFARI}));
    QCOMPARE(data.appinfo.find(CHESS)->path, system_apps() + "/Chess.app");
    QCOMPARE(data.appinfo.find(CHESS)->name, QString("Chess"));
}

void TestProgramsScan::update_finding_nothing_new_leaves_the_record_alone() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QVERIFY(Programs::save_app_data());
    store_timestamp(1.0);
    const auto inode = [] {
        struct stat info {};
        return ::stat(QFile::encodeName(Programs::get_app_data_file_path()).constData(), &info) == 0
                   ? info.st_ino
                   : ino_t(0);
    };
    const ino_t before = inode();
    QVERIFY(before != 0);
    const AppData copy = Programs::app_record();

    // The folders were touched, but hold the same apps: the record is not
    // changed, so neither written again nor read back from the file.
    QVERIFY(QDir(apps()).mkdir("Documents"));
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(data == copy);
    QVERIFY(data.appinfo.sharesWith(copy.appinfo));
    QVERIFY(Programs::save_app_data());
    QCOMPARE(inode(), before);
}

void TestProgramsScan::update_drops_removed_apps() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    Programs::create_app_category("Work");
    Programs::set_app_category(MAIL, "Work");
    Programs::app_data().recent = {MAIL, SAFARI};
    Programs::save_app_data();
    store_timestamp(1.0);

    QVERIFY(QDir(system_apps() + "/Mail.app").removeRecursively());
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(!data.appinfo.contains(MAIL));
    QVERIFY(!data.pinned_apps.contains(MAIL));
    QCOMPARE(*data.apps.find("Internet"), QStringList({SAFARI}));
    QCOMPARE(*data.apps.find("Work"), QStringList());
    QCOMPARE(data.recent, QStringList({MAIL, SAFARI})); // recent keeps it

    // Stored, with the folders' time as the new timestamp.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(!Programs::app_data().appinfo.contains(MAIL));
    QCOMPARE(stored_timestamp(), *Platform::modification_time(system_apps()));
}

void TestProgramsScan::update_adds_new_apps_by_defaults() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    Programs::delete_app_category("Entertainment");
    Programs::save_app_data();
    QVERIFY(Programs::app_data().pinned_apps.contains(CALENDAR)); // pinned though not installed

    make_bundle(system_apps(), "Chess", plist("com.apple.Chess", "Chess"));
    make_bundle(system_apps(), "Calendar", plist("com.apple.iCal", "Calendar"));
    make_bundle(apps(), "Unknown", plist("com.example.unknown", "Unknown App"));
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);

    const QStringList added = data.appinfo.keys().mid(5);
    QCOMPARE(QSet<QString>(added.begin(), added.end()),
             QSet<QString>({CHESS, CALENDAR, "Unknown#com.example.unknown"}));
    QCOMPARE(data.appinfo.find("Unknown#com.example.unknown")->name, QString("Unknown App"));
    // The deleted default category gets a list again, and stays hidden.
    QCOMPARE(*data.apps.find("Entertainment"), QStringList({CHESS}));
    QVERIFY(!Programs::get_app_categories().contains("Entertainment"));
    QCOMPARE(*data.apps.find("Productivity"), QStringList({CALENDAR}));
    QCOMPARE(data.pinned_apps.count(CALENDAR), 1);
}

void TestProgramsScan::update_follows_moved_and_renamed_apps() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // Safari moved into a subfolder (its key stays), Terminal got a new name.
    QVERIFY(QDir().mkpath(apps() + "/Internet"));
    QVERIFY(QDir().rename(apps() + "/Safari.app", apps() + "/Internet/Safari.app"));
    write_file(system_apps() + "/Utilities/Terminal.app/Contents/Info.plist",
               PropertyList::to_xml(plist("com.apple.Terminal", "Terminal Pro")));
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(data.appinfo.find(SAFARI)->path, apps() + "/Internet/Safari.app");
    QCOMPARE(data.appinfo.find(TERMINAL)->name, QString("Terminal Pro"));
    QVERIFY(data.pinned_apps.contains(SAFARI)); // still the same app
    // Stored.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_data().appinfo.find(SAFARI)->path, apps() + "/Internet/Safari.app");
}

// An update reads again only the bundles whose Info.plist changed; a change
// that keeps the file's size and modification time, a bundle replaced at the
// same path, and a localized name changed in its strings file are all seen.
void TestProgramsScan::update_sees_bundles_changed_in_place() {
    install_usual_apps();
    const QString localized = make_bundle(apps(), "Calc",
                                          {{"CFBundleIdentifier", "com.example.calc"},
                                           {"CFBundleName", "Calc"},
                                           {"LSHasLocalizedDisplayName", true}});
    const QString strings = localized + "/Contents/Resources/en.lproj/InfoPlist.strings";
    QDir().mkpath(QFileInfo(strings).path());
    write_file(strings, "CFBundleDisplayName = \"Calculator\";\n");
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    Programs::get_programs_menu_data(RebuildMode::UPDATE); // every bundle's facts now known
    QCOMPARE(Programs::app_data().appinfo.find("Calc#com.example.calc")->name,
             QString("Calculator"));
    // Bundles seen unchanged (the localized one read again all the same)
    // leave the menu's icons as they are.
    const quint64 icons = Programs::icons_generation();
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(Programs::icons_generation(), icons);

    // Same size, same modification time: only the change time tells.
    const QString terminal = system_apps() + "/Utilities/Terminal.app/Contents/Info.plist";
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(terminal).constData(), &before), 0);
    write_file(terminal, PropertyList::to_xml(plist("com.apple.Terminal", "Termina1")));
    set_modification_time(terminal, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
    QCOMPARE(QFileInfo(terminal).size(), qint64(before.st_size));
    // Another app at Safari's path.
    QVERIFY(QDir(apps() + "/Safari.app").removeRecursively());
    make_bundle(apps(), "Safari", plist("org.example.safari", "Not Safari"));
    write_file(strings, "CFBundleDisplayName = \"Calculette\";\n");

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(data.appinfo.find(TERMINAL)->name, QString("Termina1"));
    QVERIFY(!data.appinfo.contains(SAFARI));
    QCOMPARE(data.appinfo.find("Safari#org.example.safari")->name, QString("Not Safari"));
    QCOMPARE(data.appinfo.find("Calc#com.example.calc")->name, QString("Calculette"));
    // An app updated in place may bring another icon: the menu asks again.
    QVERIFY(Programs::icons_generation() > icons);
}

void TestProgramsScan::update_stores_only_on_change() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    const QString menu = Programs::get_app_data_file_path();

    // Nothing changed, but no timestamp yet: the record is stored (the file
    // already holds exactly these bytes, so it is not rewritten) and the
    // timestamp is.
    store_timestamp(0.0);
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(stored_timestamp() > 0.0);
    QCOMPARE(read_file(menu), Programs::app_data().to_json());

    // Nothing changed and a timestamp stored: nothing written.
    set_modification_time(menu, 1000, 0);
    const QByteArray prefs = read_file(Paths::prefs_file());
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(QFileInfo(menu).lastModified().toSecsSinceEpoch(), 1000);
    QCOMPARE(read_file(Paths::prefs_file()), prefs);
}

void TestProgramsScan::full_rebuild_refreshes_names_only() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    const QByteArray stored = read_file(Programs::get_app_data_file_path());
    write_file(apps() + "/Safari.app/Contents/Info.plist",
               PropertyList::to_xml(plist("com.apple.Safari", "Safari Browser")));
    make_bundle(apps(), "Chess", plist("com.apple.Chess", "Chess"));

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::FULL_REBUILD);
    QCOMPARE(data.appinfo.find(SAFARI)->name, QString("Safari Browser"));
    QVERIFY(!data.appinfo.contains(CHESS));
    // What the rebuild found is stored: a reload before any other change keeps it.
    QVERIFY(read_file(Programs::get_app_data_file_path()) != stored);
    QCOMPARE(Programs::get_programs_menu_data(RebuildMode::NO_REBUILD).appinfo.find(SAFARI)->name,
             QString("Safari Browser"));
}

void TestProgramsScan::no_rebuild_loads_file_as_is() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // The file changed behind the program's back: read as it is.
    AppData other = Programs::app_record();
    other.recent = {"from the file"};
    write_file(Programs::get_app_data_file_path(), other.to_json());
    QVERIFY(QDir(apps() + "/Safari.app").removeRecursively());
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.recent, QStringList({"from the file"}));
    QVERIFY(data.appinfo.contains(SAFARI)); // no scan
    // A change not saved yet is never read over.
    Programs::app_data().recent = {"unsaved"};
    QCOMPARE(Programs::get_programs_menu_data(RebuildMode::NO_REBUILD).recent,
             QStringList({"unsaved"}));
}

void TestProgramsScan::damaged_entry_reads_its_bundle_again_data() {
    QTest::addColumn<QByteArray>(
        "entry"); // TextEdit's entry as "menu.dat" holds it; @PATH@ its path
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("newinstc"); // the launch option read back
    const QByteArray good =
        R"({"bundleid":"com.apple.TextEdit","appkey":"TextEdit#com.apple.TextEdit",)"
        R"("name":"Text Editor","path":"@PATH@","newinstc":true,"runbkgd":false,)"
        R"("hideapp":false})";
    const auto damaged = [&good](const char* from, const char* to) {
        return QByteArray(good).replace(from, to);
    };
    const int no_rebuild = int(RebuildMode::NO_REBUILD);
    QTest::newRow("path of the wrong type")
        << damaged(R"("path":"@PATH@")", R"("path":7)") << no_rebuild << true << false;
    QTest::newRow("path missing") << damaged(R"("path":"@PATH@",)", "") << no_rebuild << true
                                  << false;
    QTest::newRow("not an object") << QByteArray("[1,2]") << no_rebuild << true << false;
    QTest::newRow("no members") << QByteArray("{}") << no_rebuild << true << false;
    QTest::newRow("name of the wrong type")
        << damaged(R"("name":"Text Editor")", R"("name":["Text Editor"])") << no_rebuild << true
        << true;
    QTest::newRow("bundle identifier of the wrong type")
        << damaged(R"("bundleid":"com.apple.TextEdit")", R"("bundleid":42)") << no_rebuild << true
        << true;
    QTest::newRow("launch option of the wrong type")
        << damaged(R"("runbkgd":false)", R"("runbkgd":"no")") << no_rebuild << true << true;
    // An update must not take the app for a new one that the defaults place.
    QTest::newRow("dropped, then an update") << damaged(R"("path":"@PATH@")", R"("path":null)")
                                             << int(RebuildMode::UPDATE) << true << false;
    QTest::newRow("dropped, then a full rebuild")
        << damaged(R"("path":"@PATH@")", R"("path":{})") << int(RebuildMode::FULL_REBUILD) << true
        << false;
    QTest::newRow("damaged and no longer installed")
        << damaged(R"("path":"@PATH@")", R"("path":false)") << no_rebuild << false << false;
}

// One damaged entry beside good ones: its app is listed again at once, with
// its pin and its categories, and the file is mended.
void TestProgramsScan::damaged_entry_reads_its_bundle_again() {
    QFETCH(QByteArray, entry);
    QFETCH(int, mode);
    QFETCH(bool, installed);
    QFETCH(bool, newinstc);
    const QString textedit = "TextEdit#com.apple.TextEdit";
    install_usual_apps();
    const QString bundle =
        make_bundle(system_apps(), "TextEdit", plist("com.apple.TextEdit", "Text Editor"));
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // The user's own place for it: out of its default category, into one of
    // theirs, pinned, opened as a new instance.
    QVERIFY(Programs::unset_app_category(textedit, "Productivity"));
    Programs::create_app_category("Work");
    QVERIFY(Programs::set_app_category(textedit, "Work"));
    Programs::pin_app(textedit);
    Programs::app_data().appinfo.find(textedit)->newinstc = true;
    QVERIFY(Programs::save_app_data());
    const AppData before = Programs::app_record();
    store_timestamp(*Platform::modification_time(system_apps())); // the folders did not change

    const QString path = Programs::get_app_data_file_path();
    QByteArray stored = read_file(path);
    const QByteArray original =
        QByteArray(R"("TextEdit#com.apple.TextEdit":)") +
        QByteArray(R"({"bundleid":"com.apple.TextEdit","appkey":"TextEdit#com.apple.TextEdit",)"
                   R"("name":"Text Editor","path":")") +
        bundle.toUtf8() + R"(","newinstc":true,"runbkgd":false,"hideapp":false})";
    QVERIFY2(stored.contains(original), stored.constData());
    stored.replace(original, R"("TextEdit#com.apple.TextEdit":)" +
                                 QByteArray(entry).replace("@PATH@", bundle.toUtf8()));
    write_file(path, stored);
    if (!installed) {
        QVERIFY(QDir(bundle).removeRecursively());
    }
    Programs::reset();

    const AppData& data = Programs::get_programs_menu_data(static_cast<RebuildMode>(mode));
    AppData expected = before;
    if (installed) {
        expected.appinfo.find(textedit)->newinstc = newinstc;
    } else {
        // Gone: taken out as an update takes out an app that went.
        expected.appinfo.erase(textedit);
        expected.pinned_apps.removeAll(textedit);
        expected.apps.find("Work")->removeAll(textedit);
    }
    // An entry that had to be dropped comes back at the end of the catalogue.
    const auto same_apart_from_order = [](AppData a, AppData b) {
        QStringList keys_a = a.appinfo.keys();
        QStringList keys_b = b.appinfo.keys();
        keys_a.sort();
        keys_b.sort();
        if (keys_a != keys_b) {
            return false;
        }
        for (const QString& key : std::as_const(keys_a)) {
            if (!(*a.appinfo.find(key) == *b.appinfo.find(key))) {
                return false;
            }
        }
        a.appinfo = {};
        b.appinfo = {};
        return a == b;
    };
    QVERIFY(data.appinfo.contains(textedit) == installed);
    if (installed) {
        QCOMPARE(data.appinfo.find(textedit)->name, QString("Text Editor"));
        QCOMPARE(data.appinfo.find(textedit)->path, bundle);
        QCOMPARE(data.appinfo.find(textedit)->bundleid,
                 std::optional<QString>("com.apple.TextEdit"));
    }
    QCOMPARE(data.pinned_apps.contains(textedit), installed);
    QCOMPARE(data.apps.find("Work")->contains(textedit), installed);
    QVERIFY(!data.apps.find("Productivity") || !data.apps.find("Productivity")->contains(textedit));
    QVERIFY(same_apart_from_order(data, expected));
    // Mended on disk too: the next start reads it without repairs.
    Programs::finish_saves();
    QStringList repairs;
    const auto back = AppData::from_json(read_file(path), &repairs);
    QVERIFY(back && repairs.isEmpty());
    QVERIFY(same_apart_from_order(*back, expected));
}

void TestProgramsScan::hostile_bundles_are_listed_and_nothing_outside() {
    install_usual_apps();
    QProcess make;
    make.start(MAKE_APPS, {"--hostile", root_->path()});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);

    const AppData* data = nullptr;
    capture_stdout([&data] { data = &Programs::get_programs_menu_data(RebuildMode::NO_REBUILD); });

    // Every bundle is listed: by what its Info.plist says when that reads
    // within the limits, else by its folder name.
    const QHash<QString, QString> expected{
        {"Nul+Text.app", "Nul Text"},
        {"Nul+Wide+Text.app", "Nul Wide Text"},
        {"Nul+In+XML.app", "Nul In XML"},
        {"Nul+Entity.app", "Nul Entity"},
        {"Deep.app", "Deep"},
        {"Deep+Within+Limit.app", "Deep Within Limit"},
        {"Endless.app", "Endless"},
        {"Pipe.app", "Pipe"},
        {"Million+References.app", "Million References"},
        {"Many+References.app", "Many References"},
        {"Exponential.app", "Exponential"},
        {"Cycle.app", "Cycle"},
        {"Truncated.app", "Truncated"},
        {"Wrong+Types.app", "Wrong Types"},
        {"Bad+Identifier.app", "BadIdentifier"}, // control characters dropped
        {"Long+Name#com.hostile.long", QString(255, 'L')},
        {"Outside+Icon#com.hostile.icon", "Outside Icon"},
        {"Linked+Icon#com.hostile.link", "Linked Icon"},
        {"Outside+Executable#com.hostile.exe", "Outside Executable"},
        {"Pipe+Icon#com.hostile.pipeicon", "Pipe Icon"},
        {"Pipe+Assets#com.hostile.assets", "Pipe Assets"},
        {"Pipe+Strings#com.hostile.strings", "Pipe Strings"},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const AppEntry* entry = data->appinfo.find(it.key());
        QVERIFY2(entry, qPrintable(it.key()));
        QCOMPARE(entry->name, it.value());
    }
    // The usual apps, the hostile ones, and nothing from the link to "/".
    QCOMPARE(data->appinfo.size(), 5 + expected.size());
    for (const auto& [key, entry] : data->appinfo) {
        const bool ours =
            entry.path.startsWith(apps() + "/") || entry.path.startsWith(system_apps() + "/");
        QVERIFY2(ours && !entry.path.startsWith(apps() + "/root/"), qPrintable(entry.path));
    }
    // What was written reads back.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_data().appinfo.size(), 5 + expected.size());
}

void TestProgramsScan::unreadable_menu_dat_rebuilds() {
    install_usual_apps();
    write_file(Programs::get_app_data_file_path(), "{\"categories\": ");
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.appinfo.size(), 5);
    QCOMPARE(read_file(Programs::get_app_data_file_path() + ".corrupt"),
             QByteArray("{\"categories\": "));
    QVERIFY(QFileInfo(Programs::get_app_data_file_path()).isFile());
}

void TestProgramsScan::app_names_data() {
    QTest::addColumn<QVariantMap>("info");   // empty: no Info.plist
    QTest::addColumn<QString>("lproj");      // empty: none
    QTest::addColumn<QByteArray>("strings"); // empty: no strings file
    QTest::addColumn<QString>("name");

    const QVariantMap named{{"CFBundleName", "Calc"}, {"LSHasLocalizedDisplayName", true}};
    const QString line =
        "/* comment */\nCFBundleName = \"Calc\";\nCFBundleDisplayName = \"Calculator\";\n";
    QStringEncoder utf16le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf16be(QStringEncoder::Utf16BE);
    QTest::newRow("no Info.plist") << QVariantMap() << "" << QByteArray() << "Sample";
    QTest::newRow("display name first")
        << QVariantMap{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Bundle"}} << ""
        << QByteArray() << "Shown";
    QTest::newRow("bundle name") << QVariantMap{{"CFBundleName", "Bundle"}} << "" << QByteArray()
                                 << "Bundle";
    QTest::newRow("folder name") << QVariantMap{{"CFBundleIdentifier", "x"}} << "" << QByteArray()
                                 << "Sample";
    QTest::newRow("UTF-8 strings") << named << "en.lproj" << line.toUtf8() << "Calculator";
    QTest::newRow("UTF-16 with BOM")
        << named << "en.lproj" << QByteArray(utf16le.encode(line)) << "Calculator";
    QTest::newRow("UTF-16 without BOM")
        << named << "en.lproj" << QByteArray(utf16be.encode(line)) << "Calculator";
    QTest::newRow("CRLF lines") << named << "en.lproj"
                                << QString(line).replace("\n", "\r\n").toUtf8() << "Calculator";
    QTest::newRow("en_US folder") << named << "en_US.lproj" << line.toUtf8() << "Calculator";
    QTest::newRow("en-US folder") << named << "en-US.lproj" << line.toUtf8() << "Calculator";
    QTest::newRow("flag as number 1")
        << QVariantMap{{"CFBundleName", "Calc"}, {"LSHasLocalizedDisplayName", 1}} << "en.lproj"
        << line.toUtf8() << "Calculator";
    QTest::newRow("flag false") << QVariantMap{{"CFBundleName", "Calc"},
                                               {"LSHasLocalizedDisplayName", false}}
                                << "en.lproj" << line.toUtf8() << "Calc";
    QTest::newRow("key in quotes does not match")
        << named << "en.lproj" << QByteArray("\"CFBundleDisplayName\" = \"Calculator\";\n")
        << "Calc";
    QTest::newRow("key not at line start")
        << named << "en.lproj" << QByteArray(" CFBundleDisplayName = \"Calculator\";\n") << "Calc";
    QTest::newRow("no separator") << named << "en.lproj"
                                  << QByteArray("CFBundleDisplayName=\"Calculator\";\n") << "Calc";
    QTest::newRow("empty value") << named << "en.lproj"
                                 << QByteArray("CFBundleDisplayName = \"\";\n") << "Calc";
    QTest::newRow("no English folder") << named << "de.lproj" << line.toUtf8() << "Calc";
    QTest::newRow("no strings file") << named << "en.lproj" << QByteArray() << "Calc";
}

void TestProgramsScan::app_names() {
    QFETCH(QVariantMap, info);
    QFETCH(QString, lproj);
    QFETCH(QByteArray, strings);
    QFETCH(QString, name);
    const QString bundle = make_bundle(apps(), "Sample", info);
    if (!lproj.isEmpty()) {
        QDir().mkpath(bundle + "/Contents/Resources/" + lproj);
        if (!strings.isEmpty()) {
            write_file(bundle + "/Contents/Resources/" + lproj + "/InfoPlist.strings", strings);
        }
    }
    QCOMPARE(Programs::get_app_name(bundle), name);
}

void TestProgramsScan::folder_timestamps() {
    set_modification_time(apps(), 1700000000, 250000000);
    set_modification_time(system_apps(), 1700000000, 750000000);
    store_timestamp(1700000000.5);

    QVERIFY(Programs::is_app_folders_recently_modified());
    QCOMPARE(stored_timestamp(), 1700000000.75); // the later of the two, sub-second kept
    QVERIFY(!Programs::is_app_folders_recently_modified());

    // Equal is not modified; a nanosecond later is.
    set_modification_time(system_apps(), 1700000000, 750000000);
    QVERIFY(!Programs::is_app_folders_recently_modified());
    set_modification_time(apps(), 1700000001, 0);
    QVERIFY(Programs::is_app_folders_recently_modified());

    // The timestamp never moves back.
    store_timestamp(1800000000.0);
    Programs::update_app_folder_last_modified_timestamp();
    QCOMPARE(stored_timestamp(), 1800000000.0);

    // Adding an app changes the folder's time.
    store_timestamp(0.0);
    Programs::update_app_folder_last_modified_timestamp();
    QVERIFY(!Programs::is_app_folders_recently_modified());
    make_bundle(apps(), "New", {});
    // The folder's time as a later write leaves it, whatever the clock's resolution.
    set_modification_time(apps(), QDateTime::currentSecsSinceEpoch() + 5);
    QVERIFY(Programs::is_app_folders_recently_modified());
}

void TestProgramsScan::icon_worker() {
    install_usual_apps();
    for (const char* app : {"Safari", "My Tool"}) {
        write_icns(apps() + "/" + app + ".app/Contents/Resources/App.icns", 32, Qt::red);
    }
    // An icon made before, from an older bundle.
    const QString safari_2x = Paths::menu_icons() + "/" + SAFARI + "@2x.png";
    QImage old(128, 128, QImage::Format_ARGB32);
    old.fill(Qt::blue);
    QVERIFY(old.save(safari_2x));
    Programs::get_programs_menu_data(RebuildMode::FULL_REBUILD);
    Programs::init_async_load_app_icons();
    BuildOmbrixSignals* signals_object = Programs::get_build_ombrix_signals();
    QVERIFY(signals_object);
    QSignalSpy init_spy(signals_object, &BuildOmbrixSignals::init_progress_signal);
    QSignalSpy progress_spy(signals_object, &BuildOmbrixSignals::build_progress_signal);
    QSignalSpy finished_spy(signals_object, &BuildOmbrixSignals::build_finished_signal);

    Programs::load_app_icons_async();
    QTRY_COMPARE(finished_spy.size(), 1);
    QCOMPARE(init_spy.value(0).value(0).toInt(), 5);
    QCOMPARE(progress_spy.size(), 5);
    QCOMPARE(progress_spy.last().value(0).toInt(), 5);
    const AppIconMap icons = finished_spy.value(0).value(0).value<AppIconMap>();
    QCOMPARE(icons.size(), 5);
    QCOMPARE(icons.value(SAFARI).std_path, Paths::menu_icons() + "/" + SAFARI + ".png");
    QCOMPARE(icons.value(MAIL).std_path, Programs::get_default_icon_path());
    // Every icon is made anew, even where files exist.
    const QImage made(safari_2x);
    QCOMPARE(made.pixelColor(64, 64), QColor(Qt::red));
    QVERIFY(QFileInfo::exists(Paths::menu_icons() + "/My+Tool.app.png"));
}

void TestProgramsScan::icon_worker_needs_record_and_set_up() {
    const QList<std::pair<std::function<void()>, QString>> cases = {
        {[] { Programs::init_async_load_app_icons(); },
         "Programs.init_async_load_app_icons(): _appdata not initialized"},
        {[] { Programs::load_app_icons_async(); },
         "Programs.load_app_icons_async(): _appdata not initialized"},
        {[] {
             Programs::set_app_data(AppData{});
             Programs::load_app_icons_async();
         },
         "Programs.load_app_icons_async(): Asynchronous loading of app icons must be initialized "
         "first"},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            QFAIL(qPrintable("no error: " + message));
        } catch (const OmbrixError& error) {
            QCOMPARE(error.message(), message);
        }
    }
}

QTEST_GUILESS_MAIN(TestProgramsScan)
#include "tst_programs_scan.moc"
