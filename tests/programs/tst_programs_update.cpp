// The scan that brings the catalogue up to date as the application folders
// change: apps removed, added, moved, renamed or changed in place, what is
// stored, the folders' times, and the icon worker.

#include "CategoryMembers.h"
#include "ScanFixture.h"

#include <QRandomGenerator>

using namespace ScanFixture;

class TestProgramsUpdate : public QObject, public AppFolders {
    Q_OBJECT
private slots:
    void init() { setUpFolders(); }
    void cleanup() { tearDownFolders(); }
    void update_finding_nothing_new_leaves_the_record_alone();
    void update_drops_removed_apps();
    void update_adds_new_apps_by_defaults();
    void update_follows_moved_and_renamed_apps();
    void update_sees_bundles_changed_in_place();
    void update_reads_only_what_changed();
    void updates_from_changes_match_the_folders();
    void update_without_a_usable_index_reads_every_bundle_data();
    void update_without_a_usable_index_reads_every_bundle();
    void update_stores_only_on_change();
    void full_rebuild_refreshes_names_only();
    void folder_timestamps();
    void icon_worker();
    void icon_worker_needs_record_and_set_up();
};

void TestProgramsUpdate::update_finding_nothing_new_leaves_the_record_alone() {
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
    QVERIFY(data.appinfo.shares_with(copy.appinfo));
    QVERIFY(Programs::save_app_data());
    QCOMPARE(inode(), before);
}

void TestProgramsUpdate::update_drops_removed_apps() {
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
    QCOMPARE(members(data, "Internet"), QStringList({SAFARI}));
    QCOMPARE(members(data, "Work"), QStringList());
    QCOMPARE(data.recent, QStringList({MAIL, SAFARI})); // recent keeps it

    // Stored, with the folders' time as the new timestamp.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(!Programs::app_data().appinfo.contains(MAIL));
    QCOMPARE(stored_timestamp(), *Platform::modification_time(system_apps()));
}

void TestProgramsUpdate::update_adds_new_apps_by_defaults() {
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
    QCOMPARE(members(data, "Entertainment"), QStringList({CHESS}));
    QVERIFY(!Programs::get_app_categories().contains("Entertainment"));
    QCOMPARE(members(data, "Productivity"), QStringList({CALENDAR}));
    QCOMPARE(data.pinned_apps.count(CALENDAR), 1);
}

void TestProgramsUpdate::update_follows_moved_and_renamed_apps() {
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

// A bundle read within the tick of its last change (here: every bundle, all
// just made) is looked at again at the next update: a change that keeps the
// file's size and modification time, a bundle replaced at the same path, and
// a localized name changed in its strings file are all seen.
void TestProgramsUpdate::update_sees_bundles_changed_in_place() {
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

// With the folders' times settled, an update takes what did not change from
// the index of the last scan: a folder whose times did not move is not
// listed, a bundle already known there (same name, same inode) is not read.
// Seen from outside: an Info.plist changed in place inside a known bundle
// keeps its old facts, while a new bundle and one replaced at the same path
// are read, also after a restart (the index is kept beside menu.dat). Times
// are set by hand, so that every change moves them.
void TestProgramsUpdate::update_reads_only_what_changed() {
    const Programs::ScanOptions settled{0, {}};
    install_usual_apps();
    make_bundle(apps() + "/Suite", "Writer", plist("com.example.writer", "Writer"));
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD, settled);
    const auto rename_in_place = [](const QString& bundle, const QString& id, const QString& name) {
        write_file(bundle + "/Contents/Info.plist", PropertyList::to_xml(plist(id, name)));
    };
    qint64 tick = 1700000000;
    const auto touch = [&tick](const QString& folder) { set_modification_time(folder, ++tick); };
    rename_in_place(apps() + "/Safari.app", "com.apple.Safari", "Safari (unseen)");
    rename_in_place(system_apps() + "/Mail.app", "com.apple.mail", "Mail (unseen)");
    make_bundle(apps(), "Chess", plist("com.apple.Chess", "Chess"));
    touch(apps());

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE, settled);
    QVERIFY(data.appinfo.contains(CHESS));                        // the listed folder's new bundle
    QCOMPARE(data.appinfo.find(SAFARI)->name, QString("Safari")); // known there: not read
    QCOMPARE(data.appinfo.find(MAIL)->name, QString("Mail"));     // its folder not listed
    QVERIFY(data.appinfo.contains("Writer#com.example.writer"));  // a folder below, kept

    // Replaced at the same path (another inode), and a new app in a folder
    // below an unchanged one, after a restart. The new bundle is made before
    // the old one goes, as an installer does: a file system may give a
    // bundle made after the removal the freed inode, which only a full
    // rebuild tells apart.
    make_bundle(root_->path(), "Safari", plist("com.apple.Safari", "Safari 2"));
    const auto inode_of = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t old_inode = inode_of(apps() + "/Safari.app");
    QVERIFY(QDir(apps() + "/Safari.app").removeRecursively());
    QVERIFY(QDir().rename(root_->path() + "/Safari.app", apps() + "/Safari.app"));
    QVERIFY(inode_of(apps() + "/Safari.app") != old_inode);
    touch(apps());
    make_bundle(apps() + "/Suite", "Sheets", plist("com.example.sheets", "Sheets"));
    touch(apps() + "/Suite");
    Programs::reset();
    const AppData& again = Programs::get_programs_menu_data(RebuildMode::UPDATE, settled);
    QCOMPARE(again.appinfo.find(SAFARI)->name, QString("Safari 2"));
    QVERIFY(again.appinfo.contains("Sheets#com.example.sheets"));
    QCOMPARE(again.appinfo.find(MAIL)->name, QString("Mail")); // still from the stored index

    // Gone from a folder the index knows: the folder changed, so it is listed.
    QVERIFY(QDir(apps() + "/Suite/Writer.app").removeRecursively());
    touch(apps() + "/Suite");
    QVERIFY(!Programs::get_programs_menu_data(RebuildMode::UPDATE, settled)
                 .appinfo.contains("Writer#com.example.writer"));

    // A full rebuild reads every bundle.
    QCOMPARE(Programs::get_programs_menu_data(RebuildMode::FULL_REBUILD, settled)
                 .appinfo.find(MAIL)
                 ->name,
             QString("Mail (unseen)"));
}

