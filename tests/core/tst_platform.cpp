// The platform seam as the stand-in layer serves it: what each stand-in
// setting does, including values that are empty or wrong.

#include "TestSupport.h"
#include "platform/Endpoints.h"
#include "platform/FileTimes.h"
#include "platform/IconImages.h"
#include "platform/LoginItem.h"
#include "platform/OsInfo.h"
#include "platform/Output.h"
#include "platform/Paths.h"
#include "platform/Threads.h"
#include "platform/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Qt's "signals" keyword would rename a member in GIO's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

using namespace TestSupport;

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void system_paths_data();
    void system_paths();
    void os_version_data();
    void os_version();
    void port_setting_data();
    void port_setting();
    void tools_and_bundle();
    void running_a_tool_data();
    void running_a_tool();
    void tools_run_from_many_threads_at_once();
    void modification_time_and_process_name();
    void file_times();
    void lowered_priority_is_the_calling_threads_alone();
    void output_nobody_reads_fails_without_ending();
    void icon_images_data();
    void icon_images();
    void login_item_data();
    void login_item();
    void login_item_place();
};

void TestPlatform::system_paths_data() {
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset") << QByteArray() << "/Applications";
    QTest::newRow("plain") << QByteArray("/tmp/mac") << "/tmp/mac/Applications";
    QTest::newRow("trailing slashes") << QByteArray("/tmp/mac//") << "/tmp/mac/Applications";
}

void TestPlatform::system_paths() {
    QFETCH(QByteArray, root);
    QFETCH(QString, expected);
    ScopedEnv env("OMBRIX_SYSROOT", root);
    QCOMPARE(Platform::system_path("/Applications"), expected);
}

void TestPlatform::os_version_data() {
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("major");
    QTest::newRow("default") << QByteArray() << "15.0" << 15;
    QTest::newRow("empty is the default") << QByteArray("") << "15.0" << 15;
    QTest::newRow("Tahoe") << QByteArray("26.1") << "26.1" << 26;
    QTest::newRow("major only") << QByteArray("14") << "14" << 14;
}

void TestPlatform::os_version() {
    QFETCH(QByteArray, setting);
    QFETCH(QString, version);
    QFETCH(int, major);
    ScopedEnv env("OMBRIX_OS_VERSION", setting);
    QCOMPARE(Platform::os_version(), version);
    QCOMPARE(Platform::os_major_version(), major);
}

void TestPlatform::port_setting_data() {
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("port"); // -1: none
    QTest::newRow("unset") << QByteArray() << -1;
    QTest::newRow("a port") << QByteArray("50900") << 50900;
    QTest::newRow("highest") << QByteArray("65535") << 65535;
    QTest::newRow("zero") << QByteArray("0") << -1;
    QTest::newRow("too high") << QByteArray("65536") << -1;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("not a number") << QByteArray("fifty") << -1;
}

void TestPlatform::port_setting() {
    QFETCH(QByteArray, setting);
    QFETCH(int, port);
    ScopedEnv env("OMBRIX_PORT", setting);
    const auto found = Platform::port_setting();
    QCOMPARE(found ? int(*found) : -1, port);
}

void TestPlatform::tools_and_bundle() {
    // This test runs outside a bundle: no bundle, and the build tree's stand-ins.
    QVERIFY(Platform::bundle_path().isEmpty());
    QCOMPARE(QFileInfo(Platform::executable_path()).fileName(), QString("tst_platform"));
    {
        ScopedEnv unset("OMBRIX_TOOLS_DIR", "");
        QCOMPARE(Platform::tool_path("sips"), QDir(OMBRIX_HELPERS_DIR).filePath("sips"));
    }
    ScopedEnv tools("OMBRIX_TOOLS_DIR", "/opt/fake-tools");
    QCOMPARE(Platform::tool_path("open"), QString("/opt/fake-tools/open"));
    // "file" and "lsof" are the system's own, whatever the setting says.
    QVERIFY(!Platform::tool_path("file").startsWith("/opt/fake-tools"));

    // A tool is run without a shell: an argument with a space stays one argument.
    QTemporaryDir dir;
    write_fake_tool(dir.path(), "echoer", "printf '%s' \"$1\"; exit 3\n");
    ScopedEnv here("OMBRIX_TOOLS_DIR", dir.path().toUtf8());
    const Platform::ToolResult result = Platform::run_tool("echoer", {"two words; rm -rf /"});
    QVERIFY(result.started);
    QCOMPARE(result.exit_code, 3);
    QVERIFY(!result.ok());
    QCOMPARE(result.out, QByteArray("two words; rm -rf /"));
    QVERIFY(!Platform::run_tool("no-such-tool", {}).started);
}

