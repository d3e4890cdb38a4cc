// The real ombrixsrv from its start to its end: command-line options, a first
// run, preferences it cannot read, a finished update, a busy port, quitting.

#include "BackEndProcess.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

using namespace BackEndProcess;

class TestBackendStart : public QObject {
    Q_OBJECT
private slots:
    void version_help_and_errors_touch_nothing();
    void quit_ends_the_back_end();
    void clear_recent_option();
    void welcome_option_keeps_back_end_not_ready();
    void first_run_rebuilds_then_listens();
    void unreadable_prefs_are_no_first_run();
    void finished_update_is_cleaned_up_and_reported();
    void busy_port_ends_the_listener_alone();
    void names_follow_the_language_at_the_next_start();
};

void TestBackendStart::version_help_and_errors_touch_nothing() {
    struct Case {
        QStringList args;
        int status;
        QByteArray out;
        QByteArray err;
    };
    const QList<Case> cases = {
        {{"--version"}, 0, "Ombrix for Mac version 1.0", ""},
        {{"--version", "--help"}, 0, "Usage: ombrixsrv [options]", ""},
        {{"-h"}, 0, "--clear-recent  clear the recent apps menu", ""},
        {{"--refresh", "--frobnicate"}, 2, "", "Unknown option '--frobnicate'."},
        {{"stray"}, 2, "", "Unexpected argument 'stray'."},
    };
    for (const Case& c : cases) {
        BackEnd backend;
        const QByteArray prefs = read_file(backend.prefsPath());
        backend.start(c.args, BackEnd::Output::Pipes);
        QVERIFY(backend.process.waitForFinished(10000));
        QCOMPARE(backend.process.exitCode(), c.status);
        const QByteArray out = backend.process.readAllStandardOutput();
        const QByteArray err = backend.process.readAllStandardError();
        QVERIFY2(out.contains(c.out), out.constData());
        QVERIFY2(err.contains(c.err), err.constData());
        if (c.status == 2) {
            QVERIFY(err.startsWith("Usage: ombrixsrv [options]"));
        }
        // Nothing in the home folder but what was there: the preferences, untouched.
        QCOMPARE(QDir(backend.home("Library"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"Preferences"}));
        QCOMPARE(read_file(backend.prefsPath()), prefs);
    }
}

void TestBackendStart::quit_ends_the_back_end() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    // Changes made just before quitting: menu.dat is written in the
    // background, and quitting waits for the last of it.
    QStringList keys;
    for (const QJsonValue& app : client.request(R"({"id": "get-allapps-menu-data"})").toArray()) {
        if (!app.toObject().value("pinned").toBool()) {
            keys.append(app.toObject().value("appkey").toString());
        }
    }
    keys = keys.mid(0, 12);
    QCOMPARE(keys.size(), 12);
    for (const QString& key : keys) {
        client.send(QJsonDocument(QJsonObject{{"id", "toggle-pin-app"}, {"appkey", key}})
                        .toJson(QJsonDocument::Compact));
    }
    client.send(R"({"id": "quit"})");
    QVERIFY(client.closed_by_peer());
    QVERIFY(backend.process.waitForFinished(5000));
    QCOMPARE(backend.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(backend.process.exitCode(), 0);
    const QJsonArray pinned = QJsonDocument::fromJson(read_file(backend.appdata("menu.dat")))
                                  .object()
                                  .value("pinned_apps")
                                  .toArray();
    for (const QString& key : keys) {
        QVERIFY2(pinned.contains(key), qPrintable(key));
    }
}

void TestBackendStart::clear_recent_option() {
    BackEnd backend;
    backend.start();
    {
        Client client = backend.client();
        QVERIFY(backend.connect(client));
        client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
        client.request(STATUS);
        client.send(R"({"id": "quit"})");
        QVERIFY(backend.process.waitForFinished(5000));
    }
    QFile::remove(backend.appdata("ipc.token"));
    backend.start({"--clear-recent"});
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    QCOMPARE(client.request(STATUS).toObject().value("recentAppsModified").toBool(), true);
    QCOMPARE(client.request(R"({"id": "get-recentapps-menu-data"})").toArray(), QJsonArray());
}

