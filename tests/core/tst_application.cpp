/*
 * Exercises the back end's start-up, its path lookup, login item, log and identity calls, and
 * compares what they leave on disk or print with fixed expectations. The start-up tests share one
 * path: a BackEndHome comes first because the user paths follow it, a preferences file is put in
 * place or left out, Application::init() runs inside capture_stdout, and the file is then read
 * back. Helper programs are replaced by scripts, found through environment settings that last as
 * long as their ScopedEnv. The log switch outlives a single test, so the tests that set it put the
 * old value back.
 */
#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Files.h"
#include "core/LoginItem.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

using namespace TestSupport;

namespace {

// Writes a shell script that stands for diskutil: it notes its arguments, prints the given answer
// and ends with the given status. The returned path names the call record, which does not exist
// until the script first runs; read_only_detection() uses that to tell that the tool was not
// started.
QString fake_diskutil(const QString& dir, const QByteArray& answer, int status) {
    // The record is appended to, so a second call would show up as a second line. The quoted
    // 'PLIST' marker keeps the shell from expanding anything inside the answer.
    write_script(dir + "/diskutil", "echo \"$@\" >> \"" + dir.toUtf8() + "/diskutil.calls\"\n" +
                                        "cat <<'PLIST'\n" + answer + "\nPLIST\nexit " +
                                        QByteArray::number(status) + "\n");
    return dir + "/diskutil.calls";
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void first_start_creates_prefs_and_folders();
    void version_stamp_data();
    void version_stamp();
    void migration_adds_update_check_keys();
    void migration_adds_one_expanded_category_key();
    void corrupt_prefs_file_is_moved_aside();
    void first_run_only_without_a_prefs_file_data();
    void first_run_only_without_a_prefs_file();
    void leftovers_of_cut_short_writes_go_at_start();
    void user_paths_follow_home();
    void bundle_paths_inside_and_outside_a_bundle();
    void read_only_detection_data();
    void read_only_detection();
    void standin_diskutil_reports_writability();
    void launch_agent_file();
    void launch_agent_escapes_folder_for_xml();
    void log_writes_only_with_debug_switch();
    void log_lines_do_not_interleave_between_threads();
    void identity();
};

void TestApplication::first_start_creates_prefs_and_folders() {
    BackEndHome home;
    const QByteArray output = capture_stdout([] { Application::init(); });

    const QVariantMap prefs = read_prefs_file();
    // A QVariantMap returns its keys sorted, so ALL_PREF_KEYS must be in that order too. A missing
    // key and an extra one both fail here.
    QCOMPARE(prefs.keys(), ALL_PREF_KEYS);
    QCOMPARE(prefs.value("Version").toString(), QString("1.0"));
    QCOMPARE(prefs.value("FirstRun").toBool(), true);
    QCOMPARE(prefs.value("LaunchStartup").toBool(), true);
    // The stored type is checked, not the value: a property list keeps reals and integers apart,
    // and an integer reads back as LongLong, as the next line shows.
    QCOMPARE(prefs.value("AppFolderLastModTS").typeId(), QMetaType::Double);
    QCOMPARE(prefs.value("MaxRecentApps").typeId(), QMetaType::LongLong);
    QVERIFY(QFileInfo(home.file("Library/Application Support/Ombrix4Mac/icons")).isDir());
    QVERIFY(QFileInfo(home.file("Library/Caches/Ombrix4Mac/updates")).isDir());
    QVERIFY(!Application::is_updated_ver());
    QVERIFY(!Application::is_read_only());

    // This test does not set the log switch, so the messages can only be expected when it happens
    // to be on.
    if (Application::is_log_enabled()) {
        QVERIFY(output.contains("Application.init(): Initializing app prefs file '" +
                                Paths::prefs_file().toUtf8() + "'"));
        QVERIFY(output.contains("Application.init(): Creating app data folder '"));
        QVERIFY(output.contains("Application.init(): Creating app update cache folder '"));
        QVERIFY(output.contains("Executable path: "));
    }

    // A second start changes nothing and creates nothing anew.
    const QByteArray before = read_file(Paths::prefs_file());
    const QByteArray again = capture_stdout([] { Application::init(); });
    // Compared as bytes, so a change of key order or of format would be noticed as well as a
    // changed value.
    QCOMPARE(read_file(Paths::prefs_file()), before);
    QVERIFY(!again.contains("Initializing app prefs file"));
    QVERIFY(!again.contains("Creating app data folder"));
}

// Two outcomes are kept apart: "updated" is true just for a stored version older than 1.0, while
// "rewritten" is also true when the version is empty or missing and has to be filled in.
void TestApplication::version_stamp_data() {
    QTest::addColumn<QVariant>("stored"); // invalid QVariant: no Version key
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("older") << QVariant("0.9") << false << "1.0" << true << true;
    // A pre-release sorts before its release: 1.0rc1 is older than 1.0, so going from one to the
    // other counts as an update.
    QTest::newRow("older pre-release") << QVariant("1.0rc1") << false << "1.0" << true << true;
    QTest::newRow("equal") << QVariant("1.0") << false << "1.0" << false << false;
    // 1.0.0 and 1.0 count as the same version, so the stored spelling stays and the file is not
    // written at all.
    QTest::newRow("equal, binary file stays binary")
        << QVariant("1.0.0") << true << "1.0.0" << false << false;
    QTest::newRow("newer left alone") << QVariant("2.0") << true << "2.0" << false << false;
    // With no earlier version to compare, the file is stamped 1.0 but the start is not reported as
    // an update.
    QTest::newRow("empty") << QVariant("") << false << "1.0" << false << true;
    QTest::newRow("missing") << QVariant() << false << "1.0" << false << true;
}

void TestApplication::version_stamp() {
    QFETCH(QVariant, stored);
    QFETCH(bool, binary);
    QFETCH(QString, expected);
    QFETCH(bool, updated);
    QFETCH(bool, rewritten);

    BackEndHome home;
    QVariantMap prefs;
    // With all known keys present, the key migrations tested further down have nothing to add, so
    // a rewrite can only come from the version.
    for (const QString& key : ALL_PREF_KEYS) {
        prefs.insert(key, false);
    }
    prefs.insert("MaxRecentApps", 7);
    // The loop above also stored false under Version. Removing it lets an invalid "stored" value
    // stand for a file without that key.
    prefs.remove("Version");
    if (stored.isValid()) {
        prefs.insert("Version", stored);
    }
    const QByteArray content =
        binary ? PropertyList::to_binary(prefs) : PropertyList::to_xml(prefs);
    write_file(Paths::prefs_file(), content);

    capture_stdout([] { Application::init(); });

    QCOMPARE(Application::is_updated_ver(), updated);
    const QVariantMap after = read_prefs_file();
    QCOMPARE(after.value("Version").toString(), expected);
    QCOMPARE(after.value("MaxRecentApps").toInt(), 7); // nothing else touched
    // The file is compared with the exact bytes written before init(). For the binary rows this
    // also shows that the file was not converted to XML.
    QCOMPARE(read_file(Paths::prefs_file()) != content, rewritten);
}

// The file is from version 0.8 and lacks CheckForUpdates, so a key migration and a version stamp
// happen in the same start. UpdateInProgress is stored as true to show that it is reset; in the
// next test, where CheckForUpdates is present, the same value survives.
void TestApplication::migration_adds_update_check_keys() {
    BackEndHome home;
    QVariantMap prefs{{"Version", "0.8"},
                      {"OneExpAppCat", true},
                      {"UpdateInProgress", true},
                      {"MaxRecentApps", 15}};
    write_file(Paths::prefs_file(), PropertyList::to_xml(prefs));

    capture_stdout([] { Application::init(); });

    const QVariantMap after = read_prefs_file();
    // Both keys come from the defaults, even the one that was present.
    QCOMPARE(after.value("CheckForUpdates"), QVariant(true));
    QCOMPARE(after.value("UpdateInProgress"), QVariant(false));
    QCOMPARE(after.value("OneExpAppCat"), QVariant(true));
    QCOMPARE(after.value("MaxRecentApps").toInt(), 15);
    QCOMPARE(after.value("Version").toString(), QString("1.0"));
    QVERIFY(Application::is_updated_ver());
}

// The version is already 1.0 and both update keys are there, so the only change left for init() is
// adding OneExpAppCat with its default, false.
void TestApplication::migration_adds_one_expanded_category_key() {
    BackEndHome home;
    QVariantMap prefs{{"Version", "1.0"}, {"CheckForUpdates", false}, {"UpdateInProgress", true}};
    write_file(Paths::prefs_file(), PropertyList::to_xml(prefs));

    capture_stdout([] { Application::init(); });

    const QVariantMap after = read_prefs_file();
    // The full key list shows that migration is not a general fill-in: MaxRecentApps and the other
    // absent keys stay absent from the file.
    QCOMPARE(after.keys(),
             QStringList({"CheckForUpdates", "OneExpAppCat", "UpdateInProgress", "Version"}));
    QCOMPARE(after.value("OneExpAppCat"), QVariant(false));
    QCOMPARE(after.value("CheckForUpdates"), QVariant(false));
    QCOMPARE(after.value("UpdateInProgress"), QVariant(true));
}

void TestApplication::corrupt_prefs_file_is_moved_aside() {
    BackEndHome home;
    const QString path = Paths::prefs_file();
    write_file(path, "<plist><dict><key>Version</key>"); // cut off mid-write

    capture_stdout([] { Application::init(); });

    // The broken file keeps its bytes under the new name, while its old path gets a fresh file of
    // defaults, which is why FirstRun is true again.
    QCOMPARE(read_file(path + ".corrupt"), QByteArray("<plist><dict><key>Version</key>"));
    QCOMPARE(read_prefs_file().value("FirstRun"), QVariant(true));
    QCOMPARE(read_prefs_file().value("Version").toString(), QString("1.0"));

    // A second broken file keeps the first one's copy and gets a name of its own.
    write_file(path, "not a property list");
    // No init() this time: PrefsFile::read() does the moving aside and the return to defaults by
    // itself.
    const QVariantMap prefs = PrefsFile::read();
    QCOMPARE(prefs.value("Version").toString(), QString("1.0"));
    QCOMPARE(read_file(path + ".corrupt"), QByteArray("<plist><dict><key>Version</key>"));
    // The pattern needs a dash after "corrupt", so the first copy, which ends in plain ".corrupt",
    // is not counted.
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({"Ombrix4Mac.plist.corrupt-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(read_file(QFileInfo(path).absolutePath() + "/" + aside.first()),
             QByteArray("not a property list"));
    // The defaults were not just returned but also written: the path holds a readable dictionary
    // again.
    QVERIFY(PropertyList::read_dict_file(path).has_value());

    // A property list whose top level is not a dictionary is no preferences file either.
    write_file(path, PropertyList::to_xml(QVariantList{1, 2}));
    // The array parses without error, so it is the check for a dictionary that rejects it. The 10
    // is the default, as the file held no such key.
    QCOMPARE(PrefsFile::read().value("MaxRecentApps").toInt(), 10);
    QVERIFY(PropertyList::read_dict_file(path).has_value());
}

void TestApplication::first_run_only_without_a_prefs_file_data() {
    QTest::addColumn<QString>("file"); // what stands at the preferences file's path
    QTest::addColumn<bool>("first_run");
    QTest::newRow("nothing") << "missing" << true;
    QTest::newRow("a file that cannot be read") << "unreadable" << false;
    QTest::newRow("a file that cannot be parsed") << "corrupt" << true; // moved aside: a new start
    QTest::newRow("a file of an earlier start") << "seeded" << false;
}

// The first run (set-up window, welcome) is told by the preferences file:
// one that stands there but cannot be read is Ombrix's own from an earlier
// start, so the welcome never comes back for it, however often it is read.
void TestApplication::first_run_only_without_a_prefs_file() {
    QFETCH(QString, file);
    QFETCH(bool, first_run);
    BackEndHome home;
    const QString path = Paths::prefs_file();
    // QFile::link() does not create folders, so the preferences folder has to exist before the
    // link is made.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (file == "unreadable") {
        // Reading fails at once (root reads any file whatever its mode).
        QVERIFY(QFile::link("/proc/self/mem", path));
    } else if (file == "corrupt") {
        write_file(path, "<plist><dict><key>Version</key>");
    } else if (file == "seeded") {
        write_file(path,
                   PropertyList::to_xml(QVariantMap{{"FirstRun", false}, {"Version", "1.0"}}));
    }
    capture_stdout([] { Application::init(); });
    // Three reads catch a first read that alters what the next one sees, for instance by putting a
    // new file at the path.
    for (int read = 0; read < 3; ++read) {
        const Prefs::Dict prefs = PrefsFile::read();
        QCOMPARE(Prefs::get(prefs, Prefs::FIRST_RUN), first_run);
        QCOMPARE(Prefs::get(prefs, Prefs::VERSION), QString("1.0"));
        // The seeded file was written without MaxRecentApps and the unreadable one yields nothing,
        // so the 10 in those rows has to come from the defaults.
        QCOMPARE(Prefs::get(prefs, Prefs::MAX_RECENT_APPS), 10);
    }
    if (file == "unreadable") {
        // An atomic write would have put a regular file in place of the link, and symLinkTarget()
        // would then be empty.
        QCOMPARE(QFileInfo(path).symLinkTarget(), QString("/proc/self/mem")); // never replaced
    }
}

// Two shapes of name count as leftovers of the preferences file: its name plus ".tmp-" and six
// characters, or plus a dot and six characters. The ".corrupt" copy has seven letters after the
// dot and stays, as does a temporary file that belongs to another target.
void TestApplication::leftovers_of_cut_short_writes_go_at_start() {
    BackEndHome home;
    const QString folder = QFileInfo(Paths::prefs_file()).absolutePath();
    const QStringList others = {"Ombrix4Mac.plist.corrupt", "com.other.plist.tmp-a1B2c3"};
    for (const QString& name :
         others + QStringList{"Ombrix4Mac.plist.tmp-a1B2c3", "Ombrix4Mac.plist.Xy34Zw"}) {
        write_file(folder + "/" + name, "x");
    }
    capture_stdout([] { Application::init(); });
    // Ombrix4Mac.plist was not among the files written above; init() created it in the same start
    // that removed the leftovers.
    QCOMPARE(folder_entries(folder), QStringList({"Ombrix4Mac.plist", "Ombrix4Mac.plist.corrupt",
                                                  "com.other.plist.tmp-a1B2c3"}));
}

void TestApplication::user_paths_follow_home() {
    BackEndHome home;
    QCOMPARE(Paths::prefs_file(), home.file("Library/Preferences/Ombrix4Mac.plist"));
    QCOMPARE(Paths::appdata(), home.file("Library/Application Support/Ombrix4Mac"));
    QCOMPARE(Paths::menu_icons(), home.file("Library/Application Support/Ombrix4Mac/icons"));
    QCOMPARE(Paths::update_cache(), home.file("Library/Caches/Ombrix4Mac/updates"));
    // Only the folder and the suffix of the agent file are fixed here, so its name can change
    // without breaking this test.
    QVERIFY(Paths::launch_agent_file().startsWith(home.file("Library/LaunchAgents/")));
    QVERIFY(Paths::launch_agent_file().endsWith(".plist"));
}

void TestApplication::bundle_paths_inside_and_outside_a_bundle() {
    // Runs a program that prints "key=value" lines and returns them as a map. If the program
    // cannot be started or does not finish in time, the map is empty and the comparisons with
    // non-empty values fail.
    const auto probe = [](const QString& exe) {
        QProcess process;
        process.start(exe, {});
        if (!process.waitForFinished()) {
            return QVariantMap{};
        }
        QVariantMap values;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            // The split is at the first "=", so a value may contain more of them. Requiring a
            // position above 0 drops the empty piece after the last line break and lines without a
            // key.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) {
                values.insert(QString::fromUtf8(line.left(eq)),
                              QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        return values;
    };

    // Outside a bundle: a development run, resources from the build tree.
    const QVariantMap dev = probe(PATHS_PROBE);
    // This check has to hold for the two after it to mean anything: a key that is absent from the
    // map also reads as an empty string.
    QCOMPARE(dev.value("frozen").toString(), QString("false"));
    QCOMPARE(dev.value("parent_exe").toString(), QString());
    QCOMPARE(dev.value("bundle").toString(), QString());
    QVERIFY(QFileInfo(dev.value("resources").toString() + "/defaults/baseprefs.toml").isFile());

    // Inside the layout a shipped product has.
    QTemporaryDir dir;
    const QString app = dir.filePath("Ombrix.app");
    // The back end is a bundle nested in the product's bundle. Three folders up from
    // Ombrix4Mac.app is Ombrix.app, which is what parent_bundle must come out as.
    const QString backend = app + "/Contents/Resources/Ombrix4Mac.app";
    QVERIFY(QDir().mkpath(backend + "/Contents/MacOS"));
    // The program finds its bundle from where it lies, so the probe is copied into the layout.
    // QFile::copy() makes no folders, hence the mkpath() before it, and it carries the permissions
    // over, so the copy can be run.
    QVERIFY(QFile::copy(PATHS_PROBE, backend + "/Contents/MacOS/ombrixsrv"));
    const QVariantMap frozen = probe(backend + "/Contents/MacOS/ombrixsrv");
    QCOMPARE(frozen.value("frozen").toString(), QString("true"));
    QCOMPARE(frozen.value("bundle").toString(), backend);
    QCOMPARE(frozen.value("updater").toString(), backend + "/Contents/Helpers");
    QCOMPARE(frozen.value("parent_exe").toString(), app + "/Contents/MacOS/Ombrix");
    QCOMPARE(frozen.value("parent_bundle").toString(), app);
    QCOMPARE(frozen.value("resources").toString(), backend + "/Contents/Resources");
    QCOMPARE(frozen.value("locales").toString(), backend + "/Contents/Resources/locales");
    QCOMPARE(frozen.value("image").toString(), backend + "/Contents/Resources/img/icon.png");
}

// The answer is "read-only" under three conditions together: the program lies below /Volumes,
// diskutil ends with status 0, and its property list holds WritableVolume as false. The rows after
// the first break one condition at a time and expect false.
void TestApplication::read_only_detection_data() {
    QTest::addColumn<QString>("exe"); // below the stand-in system root
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QString>("volume"); // argument diskutil gets; empty: not run

    const QByteArray ro = PropertyList::to_xml(QVariantMap{{"WritableVolume", false}});
    const QByteArray rw = PropertyList::to_xml(QVariantMap{{"WritableVolume", true}});
    const QString exe =
        "/Volumes/Ombrix 1.0/Ombrix.app/Contents/Resources/Ombrix4Mac.app/Contents/MacOS/ombrixsrv";
    QTest::newRow("disk image") << exe << ro << 0 << true << "/Volumes/Ombrix 1.0";
    QTest::newRow("writable volume") << exe << rw << 0 << false << "/Volumes/Ombrix 1.0";
    // The output is the same as for the disk image; status 1 alone makes it worthless.
    QTest::newRow("diskutil fails") << exe << ro << 1 << false << "/Volumes/Ombrix 1.0";
    QTest::newRow("not a property list")
        << exe << QByteArray("garbage") << 0 << false << "/Volumes/Ombrix 1.0";
    QTest::newRow("key missing") << exe << PropertyList::to_xml(QVariantMap{{"VolumeName", "x"}})
                                 << 0 << false << "/Volumes/Ombrix 1.0";
    // The script would answer "read-only" if it were asked, so the expected false shows that the
    // path alone decided.
    QTest::newRow("applications folder")
        << "/Applications/Ombrix.app/Contents/MacOS/Ombrix" << ro << 0 << false << "";
    // Comparing with "/Volumes" and no closing slash would wrongly take this path for a mounted
    // volume.
    QTest::newRow("name only starts like Volumes")
        << "/VolumesX/Ombrix.app/Contents/MacOS/Ombrix" << ro << 0 << false << "";
}

void TestApplication::read_only_detection() {
    QFETCH(QString, exe);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(bool, read_only);
    QFETCH(QString, volume);

    QTemporaryDir tools;
    QTemporaryDir root;
    const QString calls = fake_diskutil(tools.path(), answer, status);
    // Both settings must be in force before the call below: one leads the tool lookup to the
    // script, the other moves the system root, so "/Volumes" is looked for below the temporary
    // folder.
    ScopedEnv tools_env("OMBRIX_TOOLS_DIR", tools.path().toUtf8());
    ScopedEnv root_env("OMBRIX_SYSROOT", root.path().toUtf8());

    QCOMPARE(Application::detect_read_only_volume(root.path() + exe), read_only);
    if (volume.isEmpty()) {
        QVERIFY(!QFileInfo::exists(calls));
    } else {
        // The volume is the folder directly below /Volumes, not the program's own path. For the
        // disk image row the record reads "info -plist", then the root and "/Volumes/Ombrix 1.0",
        // on a single line.
        QCOMPARE(read_file(calls), ("info -plist " + root.path() + volume + "\n").toUtf8());
    }
}

void TestApplication::standin_diskutil_reports_writability() {
    const QString diskutil = QString(OMBRIX_HELPERS_DIR) + "/diskutil";
    QTemporaryDir dir;
    const auto run = [&](const QStringList& args, QByteArray* out = nullptr) {
        QProcess process;
        process.start(diskutil, args);
        process.waitForFinished();
        if (out) {
            *out = process.readAllStandardOutput();
        }
        return process.exitCode();
    };
    QByteArray out;
    QCOMPARE(run({"info", "-plist", dir.path()}, &out), 0);
    auto info = PropertyList::parse_dict(out);
    QVERIFY(info.has_value());
    QCOMPARE(info->value("WritableVolume"), QVariant(true));
    QCOMPARE(run({"info", "-plist", dir.path() + "/missing"}), 1);
    QCOMPARE(run({"eject", dir.path()}), 1);

    // A read-only mount of our own, inside a private user and mount namespace.
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty()) {
        QSKIP("unshare is not available for a read-only mount");
    }
    QProcess process;
    process.start(unshare, {"--user", "--map-root-user", "--mount", "sh", "-c",
                            "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                            "exec \"$2\" info -plist \"$1\"",
                            "sh", dir.path(), diskutil});
    process.waitForFinished();
    if (process.exitCode() != 0) {
        QSKIP("this machine does not allow a private read-only mount");
    }
    info = PropertyList::parse_dict(process.readAllStandardOutput());
    QVERIFY(info.has_value());
    QCOMPARE(info->value("WritableVolume"), QVariant(false));
}

void TestApplication::launch_agent_file() {
    BackEndHome home;
    QVERIFY(!LoginItem::is_on());
    QVERIFY(LoginItem::set(false)); // absent: no error

    QVERIFY(LoginItem::set(true));
    QVERIFY(LoginItem::is_on());
    const QByteArray text = read_file(Paths::launch_agent_file());
    QVERIFY(!text.contains("${exedirpath}"));
    const auto agent = PropertyList::read_dict_file(Paths::launch_agent_file());
    QVERIFY(agent.has_value());
    QCOMPARE(agent->value("RunAtLoad"), QVariant(true));
    // value(0) gives an invalid variant for an empty list, so a missing argument shows as a failed
    // comparison and not as a crash.
    const QString program = agent->value("ProgramArguments").toList().value(0).toString();
    QVERIFY2(program.endsWith("/Ombrix.app/Contents/MacOS/Ombrix"), qPrintable(program));
    QCOMPARE(agent->value("WorkingDirectory").toString(), QFileInfo(program).absolutePath());
    // A Linux desktop starts the same program from its autostart entry.
    const QString autostart = home.file(".config/autostart/Ombrix.desktop");
    QVERIFY(read_file(autostart).contains("Exec=\"" + program.toUtf8() + "\"\n"));

    // Written again over an earlier file; deleted; deleted again.
    QVERIFY(LoginItem::set(true));
    QVERIFY(LoginItem::set(false));
    QVERIFY(!LoginItem::is_on());
    QVERIFY(!QFileInfo::exists(autostart));
    QVERIFY(LoginItem::set(false));

    // Only a regular file counts.
    QVERIFY(QDir().mkpath(Paths::launch_agent_file()));
    QVERIFY(!LoginItem::is_on());
}

void TestApplication::launch_agent_escapes_folder_for_xml() {
    // The placeholder stands twice to show that each occurrence is replaced. In the folder "&"
    // becomes "&amp;" and the angle brackets "&lt;" and "&gt;"; raw, they would break the XML. The
    // tags of the template itself stay as they are.
    const QString rendered = LoginItem::render_launch_agent(
        "<string>${exedirpath}/Ombrix</string><string>${exedirpath}</string>",
        "/Users/ann/Apps & <Tools>/Ombrix.app/Contents/MacOS");
    QCOMPARE(
        rendered,
        QString(
            "<string>/Users/ann/Apps &amp; &lt;Tools&gt;/Ombrix.app/Contents/MacOS/Ombrix</string>"
            "<string>/Users/ann/Apps &amp; &lt;Tools&gt;/Ombrix.app/Contents/MacOS</string>"));
    const QString plain = LoginItem::render_launch_agent("${exedirpath}|${exedirpath}",
                                                         "/Applications/Ombrix.app/Contents/MacOS");
    QCOMPARE(
        plain,
        QString("/Applications/Ombrix.app/Contents/MacOS|/Applications/Ombrix.app/Contents/MacOS"));
}

void TestApplication::log_writes_only_with_debug_switch() {
    const bool was = Application::is_log_enabled();
    BackEndHome home;
    Application::set_log_enabled(false);
    const QByteArray silent = capture_stdout([] {
        Application::init();
        Application::log("Programs.launch(): something");
    });
    Application::set_log_enabled(true);
    const QByteArray spoken = capture_stdout([] {
        Application::log("Programs.launch(): something");
        Application::log(OmbrixError("Programs.pin_app(): App does not exist: X"));
    });
    // The switch goes back before the comparisons, because a failing QCOMPARE leaves the function
    // at once and the later tests would run with the wrong setting.
    Application::set_log_enabled(was);
    QCOMPARE(silent, QByteArray());
    // The error passed to the second call is printed as its bare message, and each call ends its
    // text with one line break.
    QCOMPARE(
        spoken,
        QByteArray("Programs.launch(): something\nPrograms.pin_app(): App does not exist: X\n"));
}

// Each thread writes lines that can be recognised as its own: thread 2 writes "2:" and 500 times
// "c". If two calls mixed their output, a line would hold foreign letters or have the wrong
// length.
void TestApplication::log_lines_do_not_interleave_between_threads() {
    const bool was = Application::is_log_enabled();
    Application::set_log_enabled(true);
    constexpr int THREADS = 4;
    constexpr int LINES = 300;
    const QByteArray output = capture_stdout([] {
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < THREADS; ++t) {
            // t is captured by value, since the loop goes on changing it while the threads run.
            threads.emplace_back(QThread::create([t] {
                const QString body(500, QChar('a' + t));
                for (int i = 0; i < LINES; ++i) {
                    Application::log(QString::number(t) + ":" + body);
                }
            }));
            threads.back()->start();
        }
        // All threads must have ended before the lambda returns: the output is captured only until
        // then, and destroying a QThread that still runs aborts the program.
        for (auto& thread : threads) {
            thread->wait();
        }
    });
    Application::set_log_enabled(was);
    const QList<QByteArray> lines = output.split('\n');
    // 4 threads with 300 lines make 1200, plus the empty piece that split() returns after the last
    // line break: 1201.
    QCOMPARE(lines.size(), THREADS * LINES + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The thread number is read from one digit, so THREADS must not go above 10.
        const int t = line.at(0) - '0';
        QCOMPARE(line, QByteArray::number(t) + ":" + QByteArray(500, char('a' + t)));
    }
}

void TestApplication::identity() {
    QCOMPARE(Application::get_app_ver(false), QString("1.0"));
    // Without the argument a "+" may follow the version, so both forms are accepted; passing false
    // asks for the bare number.
    QVERIFY(Application::get_app_ver() == "1.0" || Application::get_app_ver() == "1.0+");
    QVERIFY(QStringList({"x86_64", "arm64"}).contains(Application::get_os_arch()));
    // The stand-in reports the version it is told, "15.0" when told nothing.
    const QString expected = qEnvironmentVariable("OMBRIX_OS_VERSION", "15.0");
    QCOMPARE(Application::get_os_ver(), expected);
}

// No graphical application object is created, so the tests run without a display. The .moc include
// has to follow because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
