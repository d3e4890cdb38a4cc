// The scan that builds the catalogue from the application folders: the walk,
// a build from scratch, bundles made to break a scanner, app names, damaged
// and unreadable records.

#include "CategoryMembers.h"
#include "ScanFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ScanFixture;

// The tests run the real scan over throwaway application folders and compare the catalogue it
// produces with what was put there. Each test makes its own bundles, with install_usual_apps(),
// make_bundle() or an outside tool, then calls get_programs_menu_data(), or just the walk or the
// naming function. The record belongs to Programs and outlives a call, so tests that must see what
// is on disk call reset() before they load again. Functions ending in _data supply the rows for
// the test of the same name.
class TestProgramsScan : public QObject, public AppFolders {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so no row
    // sees the bundles or the stored file of the one before.
    void init() { setUpFolders(); }
    void cleanup() { tearDownFolders(); }
    void walk_finds_apps_at_any_depth_never_inside_bundles();
    void many_bundles_looked_at_together_keep_the_walks_order();
    void build_from_scratch();
    void build_from_scratch_translates_categories();
    void build_from_scratch_same_key_twice();
    void no_rebuild_loads_file_as_is();
    void damaged_entry_reads_its_bundle_again_data();
    void damaged_entry_reads_its_bundle_again();
    void hostile_bundles_are_listed_and_nothing_outside();
    void unreadable_menu_dat_rebuilds();
    void app_names_data();
    void app_names();
    void real_bundles_are_named_as_a_mac_names_them();
};

void TestProgramsScan::walk_finds_apps_at_any_depth_never_inside_bundles() {
    make_bundle(apps(), "Safari", plist("com.apple.Safari", "Safari"));
    make_bundle(apps() + "/Utilities", "Console", {});
    make_bundle(apps() + "/Suites/Office/2024", "Writer", {});
    const QString xcode = make_bundle(apps(), "Xcode", plist("com.apple.dt.Xcode", "Xcode"));
    // Instruments lies inside Xcode.app and is missing from the expected list: the walk reports a
    // bundle and does not go down into it.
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

    // The walk hands over paths one by one, and the order within a folder is up to the file
    // system, so the result is compared as a set further down.
    QStringList found;
    Programs::walk_app_folders([&found](const QString& path) { found.append(path); });

    QStringList expected{apps() + "/Safari.app",
                         apps() + "/Utilities/Console.app",
                         apps() + "/Suites/Office/2024/Writer.app",
                         xcode,
                         apps() + "/Linked.app",
                         system_apps() + "/Mail.app"};
    // A set alone would hide an app reported twice, which following the Loop link could cause. The
    // count of six has to match as well.
    QCOMPARE(found.size(), expected.size());
    QCOMPARE(QSet<QString>(found.begin(), found.end()),
             QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(found.last(), system_apps() + "/Mail.app"); // "/Applications" first

    // Root may read a folder whatever its permission bits say, so the unreadable folder can only
    // be tested as another user.
    if (geteuid() != 0) {
        const QString locked = apps() + "/Locked";
        make_bundle(locked, "Secret", {});
        QFile::setPermissions(locked, QFileDevice::Permissions{});
        QStringList again;
        Programs::walk_app_folders([&again](const QString& path) { again.append(path); });
        // The permissions come back before the comparison, because a failing QCOMPARE leaves the
        // function at once and the folder would then stay locked when cleanup() has to remove it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        // The app in the locked folder is not found, and the walk still goes on to everything
        // else: the same six as before.
        QCOMPARE(again.size(), expected.size());
    }
}

// Bundles are looked at on several threads once there are enough of them;
// the catalogue must still list them in the walk's order, each with its own
// facts, and the last place of a key must still win.
void TestProgramsScan::many_bundles_looked_at_together_keep_the_walks_order() {
    // Every third bundle goes into the Suite folder, 400 of the 1200, so the order has to hold
    // across folders too. Number 7 becomes folder "App 0007", identifier com.example.app7 and name
    // "Shown App 0007".
    for (int i = 0; i < 1200; ++i) {
        const QString name = QString("App %1").arg(i, 4, 10, QChar('0'));
        make_bundle(apps() + (i % 3 == 0 ? "/Suite" : ""), name,
                    plist(QString("com.example.app%1").arg(i), "Shown " + name));
    }
    // A key is made from the folder name and the identifier, so these two bundles share one. With
    // them there are 1202 bundles but only 1201 entries.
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
            // The folder name in the path tells which facts belong to the entry: "App 0012"
            // without its first four characters is 0012, read as 12, so the identifier must be
            // com.example.app12. Facts mixed up between threads would fail here.
            const QString folder = QFileInfo(entry.path).completeBaseName();
            QCOMPARE(entry.name, "Shown " + folder);
            QCOMPARE(*entry.bundleid, QString("com.example.app%1").arg(folder.mid(4).toInt()));
        }
    }
    QCOMPARE(data.appinfo.find("Twice#com.example.twice")->name, QString("Last place"));
    // In the walk's order: the key's first place kept its position, its last
    // place its entry.
    walked.removeAll(system_apps() + "/Twice.app");
    // The entry for Twice carries the system path but sits where the first place was walked.
    // Putting the first path back in the list makes it comparable, element by element, with the
    // walk that had its last place taken out.
    listed.replaceInStrings(system_apps() + "/Twice.app", apps() + "/Twice.app");
    QCOMPARE(listed, walked);
}