void TestBackendStart::welcome_option_keeps_back_end_not_ready() {
    BackEnd backend;
    backend.seedPrefs({{"ShowWelcome", true}});
    backend.start({"--welcome"});
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             false);
    // Asked for until the user has been through the window.
    QCOMPARE(backend.prefs().value("ShowWelcome"), QVariant(true));
}

void TestBackendStart::first_run_rebuilds_then_listens() {
    BackEnd backend;
    QVERIFY(QFile::remove(backend.prefsPath())); // no preferences file: the first start
    backend.start();
    // The listener writes the token just before it listens. Every icon is
    // made by then: the icons folder as the token first shows is the whole
    // of it.
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(backend.appdata("ipc.token")) && waited.elapsed() < 120000 &&
           backend.process.state() == QProcess::Running) {
        QThread::msleep(5);
    }
    const QStringList icons_at_listening = folder_entries(backend.appdata("icons"));
    QVERIFY(icons_at_listening.contains("Safari#com.apple.Safari.png"));
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    // The welcome window waits for the user.
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             false);
    // Not done until the user has been through the window: killed now, the
    // next start is a first run again.
    QCOMPARE(backend.prefs().value("FirstRun"), QVariant(true));
    QVERIFY(QFileInfo(backend.appdata("menu.dat")).isFile());
    QVERIFY(settled(client));
    QCOMPARE(folder_entries(backend.appdata("icons")), icons_at_listening);
    // The default "start at login" wrote the launch agent when the window was built.
    QVERIFY(QFileInfo(backend.home("Library/LaunchAgents/com.ombrix.Ombrix.plist")).isFile());

    // Ended before the user went through the window: the next start is still
    // the first run, and waits for the window again.
    const auto restart = [&backend](Client& client, const QStringList& arguments) {
        client.send(R"({"id": "quit"})");
        QVERIFY(backend.process.waitForFinished(5000));
        QFile::remove(backend.appdata("ipc.token"));
        backend.start(arguments);
    };
    restart(client, {});
    Client again = backend.client();
    QVERIFY(backend.connect(again));
    QCOMPARE(again.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             false);

    // "--refresh" after a first run that was completed, without a welcome:
    // ready once the listener is up.
    backend.seedPrefs({{"FirstRun", false}});
    restart(again, {"--refresh"});
    Client third = backend.client();
    QVERIFY(backend.connect(third));
    QCOMPARE(third.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(), true);
}

void TestBackendStart::unreadable_prefs_are_no_first_run() {
    BackEnd backend;
    {
        Client client = backend.client();
        QVERIFY(backend.startSeeded(client));
        client.send(R"({"id": "quit"})");
        QVERIFY(backend.process.waitForFinished(5000));
    }
    // The preferences file of that start cannot be read any more (as root
    // reads any file whatever its mode, a file whose reading fails for
    // everyone stands in).
    QVERIFY(QFile::remove(backend.prefsPath()));
    QVERIFY(QFile::link("/proc/self/mem", backend.prefsPath()));
    QFile::remove(backend.appdata("ipc.token"));
    backend.start();
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    // No welcome window waits: ready at once, the menu as it was.
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             true);
    QVERIFY(!client.request(R"({"id": "get-allapps-menu-data"})").toArray().isEmpty());
    QCOMPARE(QFileInfo(backend.prefsPath()).symLinkTarget(), QString("/proc/self/mem"));
}

void TestBackendStart::finished_update_is_cleaned_up_and_reported() {
    BackEnd backend;
    backend.seedPrefs({{"UpdateInProgress", true}, {"Version", "0.9"}});
    const QString cache = backend.home("Library/Caches/Ombrix4Mac/updates");
    write_file(cache + "/Ombrix-1.0.dmg", "image");
    write_file(cache + "/appupdate.sh", "#!/bin/sh\n");
    write_file(cache + "/Ombrix Updater.app/Contents/Info.plist", "x");
    backend.start();
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject(),
             QJsonObject({{"ready", true}, {"updateFinished", true}}));
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(backend.prefs().value("UpdateInProgress"), QVariant(false));
    QCOMPARE(backend.prefs().value("Version"), QVariant("1.0"));
}