// An update within one run applies what changed since the last scan to the
// record (an app found, one gone, one moved keeps its place in the menus);
// what the changes cannot tell (a key found in two places) is compared app
// by app. Over many changes chosen at random (the same at every run), the
// record must list exactly what the folders hold, each key at its last
// place in the walk, and an app that moved must keep its pin.
void TestProgramsUpdate::updates_from_changes_match_the_folders() {
    const Programs::ScanOptions settled{0, {}};
    QRandomGenerator random(27);
    const QStringList folders = {apps(), apps() + "/Suite", apps() + "/Suite/Tools", system_apps()};
    qint64 tick = 1700000000;
    int made = 0;
    QStringList bundles; // every bundle made and not removed
    const auto install = [&](const QString& folder, const QString& name, const QString& id) {
        bundles.append(make_bundle(folder, name, plist(id, name + " shown")));
        set_modification_time(folder, ++tick);
    };
    for (int i = 0; i < 8; ++i) {
        install(folders[i % folders.size()], QString("App %1").arg(made++),
                QString("com.example.a%1").arg(i));
    }
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD, settled);
    Programs::app_data().pinned_apps = Programs::app_record().appinfo.keys();
    Programs::save_app_data();

    for (int step = 0; step < 120; ++step) {
        QString what;
        const QString folder = folders[random.bounded(int(folders.size()))];
        const QString some =
            bundles.isEmpty() ? QString() : bundles[random.bounded(int(bundles.size()))];
        switch (bundles.isEmpty() ? 0 : random.bounded(5)) {
        case 0:
            what = "installed";
            install(folder, QString("App %1").arg(made), QString("com.example.a%1").arg(made));
            ++made;
            break;
        case 1: {
            what = "installed again elsewhere (the same key)";
            const QString name = QFileInfo(some).completeBaseName();
            if (QFileInfo::exists(folder + "/" + name + ".app")) {
                break;
            }
            const auto info = Programs::generate_appkey(some).bundleid;
            install(folder, name, info.value_or("com.example.none"));
            break;
        }
        case 2:
            what = "removed";
            QVERIFY(QDir(some).removeRecursively());
            bundles.removeAll(some);
            set_modification_time(QFileInfo(some).path(), ++tick);
            break;
        case 3: {
            what = "moved";
            const QString to = folder + "/" + QFileInfo(some).fileName();
            if (QFileInfo::exists(to)) {
                break;
            }
            QVERIFY(QDir().rename(some, to));
            bundles.replaceInStrings(some, to);
            set_modification_time(QFileInfo(some).path(), ++tick);
            set_modification_time(folder, ++tick);
            break;
        }
        default: {
            // As updaters do it: the new version is made beside the old
            // one, which then leaves, and the new one takes its name.
            what = "replaced by its update, with another name";
            const QString id = Programs::generate_appkey(some).bundleid.value_or("x");
            const QString staged = make_bundle(QFileInfo(some).path() + "/.staging",
                                               QFileInfo(some).completeBaseName(),
                                               plist(id, QString("Renamed %1").arg(step)));
            QVERIFY(QDir(some).removeRecursively());
            QVERIFY(QDir().rename(staged, some));
            QVERIFY(QDir(QFileInfo(staged).path()).removeRecursively());
            set_modification_time(QFileInfo(some).path(), ++tick);
            break;
        }
        }
        const QStringList pinned_before = Programs::app_record().pinned_apps;
        const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE, settled);

        // What the folders hold: each key at its last place in the walk.
        QHash<QString, std::pair<QString, QString>> expected;
        Programs::walk_app_folders([&expected](const QString& path) {
            expected.insert(Programs::generate_appkey(path).key,
                            {path, Programs::get_app_name(path)});
        });
        const QString where = QString("step %1: %2").arg(step).arg(what);
        QCOMPARE(data.appinfo.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const AppEntry* entry = data.appinfo.find(it.key());
            QVERIFY2(entry, qPrintable(where + ", missing " + it.key()));
            QVERIFY2(entry->path == it->first, qPrintable(where + ", at " + entry->path));
            QVERIFY2(entry->name == it->second, qPrintable(where + ", named " + entry->name));
        }
        // Pins stay with the apps still installed, and go with those gone.
        for (const QString& key : pinned_before) {
            QVERIFY2(data.pinned_apps.contains(key) == expected.contains(key),
                     qPrintable(where + ", pin of " + key));
        }
    }
}

