// A software update end to end, under a real X server and through the real
// programs: an installed copy of the bundle, an update made by
// scripts/make-update and served slowly on loopback (the manifest comes
// late, the image trickles), Check For Updates chosen in the menu's control
// menu with real clicks and keys, the dialog accepted with Return, the
// download, the hand-off, the script installing the new bundle and starting
// it, and the new version running, cleaning up and offering nothing more.
// Robust rather than fast: generous limits.

#include "HttpTestServer.h"
#include "RealInput.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace RealInput;
using namespace TestSupport;

namespace {

bool copy_tree(const QString& from, const QString& to) {
    QProcess cp;
    cp.start("cp", {"-pR", from, to});
    return cp.waitForFinished(60000) && cp.exitCode() == 0;
}

bool running(const QString& pattern) {
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", "--", pattern});
    pgrep.waitForFinished(10000);
    return pgrep.exitCode() == 0;
}

void kill_matching(const QString& pattern) {
    QProcess::execute("pkill", {"-f", "--", pattern});
}

// The first visible window with this title, waited for; empty when none came.
QString await_window(const QString& title, int timeout_ms) {
    QString found;
    const bool came = QTest::qWaitFor(
        [&] {
            found = visible_windows(title).value(0);
            return !found.isEmpty();
        },
        timeout_ms);
    return came ? found : QString();
}

// Opens the menu with a click on the menu-bar icon and chooses Check For
// Updates in its control menu, as a user does. False when a window did not
// come.
bool check_for_updates_from_the_menu() {
    const QString icon = await_window("Ombrix menu bar", 240000);
    if (icon.isEmpty()) {
        return false;
    }
    xdotool({"mousemove", "--sync", "--window", icon, "18", "14", "click", "1"});
    const QString menu = await_window("Ombrix", 20000);
    if (menu.isEmpty()) {
        return false;
    }
    QTest::qWait(500); // the menu's first documents
    // The control menu's button sits at the right end of the bar at the
    // bottom of the window; its menu opens at a click and takes keys.
    const QStringList size =
        xdotool({"getwindowgeometry", "--shell", menu}).split('\n').filter("WIDTH=") +
        xdotool({"getwindowgeometry", "--shell", menu}).split('\n').filter("HEIGHT=");
    const int width = size.value(0).section('=', 1).toInt();
    const int height = size.value(1).section('=', 1).toInt();
    xdotool({"mousemove", "--sync", "--window", menu, QString::number(width - 24),
             QString::number(height - 24), "click", "1"});
    QTest::qWait(600);
    // Settings…, About…, Check For Updates.
    xdotool({"key", "--delay", "120", "Down", "Down", "Down", "Return"});
    return true;
}

} // namespace

class TestUpdateEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void update_from_the_menu_installs_and_restarts();
};