void TestBackendStart::busy_port_ends_the_listener_alone() {
    BackEnd backend;
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, backend.port()));
    if (!QFileInfo::exists("/proc/self/task")) {
        QSKIP("needs /proc to list a process's threads");
    }
    backend.start();
    // The listener, a thread of its own, writes the token, then tries the
    // port: with the port taken, the thread ends, and the program goes on.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(backend.appdata("ipc.token")), 10000);
    const qint64 pid = backend.process.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!thread_names(pid).contains("MessageListener"), 10000);
    QVERIFY(!thread_names(pid).isEmpty());
    QCOMPARE(backend.process.state(), QProcess::Running);
}

void TestBackendStart::names_follow_the_language_at_the_next_start() {
    // A localized app installed on a machine that has run Ombrix before:
    // shown in the language of each start, found by its English name too,
    // and known by the same key throughout (its pin stays).
    BackEnd backend;
    const QString bundle = make_bundle(backend.apps(), "Calculator",
                                       {{"CFBundleIdentifier", "com.example.calculator"},
                                        {"CFBundleName", "Calculator"},
                                        {"LSHasLocalizedDisplayName", true}});
    for (const auto& [folder, name] :
         {std::pair{"en.lproj", "Calculator"}, std::pair{"de.lproj", "Rechner"},
          std::pair{"ja.lproj", "計算機"}}) {
        QDir().mkpath(bundle + "/Contents/Resources/" + folder);
        write_file(bundle + "/Contents/Resources/" + folder + "/InfoPlist.strings",
                   QString("\"CFBundleDisplayName\" = \"%1\";\n").arg(name).toUtf8());
    }
    const QString key = "Calculator#com.example.calculator";
    struct Start {
        const char* language;
        QString shown;
        QJsonArray altnames;
    };
    const Start starts[] = {{"de", "Rechner", {"Calculator"}},
                            {"ja:en", "計算機", {"Calculator"}},
                            {"en", "Calculator", {}},
                            {"de_DE", "Rechner", {"Calculator"}}};
    for (const Start& start : starts) {
        const bool first = &start == &starts[0];
        QProcessEnvironment environment = backend.environment();
        environment.insert("LANGUAGE", start.language);
        backend.process.setProcessEnvironment(environment);
        backend.process.setStandardOutputFile(backend.home("ombrixsrv.out"), QIODevice::Append);
        backend.process.setStandardErrorFile(backend.home("ombrixsrv.out"), QIODevice::Append);
        QFile::remove(backend.appdata("ipc.token")); // the last start's, until the new one's
        backend.process.start(OMBRIXSRV, {});
        QVERIFY(backend.process.waitForStarted());
        Client client = backend.client();
        QVERIFY(backend.connect(client));
        QJsonObject app;
        for (const QJsonValue& row :
             client.request(R"({"id": "get-allapps-menu-data"})").toArray()) {
            if (row.toObject().value("appkey").toString() == key) {
                app = row.toObject();
            }
        }
        QCOMPARE(app.value("name").toString(), start.shown);
        QCOMPARE(app.value("altnames").toArray(), start.altnames);
        if (first) {
            client.send(R"({"id": "toggle-pin-app", "appkey": ")" + key.toUtf8() + R"("})");
        } else {
            QVERIFY2(app.value("pinned").toBool(), start.language);
        }
        client.send(R"({"id": "quit"})");
        QVERIFY(client.closed_by_peer());
        QVERIFY(backend.process.waitForFinished(5000));
        // menu.dat holds the names of the last start.
        const QJsonObject stored = QJsonDocument::fromJson(read_file(backend.appdata("menu.dat")))
                                       .object()
                                       .value("appinfo")
                                       .toObject()
                                       .value(key)
                                       .toObject();
        QCOMPARE(stored.value("name").toString(), start.shown);
    }
}

QTEST_GUILESS_MAIN(TestBackendStart)
#include "tst_backend_start.moc"