// An index that cannot be used (damaged, cut short, of another kind, or a
// folder in its place) costs a longer scan, never an app: every bundle is
// read, and a fresh index written.
void TestProgramsUpdate::update_without_a_usable_index_reads_every_bundle_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("missing") << "missing";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("not an index") << "garbage";
    QTest::newRow("one byte changed in its header") << "header";
    QTest::newRow("a folder in its place") << "folder";
}

void TestProgramsUpdate::update_without_a_usable_index_reads_every_bundle() {
    QFETCH(QString, damage);
    const Programs::ScanOptions settled{0, {}};
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD, settled);
    Programs::reset(); // the written index is on the disk
    const QString index = Paths::appdata() + "/scan.index";
    const QByteArray stored = read_file(index);
    QVERIFY(stored.size() > 100);
    QFile::remove(index);
    if (damage == "cut") {
        write_file(index, stored.left(stored.size() / 2));
    } else if (damage == "garbage") {
        write_file(index, QByteArray(4096, 'x'));
    } else if (damage == "header") {
        QByteArray changed = stored;
        changed[10] = char(changed[10] ^ 0x20);
        write_file(index, changed);
    } else if (damage == "folder") {
        QVERIFY(QDir().mkpath(index));
    }
    write_file(system_apps() + "/Mail.app/Contents/Info.plist",
               PropertyList::to_xml(plist("com.apple.mail", "Mail (seen)")));
    make_bundle(apps(), "Chess", plist("com.apple.Chess", "Chess"));
    set_modification_time(apps(), 1700000001);

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE, settled);
    QCOMPARE(data.appinfo.find(MAIL)->name, QString("Mail (seen)"));
    QVERIFY(data.appinfo.contains(CHESS));
    QCOMPARE(data.appinfo.size(), qsizetype(6));
    if (damage != "folder") {
        Programs::reset(); // waits for the index to be written
        QVERIFY(read_file(index).size() > 100);
        QVERIFY(read_file(index) != stored);
    }
}

void TestProgramsUpdate::update_stores_only_on_change() {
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

void TestProgramsUpdate::full_rebuild_refreshes_names_only() {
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

void TestProgramsUpdate::folder_timestamps() {
    install_usual_apps();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    set_modification_time(apps(), 1700000000, 250000000);
    set_modification_time(system_apps(), 1700000000, 750000000);
    store_timestamp(1700000000.5);

    QVERIFY(Programs::is_app_folders_recently_modified());
    // Stored only once the update it leads to is on the disk: a crash before
    // then finds the folders changed again. This process has seen them.
    QCOMPARE(stored_timestamp(), 1700000000.5);
    QVERIFY(!Programs::is_app_folders_recently_modified());
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(Programs::finish_saves());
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

void TestProgramsUpdate::icon_worker() {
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

void TestProgramsUpdate::icon_worker_needs_record_and_set_up() {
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

QTEST_GUILESS_MAIN(TestProgramsUpdate)
#include "tst_programs_update.moc"