void TestUpdateEndToEnd::update_from_the_menu_installs_and_restarts() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    TestMachine machine;
    machine.seedPrefs({{"CheckForUpdates", false}, {"FirstRun", false}, {"ShowWelcome", false}});
    QTemporaryDir place;
    const QString apps = place.filePath("Applications");
    const QString installed = apps + "/Ombrix.app";
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(copy_tree(OMBRIX_APP, installed));

    // The update: the same build with a mark, packed by make-update as 9.1.
    const QString staging = place.filePath("new/Ombrix.app");
    QVERIFY(QDir().mkpath(place.filePath("new")));
    QVERIFY(copy_tree(OMBRIX_APP, staging));
    write_file(staging + "/Contents/Resources/update-mark", "9.1\n");
    const QString served = place.filePath("served");
    QProcess make;
    QProcessEnvironment make_env = QProcessEnvironment::systemEnvironment();
    make_env.insert("OMBRIX_BUNDLE", staging);
    make.setProcessEnvironment(make_env);
    make.start(QString(OMBRIX_SOURCE_DIR) + "/scripts/make-update", {served, "9.1"});
    QVERIFY(make.waitForFinished(120000));
    QCOMPARE(make.exitCode(), 0);
    // A slow network: the manifest comes 2.5 s late, the image trickles in.
    HttpTestServer server;
    for (const QString& name : QDir(served).entryList(QDir::Files)) {
        HttpTestServer::Answer answer{200, read_file(served + "/" + name)};
        if (name == "manifest.json") {
            answer.delay_ms = 2500;
        } else if (name.endsWith(".dmg")) {
            answer.trickle_ms = 5;
        }
        server.answer("/" + name, answer);
    }

    // The installed front end, which starts its back end; the stand-in
    // tools of the installed bundle.
    QProcessEnvironment env = machine.environment();
    env.remove("OMBRIX_TOOLS_DIR");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
    env.insert("OMBRIX_UPDATE_MANIFEST_URL", server.url("/manifest.json"));
    env.insert("OMBRIX_UPDATE_DIST_URL", server.url("/"));
    QProcess front;
    front.setProcessEnvironment(env);
    front.setProcessChannelMode(QProcess::MergedChannels);
    // What both programs print, to show when something fails.
    const QString log_path = place.filePath("front.log");
    front.setStandardOutputFile(log_path);
    const auto log = [&log_path] { return read_file(log_path).right(6000); };
    front.start(installed + "/Contents/MacOS/Ombrix");
    QVERIFY(front.waitForStarted());
    QVERIFY2(check_for_updates_from_the_menu(), log().constData());

    // The update dialog once the manifest has come, accepted with Return
    // (Install Update is its default button).
    const QString dialog = await_window("Software Update", 60000);
    QVERIFY2(!dialog.isEmpty(), log().constData());
    QTest::qWait(500); // its release notes
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"key", "Return"});

    // Downloaded, verified, attached: the front end ends by itself, and so
    // does the back end, for the updater.
    // (The server answers on this thread's event loop: waits here keep it running.)
    QTRY_VERIFY2_WITH_TIMEOUT(front.state() == QProcess::NotRunning, log().constData(), 180000);
    QCOMPARE(front.exitStatus(), QProcess::NormalExit);
    QCOMPARE(front.exitCode(), 0);

    // The script installs the new bundle and starts it; that start cleans up.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(installed + "/Contents/Resources/update-mark"),
                             120000);
    QTRY_VERIFY_WITH_TIMEOUT(running(installed + "/Contents/MacOS/Ombrix"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!machine.prefs().value("UpdateInProgress").toBool() &&
                                 machine.prefs().value("Version").toString() == "9.1",
                             120000);
    const QString cache = machine.home("Library/Caches/Ombrix4Mac/updates");
    QTRY_VERIFY_WITH_TIMEOUT(QDir(cache)
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                                 .filter(QRegularExpression("(\\.dmg|Updater\\.app|\\.sh)$"))
                                 .isEmpty(),
                             60000);
    // Nothing left beside the installed bundle, the image detached.
    QCOMPARE(QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"Ombrix.app"}));
    QVERIFY(
        QDir(machine.root() + "/Volumes").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The new version runs and knows it: the same update is not offered again.
    QProcess version;
    version.start(installed + "/Contents/MacOS/Ombrix", {"--version"});
    QVERIFY(version.waitForFinished(10000));
    QCOMPARE(version.readAllStandardOutput().trimmed(), QByteArray("Ombrix for Mac version 9.1"));
    QVERIFY(check_for_updates_from_the_menu());
    QVERIFY(!await_window("Ombrix for Mac", 60000).isEmpty()); // "… is up to date."
    QVERIFY(visible_windows("Software Update").isEmpty());

    kill_matching(installed + "/Contents/");
    QTRY_VERIFY_WITH_TIMEOUT(!running(installed + "/Contents/"), 20000);
}

QTEST_MAIN(TestUpdateEndToEnd)
#include "tst_update_end_to_end.moc"