void TestProgramsScan::build_from_scratch() {
    install_usual_apps();
    // The stored timestamp is in seconds since the epoch with a fraction, so the clock's
    // milliseconds are divided by 1000 to compare with it.
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // NO_REBUILD loads a stored record, but none exists yet, so this call has to build one from
    // the folders.
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    const Programs::AppDefaults defaults = Programs::read_app_defaults();

    QCOMPARE(data.categories, defaults.categories);
    QCOMPARE(data.appinfo.size(), 5);
    QVERIFY(data.appinfo.contains(MIGRATION)); // hidden apps are still catalogued
    // Without a bundle identifier the key is the folder name with a plus for each space and ".app"
    // kept, so "My Tool.app" gives My+Tool.app. With an identifier it is the name, a hash sign and
    // the identifier, as in TextEdit#com.apple.TextEdit.
    QVERIFY(data.appinfo.contains("My+Tool.app"));
    QCOMPARE(data.appinfo.find("My+Tool.app")->name, QString("My Tool"));
    QVERIFY(!data.appinfo.find("My+Tool.app")->bundleid.has_value());
    const AppEntry* safari = data.appinfo.find(SAFARI);
    QCOMPARE(safari->path, apps() + "/Safari.app");
    QVERIFY(!safari->newinstc && !safari->runbkgd && !safari->hideapp);

    // Lists only for default categories with installed apps, in the file's order.
    QCOMPARE(data.apps.keys(), QStringList({"Internet", "Developer Tools"}));
    // Apps that the defaults place nowhere stay in the catalogue without a list: MIGRATION and
    // My+Tool.app are among the five entries but in neither category.
    QCOMPARE(members(data, "Internet"), QStringList({SAFARI, MAIL}));
    QCOMPARE(members(data, "Developer Tools"), QStringList({TERMINAL}));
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
    // The language is set before the build, because the category names go into the record already
    // translated and are then looked up under those names.
    Translation::init(Paths::catalogues(), "de_DE");
    // UPDATE with nothing stored ends in a build from scratch as well.
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QCOMPARE(data.categories.first(), QString("Produktivität"));
    QCOMPARE(members(data, "Entwicklerwerkzeuge"), QStringList({TERMINAL}));
}