void TestPlatform::running_a_tool_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("output and status") << QByteArray("echo out; echo err >&2; exit 0\n") << 10000
                                       << true << 0 << QByteArray("out\n") << QByteArray("err\n");
    QTest::newRow("failure status") << QByteArray("echo why >&2; exit 1\n") << 10000 << true << 1
                                    << QByteArray() << QByteArray("why\n");
    // More than a pipe holds on both streams: neither may block the other.
    QTest::newRow("much output on both streams")
        << QByteArray("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2\n") << 20000 << true
        << 0 << QByteArray(300000, '\0') << QByteArray(200000, '\0');
    // Standard input is empty: a tool that reads it does not wait for a user.
    QTest::newRow("reads standard input") << QByteArray("cat; echo done\n") << 10000 << true << 0
                                          << QByteArray("done\n") << QByteArray();
    QTest::newRow("ended by a signal")
        << QByteArray("kill -KILL $$\n") << 10000 << true << -1 << QByteArray() << QByteArray();
    // A tool that hangs is killed at its time limit, also one that closed its
    // output first.
    QTest::newRow("hangs") << QByteArray("sleep 30\n") << 300 << true << -1 << QByteArray()
                           << QByteArray("timed out");
    QTest::newRow("hangs with its output closed")
        << QByteArray("exec >&- 2>&-; sleep 30\n") << 300 << true << -1 << QByteArray()
        << QByteArray("timed out");
    // A tool that ends while something it started keeps its output open (an
    // app that "open" launched) has ended: what it wrote and its status.
    QTest::newRow("leaves a child holding the output")
        << QByteArray("echo before; sleep 30 &\nexit 0\n") << 20000 << true << 0
        << QByteArray("before\n") << QByteArray();
}

void TestPlatform::running_a_tool() {
    QFETCH(QByteArray, script);
    QFETCH(int, timeout);
    QTemporaryDir dir;
    write_script(dir.path() + "/tool", script);
    ScopedEnv here("OMBRIX_TOOLS_DIR", dir.path().toUtf8());
    const Platform::ToolResult result = Platform::run_tool("tool", {}, timeout);
    QTEST(result.started, "started");
    QTEST(result.exit_code, "exitCode");
    QTEST(result.out, "out");
    QTEST(result.err, "err");
}

