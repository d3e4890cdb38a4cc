// The hand-off script on its own: it installs the image's Ombrix.app over
// the installed one and starts it; when it fails after the old programs have
// ended, it starts the installed version again, so that the user is never
// left without Ombrix. Fake hdiutil and open record their calls.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestHandoffScript : public QObject {
    Q_OBJECT
private slots:
    void install_or_fall_back_data();
    void install_or_fall_back();
};

void TestHandoffScript::install_or_fall_back_data() {
    QTest::addColumn<QString>("image_app"); // the app the image holds
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("running");    // what the installed bundle runs afterwards
    QTest::addColumn<QStringList>("helper"); // how the helper app was asked to show itself
    QTest::newRow("an image with Ombrix")
        << "Ombrix" << 0 << "new" << QStringList({"--installing|9.1"});
    // The helper is told why by a word of its own, to say it in the user's
    // language; an image refused before anything is touched never shows
    // "Installing…".
    QTest::newRow("an image without Ombrix")
        << "Other" << 1 << "old" << QStringList({"--failed|no-app"});
}

void TestHandoffScript::install_or_fall_back() {
    QFETCH(QString, image_app);
    QFETCH(int, status);
    QFETCH(QString, running);
    QFETCH(QStringList, helper);
    QTemporaryDir place;
    const QString apps = place.filePath("Applications");
    const QString installed = apps + "/Ombrix.app";
    write_script(installed + "/Contents/MacOS/Ombrix", "echo old\n");
    const QString mount = place.filePath("Volumes/Ombrix 9.1");
    write_script(mount + "/" + image_app + ".app/Contents/MacOS/" + image_app, "echo new\n");
    const QString cache = place.filePath("cache");
    QVERIFY(QDir().mkpath(cache));
    QVERIFY(QFile::copy(QString(OMBRIX_SOURCE_DIR) + "/backend/resources/scripts/appupdate.sh",
                        cache + "/appupdate.sh"));
    const QString tools = place.filePath("tools");
    QVERIFY(QDir().mkpath(tools));
    write_fake_tool(tools, "hdiutil");
    write_fake_tool(tools, "open");
    const QString helper_folder = cache + "/Ombrix Updater.app/Contents/MacOS";
    QVERIFY(QDir().mkpath(helper_folder));
    write_fake_tool(helper_folder, "OmbrixUpdater");

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OMBRIX_TOOLS_DIR", tools);
    script.setProcessEnvironment(env);
    const auto quoted = [](const QString& text) { return "\"" + text + "\""; };
    script.start("/bin/sh", {cache + "/appupdate.sh", quoted("9.1"), quoted(mount), quoted(apps)});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), status);

    // The bundle in place is started (the new one, or the old one again),
    // the image detached, nothing left beside the bundle.
    QCOMPARE(tool_calls(tools, "open"), QStringList({installed}));
    QCOMPARE(tool_calls(tools, "hdiutil"), QStringList({"detach|" + mount}));
    QProcess program;
    program.start(installed + "/Contents/MacOS/Ombrix");
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(), running);
    QCOMPARE(folder_entries(apps), QStringList({"Ombrix.app"}));
    QTRY_COMPARE(tool_calls(helper_folder, "OmbrixUpdater"), helper);
}

QTEST_GUILESS_MAIN(TestHandoffScript)
#include "tst_handoff_script.moc"