void TestProgramsScan::build_from_scratch_same_key_twice() {
    // "/Applications" is walked first; the file system decides the order within a folder.
    make_bundle(apps(), "Chess", plist("com.apple.Chess", "Old Chess"));
    make_bundle(system_apps(), "Safari", plist("com.apple.Safari", "Safari"));
    make_bundle(system_apps(), "Chess", plist("com.apple.Chess", "Chess"));
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // Chess is the only bundle in the first folder, so its key is placed before Safari's whichever
    // of the two the second folder yields first. Its path and name, though, come from the later
    // bundle.
    QCOMPARE(data.appinfo.keys(), QStringList({CHESS, SAFARI}));
    QCOMPARE(data.appinfo.find(CHESS)->path, system_apps() + "/Chess.app");
    QCOMPARE(data.appinfo.find(CHESS)->name, QString("Chess"));
}

void TestProgramsScan::no_rebuild_loads_file_as_is() {
    install_usual_apps();
    // This first call builds the catalogue and writes the file that the rest of the test changes.
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // The file changed behind the program's back: read as it is.
    AppData other = Programs::app_record();
    other.recent = {"from the file"};
    write_file(Programs::get_app_data_file_path(), other.to_json());
    // With the bundle gone, any scan would drop Safari. Finding it in the record afterwards proves
    // that the file alone was read.
    QVERIFY(QDir(apps() + "/Safari.app").removeRecursively());
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.recent, QStringList({"from the file"}));
    QVERIFY(data.appinfo.contains(SAFARI)); // no scan
    // A change not saved yet is never read over.
    Programs::app_data().recent = {"unsaved"};
    // The change was made in memory without save_app_data(), so reading the file again would bring
    // back "from the file" and lose it.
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
    // QByteArray::replace() changes the array it is called on, so each row works on a copy and the
    // good entry stays whole for the next one.
    const auto damaged = [&good](const char* from, const char* to) {
        return QByteArray(good).replace(from, to);
    };
    // The column is declared as int, so the mode is passed as a number and cast back in the test.
    const int no_rebuild = int(RebuildMode::NO_REBUILD);
    // An entry without a usable path is dropped whole and made again from its bundle. The launch
    // option exists only in the entry, so newinstc comes back as false in these rows although true
    // was stored.
    QTest::newRow("path of the wrong type")
        << damaged(R"("path":"@PATH@")", R"("path":7)") << no_rebuild << true << false;
    QTest::newRow("path missing") << damaged(R"("path":"@PATH@",)", "") << no_rebuild << true
                                  << false;
    QTest::newRow("not an object") << QByteArray("[1,2]") << no_rebuild << true << false;
    QTest::newRow("no members") << QByteArray("{}") << no_rebuild << true << false;
    // Here the path is good, so the entry is kept and just the damaged member is made good. That
    // is why newinstc is still true, unlike in the rows above.
    QTest::newRow("name of the wrong type")
        << damaged(R"("name":"Text Editor")", R"("name":["Text Editor"])") << no_rebuild << true
        << true;
    QTest::newRow("bundle identifier of the wrong type")
        << damaged(R"("bundleid":"com.apple.TextEdit")", R"("bundleid":42)") << no_rebuild << true
        << true;
    // The option that cannot be read becomes false, and its neighbour newinstc keeps the stored
    // true: one bad option does not reset the others.
    QTest::newRow("launch option of the wrong type")
        << damaged(R"("runbkgd":false)", R"("runbkgd":"no")") << no_rebuild << true << true;
    // An update must not take the app for a new one that the defaults place.
    QTest::newRow("dropped, then an update") << damaged(R"("path":"@PATH@")", R"("path":null)")
                                             << int(RebuildMode::UPDATE) << true << false;
    // A full rebuild refreshes the apps already in the record and does not add others, so the
    // dropped entry has to be put back apart from that.
    QTest::newRow("dropped, then a full rebuild")
        << damaged(R"("path":"@PATH@")", R"("path":{})") << int(RebuildMode::FULL_REBUILD) << true
        << false;
    // The last column has no effect in this row, since there is no entry left whose launch option
    // could be checked.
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
    // The defaults put TextEdit into Productivity during this build. The steps below rely on that,
    // as taking it out of the category must succeed.
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    // The user's own place for it: out of its default category, into one of
    // theirs, pinned, opened as a new instance.
    QVERIFY(Programs::unset_app_category(textedit, "Productivity"));
    Programs::create_app_category("Work");
    QVERIFY(Programs::set_app_category(textedit, "Work"));
    Programs::pin_app(textedit);
    Programs::app_data().appinfo.find(textedit)->newinstc = true;
    QVERIFY(Programs::save_app_data());
    // This is a copy, not a reference, so it still holds the state before the damage once the
    // record has been dropped and loaded again.
    const AppData before = Programs::app_record();
    store_timestamp(*Platform::modification_time(system_apps())); // the folders did not change

    const QString path = Programs::get_app_data_file_path();
    QByteArray stored = read_file(path);
    // The text must equal what to_json() writes byte for byte, with the same member order and no
    // spaces. If the format changes, this has to change with it.
    const QByteArray original =
        QByteArray(R"("TextEdit#com.apple.TextEdit":)") +
        QByteArray(R"({"bundleid":"com.apple.TextEdit","appkey":"TextEdit#com.apple.TextEdit",)"
                   R"("name":"Text Editor","path":")") +
        bundle.toUtf8() + R"(","newinstc":true,"runbkgd":false,"hideapp":false})";
    // Without this check a text that did not match would make the replacement do nothing, and the
    // test would pass on an undamaged file.
    QVERIFY2(stored.contains(original), stored.constData());
    stored.replace(original, R"("TextEdit#com.apple.TextEdit":)" +
                                 QByteArray(entry).replace("@PATH@", bundle.toUtf8()));
    write_file(path, stored);
    if (!installed) {
        QVERIFY(QDir(bundle).removeRecursively());
    }
    // The next call starts like a new run, with no record in memory, so what it returns has to
    // come from the damaged file and the bundles.
    Programs::reset();

    const AppData& data = Programs::get_programs_menu_data(static_cast<RebuildMode>(mode));
    AppData expected = before;
    if (installed) {
        // All else about the entry must be as before the damage. Only the launch option depends on
        // whether the entry was kept or made anew.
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
        // Both parameters are copies, so emptying their catalogues does not touch the caller's
        // records. What is left for the comparison is everything else, such as pins and category
        // lists, where order does count.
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
    QCOMPARE(members(data, "Work").contains(textedit), installed);
    // find() gives null when a category has no list, and either that or a list without TextEdit
    // will do. If it were back here, the repair would have treated it as a new app and placed it
    // by the defaults.
    QVERIFY(!data.apps.find("Productivity") || !data.apps.find("Productivity")->contains(textedit));
    QVERIFY(same_apart_from_order(data, expected));
    // Mended on disk too: the next start reads it without repairs.
    Programs::finish_saves();
    QStringList repairs;
    const auto back = AppData::from_json(read_file(path), &repairs);
    // Reading can succeed and still have mended something, so the list of repairs must be empty
    // too. Otherwise the damage would still be in the file.
    QVERIFY(back && repairs.isEmpty());
    QVERIFY(same_apart_from_order(*back, expected));
}