void TestPlatform::tools_run_from_many_threads_at_once() {
    // Tools started from several threads at once each get their own output
    // and status, and none waits on another's pipe.
    QTemporaryDir dir;
    write_script(dir.path() + "/tool", "printf '%s' \"$1\"; exit $2\n");
    ScopedEnv here("OMBRIX_TOOLS_DIR", dir.path().toUtf8());
    QStringList wrong;
    QMutex wrong_mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const QString word = QStringLiteral("thread%1-run%2").arg(t).arg(i);
                const auto result =
                    Platform::run_tool("tool", {word, QString::number(i % 3)}, 20000);
                if (result.out != word.toUtf8() || result.exit_code != i % 3) {
                    const QMutexLocker lock(&wrong_mutex);
                    wrong << word + ": " + result.out + " " + QString::number(result.exit_code) +
                                 " " + result.err;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
}

void TestPlatform::modification_time_and_process_name() {
    QTemporaryDir dir;
    set_modification_time(dir.path(), 1700000000, 250000000);
    const auto seconds = Platform::modification_time(dir.path());
    QVERIFY(seconds.has_value());
    QCOMPARE(*seconds, 1700000000.25);
    QVERIFY(!Platform::modification_time(dir.filePath("missing")).has_value());

    QCOMPARE(Platform::process_name(::getpid()), QString("tst_platform"));
    QVERIFY(Platform::process_name(0x7ffffff0).isEmpty());
}

// The two times of a stat() record, each with its nanoseconds.
void TestPlatform::file_times() {
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    write_file(path, "x");
    const time_t before = ::time(nullptr);
    set_modification_time(path, 1700000000, 250000000);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const Platform::FileTimes times = Platform::file_times(info);
    QCOMPARE(times.modified.tv_sec, time_t(1700000000));
    QCOMPARE(times.modified.tv_nsec, 250000000L);
    // Setting the modification time changed the record just now.
    QVERIFY(times.changed.tv_sec >= before);
}

// The thread that asks gives way on a busy processor, not the whole program.
void TestPlatform::lowered_priority_is_the_calling_threads_alone() {
    const auto niceness = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const int before = niceness();
    int lowered = before;
    std::thread worker([&] {
        Platform::lower_thread_priority();
        lowered = niceness();
    });
    worker.join();
    // A program started nicer than 10 may not be able to come back to 10.
    QVERIFY2(lowered == 10 || (before > 10 && lowered == before),
             qPrintable(QString("niceness %1, started at %2").arg(lowered).arg(before)));
    QCOMPARE(niceness(), before);
}

// A write to a pipe whose reader has gone fails with EPIPE; the program goes
// on. The programs it starts get the signal at its default (an ignored
// signal would be inherited: "yes | head" in a launched terminal would then
// never end).
void TestPlatform::output_nobody_reads_fails_without_ending() {
    ::signal(SIGPIPE, SIG_DFL); // whatever this test was started with
    Platform::survive_closed_output();
    int ends[2] = {-1, -1};
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    QCOMPARE(::write(ends[1], "line\n", 5), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
    ::close(ends[1]);

    // Started the plain way (QProcess resets the signal itself).
    QTemporaryDir dir;
    const QString masks_file = dir.filePath("masks");
    const QString command = "grep -E '^SigIgn:' /proc/self/status > '" + masks_file + "'";
    QCOMPARE(std::system(command.toLocal8Bit().constData()), 0);
    const QString masks = QString::fromLatin1(read_file(masks_file));
    const QRegularExpression ignored("SigIgn:\\s+([0-9a-f]+)");
    const QRegularExpressionMatch match = ignored.match(masks);
    QVERIFY2(match.hasMatch(), qPrintable(masks));
    QCOMPARE(match.captured(1).toULongLong(nullptr, 16) & (1ull << (SIGPIPE - 1)), 0ull);
}

// Both sizes from one .icns, each written whole under its name (never a
// half-written file, no temporary left), or a failure that leaves nothing.
void TestPlatform::icon_images_data() {
    QTest::addColumn<QString>("case_name");
    QTest::newRow("new files") << "new";
    QTest::newRow("replacing older icons") << "replace";
    QTest::newRow("not an image") << "garbage";
    QTest::newRow("no such icon file") << "missing";
    QTest::newRow("folder missing") << "no folder";
}

void TestPlatform::icon_images() {
    QFETCH(QString, case_name);
    QTemporaryDir dir;
    const QString icns = dir.filePath("App.icns");
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40));
    if (case_name == "garbage") {
        write_file(icns, "not an icon at all");
    } else if (case_name != "missing") {
        QVERIFY(QImageWriter(icns, "icns").write(image));
    }
    const QString folder = case_name == "no folder" ? dir.filePath("gone") : dir.filePath("icons");
    if (case_name != "no folder") {
        QVERIFY(QDir().mkpath(folder));
    }
    const QString png_2x = folder + "/App@2x.png";
    const QString png = folder + "/App.png";
    if (case_name == "replace") {
        write_file(png_2x, "old");
        write_file(png, "old");
    }
    QString error;
    const bool made = Platform::make_icon_pngs(icns, png_2x, png, &error);
    const bool should = case_name == "new" || case_name == "replace";
    QCOMPARE(made, should);
    if (should) {
        for (const auto& [path, size] : {std::pair{png_2x, 128}, std::pair{png, 64}}) {
            const QImage read(path);
            QCOMPARE(read.size(), QSize(size, size));
            QCOMPARE(read.pixelColor(size / 2, size / 2), QColor(200, 30, 40));
            QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOther);
        }
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(png_2x) && !QFileInfo::exists(png));
    }
    if (QFileInfo::exists(folder)) {
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".tmp-"), QStringList());
    }
}

