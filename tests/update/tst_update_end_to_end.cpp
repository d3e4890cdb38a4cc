// A software update end to end, under a real X server: an installed copy of
// the bundle, an update made by scripts/make-update and served on loopback,
// the user's check, the dialog accepted with a real key, the download, the
// hand-off, the script installing the new bundle and starting it, and the
// next start cleaning up. Robust rather than fast: generous limits.

#include "HttpTestServer.h"
#include "TestSupport.h"
#include "model/OmbrixViewModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList visible_windows(const QString& title) {
    const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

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

} // namespace

class TestUpdateEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void update_installs_and_restarts();
};

void TestUpdateEndToEnd::update_installs_and_restarts() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    TestMachine machine;
    // The stamp of an older version: the next start of the same build counts
    // as the first of a newer one.
    machine.seedPrefs({{"Version", "0.9"},
                       {"CheckForUpdates", false},
                       {"FirstRun", false},
                       {"ShowWelcome", false}});
    QTemporaryDir place;
    const QString apps = place.filePath("Applications");
    const QString installed = apps + "/Ombrix.app";
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(copy_tree(OMBRIX_APP, installed));

    // The update: the same build with a mark, packed and described by make-update.
    const QString staging = place.filePath("new/Ombrix.app");
    QVERIFY(QDir().mkpath(place.filePath("new")));
    QVERIFY(copy_tree(OMBRIX_APP, staging));
    write_file(staging + "/Contents/Resources/update-mark", "1.1\n");
    const QString served = place.filePath("served");
    QProcess make;
    QProcessEnvironment make_env = QProcessEnvironment::systemEnvironment();
    make_env.insert("OMBRIX_BUNDLE", staging);
    make.setProcessEnvironment(make_env);
    make.start(QString(OMBRIX_SOURCE_DIR) + "/scripts/make-update", {served, "1.1"});
    QVERIFY(make.waitForFinished(120000));
    QCOMPARE(make.exitCode(), 0);
    HttpTestServer server;
    for (const QString& name : QDir(served).entryList(QDir::Files)) {
        server.answer("/" + name, {200, read_file(served + "/" + name)});
    }

    // The installed back end, with the stand-in tools of its own bundle.
    QProcessEnvironment env = machine.environment();
    env.remove("OMBRIX_TOOLS_DIR");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
    env.insert("OMBRIX_UPDATE_MANIFEST_URL", server.url("/manifest.json"));
    env.insert("OMBRIX_UPDATE_DIST_URL", server.url("/"));
    QProcess backend;
    backend.setProcessEnvironment(env);
    backend.start(installed + "/Contents/Resources/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
    QVERIFY(backend.waitForStarted());
    // A first start builds every icon; a sanitizer build takes minutes for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(machine.appdata("ipc.token")), 240000);

    // This process is the front end.
    const ScopedEnv port("OMBRIX_PORT", QByteArray::number(machine.port()));
    OmbrixViewModel::Options options;
    options.token = read_file(machine.appdata("ipc.token")).trimmed();
    // A sanitizer build's first start answers slowly while it sets up; a
    // request given up ends this front end's connection for good.
    options.response_timeout_ms = 180000;
    auto vm = std::make_unique<OmbrixViewModel>(OmbrixRT(), options);
    QTRY_VERIFY_WITH_TIMEOUT(vm->getAppStatus() && vm->getAppStatus()->ready, 240000);
    QSignalSpy terminate(vm.get(), &OmbrixViewModel::terminateRequested);
    vm->checkUpdates();

    // The update dialog, accepted with Return (Install Update is its default button).
    QTRY_VERIFY_WITH_TIMEOUT(!visible_windows("Software Update").isEmpty(), 60000);
    QTest::qWait(500); // its release notes
    xdotool({"windowfocus", "--sync", visible_windows("Software Update").first()});
    xdotool({"key", "Return"});

    // Downloaded, verified, attached: the front end is told to end.
    QTRY_VERIFY_WITH_TIMEOUT(!terminate.isEmpty(), 120000);
    vm.reset();
    QVERIFY(backend.waitForFinished(60000)); // the hand-off ends the old back end
    QCOMPARE(backend.exitCode(), 0);

    // The script installs the new bundle and starts it; that start cleans up.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(installed + "/Contents/Resources/update-mark"),
                             120000);
    QTRY_VERIFY_WITH_TIMEOUT(running(installed + "/Contents/MacOS/Ombrix"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!machine.prefs().value("UpdateInProgress").toBool() &&
                                 machine.prefs().value("Version").toString() == "1.0",
                             60000);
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

    kill_matching(installed + "/Contents/");
    QTRY_VERIFY_WITH_TIMEOUT(!running(installed + "/Contents/"), 20000);
}

QTEST_MAIN(TestUpdateEndToEnd)
#include "tst_update_end_to_end.moc"