void TestProgramsScan::hostile_bundles_are_listed_and_nothing_outside() {
    install_usual_apps();
    QProcess make;
    make.start(MAKE_APPS, {"--hostile", root_->path()});
    // The tool has a minute to finish, and its exit code is checked as well, since a run that
    // stopped halfway would leave bundles missing and the failures below would mislead.
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);

    const AppData* data = nullptr;
    // The scan runs inside a function that captures standard output, so its result is carried out
    // through a pointer. It points to the record that Programs keeps and is still valid after the
    // call.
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
        {"Bad+Identifier.app", "Bad Identifier"}, // a line break parts words, a bell goes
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
        // The pointer is checked before its name is read, and the message gives the key, as a
        // failure in a loop would not otherwise show which bundle is missing.
        QVERIFY2(entry, qPrintable(it.key()));
        QCOMPARE(entry->name, it.value());
    }
    // The usual apps, the hostile ones, and nothing from the link to "/".
    QCOMPARE(data->appinfo.size(), 5 + expected.size());
    // A path reached through the link at "root" also begins with the application folder, so the
    // prefix test alone would let it pass. It is ruled out separately.
    for (const auto& [key, entry] : data->appinfo) {
        const bool ours =
            entry.path.startsWith(apps() + "/") || entry.path.startsWith(system_apps() + "/");
        QVERIFY2(ours && !entry.path.startsWith(apps() + "/root/"), qPrintable(entry.path));
    }
    // What was written reads back.
    Programs::reset();
    // load_app_data() reads the stored file without a scan, so this shows that the odd names and
    // identifiers survive being written and parsed.
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_data().appinfo.size(), 5 + expected.size());
}