namespace {

// What desktop-file-validate says of a file: empty when it finds nothing to
// complain of.
QString validation_complaints(const QString& path) {
    QProcess validate;
    validate.start("desktop-file-validate", {path});
    if (!validate.waitForFinished(20000)) {
        return "desktop-file-validate did not run";
    }
    const QString said =
        QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError())
            .trimmed();
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0) {
        return said.isEmpty() ? QString("refused without a word") : said;
    }
    return said;
}

// GLib's own loader of desktop entries, as GNOME and other GLib-based
// desktops read their autostart folder; false when it refuses the file.
// Launches the entry as those desktops do.
bool launch_as_glib_does(const QString& path) {
    GDesktopAppInfo* info =
        g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData());
    if (!info) {
        return false;
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (error) {
        qWarning("GLib could not launch the entry: %s", error->message);
        g_error_free(error);
    }
    g_object_unref(info);
    return launched;
}

} // namespace

void TestPlatform::login_item_data() {
    // The folders of the program, below a temporary folder.
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "opt/Ombrix.app/Contents/MacOS";
    QTest::newRow("spaces") << "My Apps/Ombrix.app/Contents/MacOS";
    QTest::newRow("shell characters") << "$HOME `x` \"q\" 'single'";
    QTest::newRow("backslash and percent") << "a\\b %f 100%";
    QTest::newRow("percent alone") << "50%";
    QTest::newRow("field code") << "%U";
    QTest::newRow("reserved characters") << "~ & ; # * ? < > | ( ) = \t tab";
    QTest::newRow("accents") << "zoë/Programme/日本";
    QTest::newRow("everything") << "%% $x \\n \"'` é =";
}

// The entry runs exactly the program it was written for, whatever its path
// holds: the checker of the desktop entry rules finds nothing to complain
// of, and GLib (as GNOME reads autostart entries) loads it and starts that
// program.
void TestPlatform::login_item() {
    QFETCH(QString, folder);
    TempHome home;
    QTemporaryDir programs;
    const QString program = programs.filePath(folder) + "/Ombrix";
    const QString started = programs.filePath("started");
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    // The stand-in front end notes the path it was started by.
    write_script(program, "printf '%s' \"$0\" > '" + started.toUtf8() + "'\n");

    QString error;
    QVERIFY2(Platform::write_login_item(program, &error), qPrintable(error));
    QCOMPARE(Platform::login_item_path(), home.file(".config/autostart/Ombrix.desktop"));
    const QString entry = QString::fromUtf8(read_file(Platform::login_item_path()));
    QVERIFY2(validation_complaints(Platform::login_item_path()).isEmpty(),
             qPrintable(validation_complaints(Platform::login_item_path()) + "\n" + entry));
    QVERIFY2(launch_as_glib_does(Platform::login_item_path()), qPrintable(entry));
    QTRY_COMPARE(QString::fromUtf8(read_file(started)), program);

    QVERIFY(Platform::remove_login_item(&error));
    QVERIFY(!QFileInfo::exists(Platform::login_item_path()));
    QVERIFY(Platform::remove_login_item(&error)); // absent: no error
}

void TestPlatform::login_item_place() {
    TempHome home;
    QString error;
    {
        const ScopedEnv config("XDG_CONFIG_HOME", home.file("conf").toUtf8());
        QCOMPARE(Platform::login_item_path(), home.file("conf/autostart/Ombrix.desktop"));
        QVERIFY(Platform::write_login_item("/opt/Ombrix", &error));
        QVERIFY(QFileInfo(home.file("conf/autostart/Ombrix.desktop")).isFile());
    }
    {
        // Only an absolute folder counts.
        const ScopedEnv config("XDG_CONFIG_HOME", "relative/conf");
        QCOMPARE(Platform::login_item_path(), home.file(".config/autostart/Ombrix.desktop"));
    }
    // A line break cannot be named: refused, nothing written.
    QVERIFY(!Platform::write_login_item("/opt/Om\nbrix", &error));
    QVERIFY(error.contains("desktop entry"));
    QVERIFY(!QFileInfo::exists(home.file(".config/autostart/Ombrix.desktop")));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