void TestProgramsScan::unreadable_menu_dat_rebuilds() {
    install_usual_apps();
    write_file(Programs::get_app_data_file_path(), "{\"categories\": ");
    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.appinfo.size(), 5);
    // The file that could not be parsed is set aside byte for byte under another name before a new
    // one takes its place, so its content is not lost.
    QCOMPARE(read_file(Programs::get_app_data_file_path() + ".corrupt"),
             QByteArray("{\"categories\": "));
    QVERIFY(QFileInfo(Programs::get_app_data_file_path()).isFile());
}

void TestProgramsScan::app_names_data() {
    QTest::addColumn<QVariantMap>("info"); // empty: no Info.plist
    QTest::addColumn<QVariantMap>(
        "folders");                         // localization folder -> InfoPlist.strings (null: none)
    QTest::addColumn<QStringList>("names"); // shown in English, German, Japanese

    // Most rows share this Info.plist: its own name is "Calc", and the flag lets the strings files
    // override it. "Calc" in a result therefore means that no strings file gave a name.
    const QVariantMap named{{"CFBundleName", "Calc"}, {"LSHasLocalizedDisplayName", true}};
    QStringEncoder utf16le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf16be(QStringEncoder::Utf16BE);
    // As Xcode writes them: a comment, quoted keys, UTF-16 with a mark.
    const auto xcode = [&utf16le](const QString& name) {
        return QByteArray(utf16le.encode("/* Localized versions of Info.plist keys */\n\n"
                                         "\"CFBundleName\" = \"Calc\";\n"
                                         "\"CFBundleDisplayName\" = \"" +
                                         name + "\";\n"));
    };
    const auto plain = [](const QString& name) {
        return QString("CFBundleDisplayName = \"" + name + "\";\n").toUtf8();
    };
    const QVariantMap three{{"en.lproj", xcode("Calculator")},
                            {"de.lproj", xcode("Rechner")},
                            {"ja.lproj", xcode("計算機")}};
    const QStringList localized{"Calculator", "Rechner", "計算機"};

    QTest::newRow("no Info.plist")
        << QVariantMap() << QVariantMap() << QStringList{"Sample", "Sample", "Sample"};
    // This row and the two after it show the order within Info.plist: the display name, then the
    // bundle name, then the name of the folder. An identifier alone does not serve as a name.
    QTest::newRow("display name first")
        << QVariantMap{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Bundle"}}
        << QVariantMap() << QStringList{"Shown", "Shown", "Shown"};
    QTest::newRow("bundle name") << QVariantMap{{"CFBundleName", "Bundle"}} << QVariantMap()
                                 << QStringList{"Bundle", "Bundle", "Bundle"};
    QTest::newRow("folder name") << QVariantMap{{"CFBundleIdentifier", "x"}} << QVariantMap()
                                 << QStringList{"Sample", "Sample", "Sample"};
    QTest::newRow("without the flag, strings files do not count")
        << QVariantMap{{"CFBundleName", "Calc"}} << three << QStringList{"Calc", "Calc", "Calc"};
    QTest::newRow("flag false") << QVariantMap{{"CFBundleName", "Calc"},
                                               {"LSHasLocalizedDisplayName", false}}
                                << three << QStringList{"Calc", "Calc", "Calc"};
    // The flag may be a number instead of a boolean, and 1 counts as true.
    QTest::newRow("flag as number 1")
        << QVariantMap{{"CFBundleName", "Calc"}, {"LSHasLocalizedDisplayName", 1}} << three
        << localized;
    QTest::newRow("quoted keys in UTF-16, as Xcode writes") << named << three << localized;
    QTest::newRow("unquoted keys in UTF-8") << named
                                            << QVariantMap{{"en.lproj", plain("Calculator")},
                                                           {"de.lproj", plain("Rechner")},
                                                           {"ja.lproj", plain("計算機")}}
                                            << localized;
    // There is no Japanese folder here, so the third result falls back to English.
    QTest::newRow("UTF-16 without a mark, CRLF lines")
        << named
        << QVariantMap{{"en.lproj", QByteArray(utf16be.encode("CFBundleDisplayName = "
                                                              "\"Calculator\";\r\n"))},
                       {"de.lproj", QByteArray(utf16be.encode("CFBundleDisplayName = "
                                                              "\"Rechner\";\r\n"))}}
        << QStringList{"Calculator", "Rechner", "Calculator"};
    QTest::newRow("the old folder names") << named
                                          << QVariantMap{{"English.lproj", plain("Calculator")},
                                                         {"German.lproj", plain("Rechner")},
                                                         {"Japanese.lproj", plain("計算機")}}
                                          << localized;
    // The user's region comes before the bare language, so German takes de-DE.lproj and leaves
    // de.lproj alone. Folder names may join the two parts with a hyphen or an underscore.
    QTest::newRow("a region's folder, and its language's")
        << named
        << QVariantMap{{"en_US.lproj", plain("Calculator")},
                       {"de-DE.lproj", plain("Rechner")},
                       {"ja_JP.lproj", plain("計算機")},
                       {"de.lproj", plain("not this one")}}
        << localized;
    QTest::newRow("only the bundle name localized")
        << named
        << QVariantMap{{"en.lproj", QByteArray("CFBundleName = Calculator;")},
                       {"de.lproj", QByteArray("\"CFBundleName\" = \"Rechner\";")}}
        << QStringList{"Calculator", "Rechner", "Calculator"};
    // German finds its folder by language. English and Japanese have none, and the development
    // region sends them to German.lproj too. French is nobody's choice.
    QTest::newRow("the development region where no language fits")
        << QVariantMap{{"CFBundleName", "Calc"},
                       {"LSHasLocalizedDisplayName", true},
                       {"CFBundleDevelopmentRegion", "German"}}
        << QVariantMap{{"German.lproj", plain("Rechner")}, {"fr.lproj", plain("Calculette")}}
        << QStringList{"Rechner", "Rechner", "Rechner"};
    QTest::newRow("English where neither fits")
        << named
        << QVariantMap{{"en.lproj", plain("Calculator")}, {"fr.lproj", plain("Calculette")}}
        << QStringList{"Calculator", "Calculator", "Calculator"};
    QTest::newRow("no folder for any of them")
        << named << QVariantMap{{"fr.lproj", plain("Calculette")}}
        << QStringList{"Calc", "Calc", "Calc"};
    // The null value makes the folder without its file. German is matched by name but finds
    // nothing to read there, and the search goes on to English.
    QTest::newRow("a folder without a strings file gives way to the next")
        << named << QVariantMap{{"de.lproj", QVariant()}, {"en.lproj", plain("Calculator")}}
        << QStringList{"Calculator", "Calculator", "Calculator"};
    // Doubled backslashes put the escapes themselves into the file. \U00C9 is read as É, and the
    // line break in the German name is shown as a space, so that a name stays on one line.
    QTest::newRow("escapes and comments")
        << named
        << QVariantMap{{"en.lproj", QByteArray("// c\nCFBundleDisplayName /* c */ = "
                                               "\"\\\"Calc\\\" \\U00C9dition\";")},
                       {"de.lproj", QByteArray("CFBundleDisplayName = \"Rechner\\nPro\";")}}
        << QStringList{"\"Calc\" Édition", "Rechner Pro", "\"Calc\" Édition"};
    // The Japanese folder is no fallback for the others: English and German show the bundle name.
    QTest::newRow("binary property list")
        << named
        << QVariantMap{{"ja.lproj",
                        PropertyList::to_binary(QVariantMap{{"CFBundleDisplayName", "計算機"}})}}
        << QStringList{"Calc", "Calc", "計算機"};
    // These bytes are not valid UTF-8, so the reader has to fall back to MacRoman to get the
    // umlauts.
    QTest::newRow("MacRoman") << named
                              << QVariantMap{{"de.lproj",
                                              QByteArray("CFBundleDisplayName = "
                                                         "\"Z\x8Ahler f\x9Fr B\x9Fro\";")}}
                              << QStringList{"Calc", "Zähler für Büro", "Calc"};
    // An empty localized name counts as none, so the app never appears without a name.
    QTest::newRow("empty value") << named << QVariantMap{{"en.lproj", plain("")}}
                                 << QStringList{"Calc", "Calc", "Calc"};
    QTest::newRow("unreadable strings file")
        << named << QVariantMap{{"de.lproj", QByteArray("CFBundleDisplayName = \"Rech")}}
        << QStringList{"Calc", "Calc", "Calc"};
}

void TestProgramsScan::app_names() {
    QFETCH(QVariantMap, info);
    QFETCH(QVariantMap, folders);
    QFETCH(QStringList, names);
    const QString bundle = make_bundle(apps(), "Sample", info);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const QString folder = bundle + "/Contents/Resources/" + it.key();
        QDir().mkpath(folder);
        // An invalid variant stands for a folder without a strings file. Writing an empty file
        // instead would test a different case.
        if (it.value().isValid()) {
            write_file(folder + "/InfoPlist.strings", it.value().toByteArray());
        }
    }
    // Each list goes from the most specific tag to the general one, and its position matches that
    // of the expected name in the row.
    const QList<QStringList> languages = {{"en-US", "en"}, {"de-DE", "de"}, {"ja-JP", "ja"}};
    for (qsizetype i = 0; i < languages.size(); ++i) {
        QCOMPARE(Programs::get_app_name(bundle, languages[i]), names[i]);
    }
}

// The name, identifier and strings files of real apps (real-bundles/, with
// where each came from in its manifest), read for four languages.
void TestProgramsScan::real_bundles_are_named_as_a_mac_names_them() {
    const QString root = QStringLiteral(OMBRIX_SOURCE_DIR) + "/tests/programs/real-bundles";
    const QJsonArray manifest = QJsonDocument::fromJson(read_file(root + "/manifest.json")).array();
    // A manifest that is missing or cannot be parsed gives an empty array, and the loop below
    // would then pass without checking a single app.
    QVERIFY(manifest.size() >= 10);
    const QList<std::pair<QString, QStringList>> languages = {{"en", {"en-US", "en"}},
                                                              {"de", {"de-DE", "de"}},
                                                              {"ja", {"ja-JP", "ja"}},
                                                              {"ru", {"ru-RU", "ru"}}};
    for (const QJsonValue& app : manifest) {
        const QString bundle = root + "/" + app["bundle"].toString();
        const auto info = PropertyList::read_dict_file(bundle + "/Contents/Info.plist");
        QVERIFY2(info.has_value(), qPrintable(bundle));
        // Known by its identifier where it has one, in every language alike.
        QCOMPARE(Programs::generate_appkey(bundle).bundleid.has_value(),
                 info->contains("CFBundleIdentifier"));
        for (const auto& [code, tags] : languages) {
            // A language the manifest does not list is compared as an empty string, not skipped.
            QCOMPARE(Programs::get_app_name(bundle, tags), app["expected"][code].toString());
        }
    }
}

// The tests need an event loop but no display, so they run under a QCoreApplication. The include
// below is needed because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestProgramsScan)
#include "tst_programs_scan.moc"
