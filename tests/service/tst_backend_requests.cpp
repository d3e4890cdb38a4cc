// The real ombrixsrv answering the front end's requests over its port: the
// menus' documents, the change flags, the windows it opens, the app folders
// as they change, launches, and saves that cannot be written.

#include "BackEndProcess.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace BackEndProcess;

// Runs a real back end process for each test and checks it from outside, through the JSON it
// answers on its port and the files in its folders. Each test builds its own BackEnd and Client
// and brings the process up, mostly with startSeeded. It then mixes send, which waits for nothing,
// with request, which returns the parsed answer. A request after a send therefore also shows that
// the back end got past the earlier message. Reading the change flags with STATUS clears them, so
// the order of reads matters, and tests that need a quiet start wait for settled first.
class TestBackendRequests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests in this order. None leaves state for the next, as
    // the back end and client are locals of each test, so one can be run alone by name.
    void documents_over_the_port();
    void change_flags_lifecycle();
    void organizer_over_the_port();
    void search_sheets_and_new_category_over_the_port();
    void app_folder_changes_are_picked_up();
    void recent_list_drops_removed_apps();
    void launching_a_removed_app_tells_and_refreshes();
    void launched_apps_inherit_no_socket();
    void unsaved_changes_are_kept_in_memory();
    void hostile_bundles_do_not_stop_the_back_end();
};

void TestBackendRequests::documents_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));

    // The whole object is compared, so an extra key in the answer fails as much as a wrong value.
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject(),
             QJsonObject({{"ready", true}, {"updateFinished", false}}));

    // Sent and read in two steps because the checks below need the bytes as they came, before any
    // parsing.
    client.send(R"({"id": "get-allapps-menu-data"})");
    const QByteArray raw = client.response();
    // Text outside ASCII has to arrive as JSON escapes. The cast matters where char is signed: a
    // byte of 0xC3 would read as -61 there and pass the comparison.
    for (const char c : raw) {
        QVERIFY(static_cast<unsigned char>(c) < 128);
    }
    // Pins the key order and the spacing, which a parsed QJsonObject would lose as it sorts its
    // keys. It also shows how an appkey is built: the name with its spaces as plus signs, then "#"
    // and the bundle id.
    QVERIFY(raw.startsWith(
        R"([{"bundleid": "com.apple.ActivityMonitor", "appkey": "Activity+Monitor#com.apple.ActivityMonitor", "name": "Activity Monitor", )"));
    const QJsonArray all = QJsonDocument::fromJson(raw).array();
    const QStringList all_names = names(all);
    QStringList sorted = all_names;
    // Folding case puts a name like "iTerm" between "Home" and "Javelin", where a plain comparison
    // would put it after every capitalised name.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.toCaseFolded() < b.toCaseFolded();
    });
    QCOMPARE(all_names, sorted);
    // Hidden (by the delivered defaults): listed, marked, for the menu's
    // filter alone.
    QCOMPARE(find_app(all, "Migration Assistant").value("hidden").toBool(), true);
    // An app that is not hidden has no "hidden" key at all, rather than one set to false.
    QVERIFY(!find_app(all, "Safari").contains("hidden"));
    QVERIFY(all_names.contains("Instruments") == false); // nested inside Xcode
    QVERIFY(all_names.contains("Calculator"));           // localized name
    QVERIFY(all_names.contains("Font Book"));            // localized name over "FontBook"
    // An app without a bundle id still needs a key, so its name and ".app" serve: "Legacy Tool"
    // gives "Legacy+Tool.app". The id must be present as null, since isNull is false for a key
    // that is missing.
    const QJsonObject legacy = find_app(all, "Legacy Tool");
    QVERIFY(legacy.value("bundleid").isNull());
    QCOMPARE(legacy.value("appkey").toString(), QString("Legacy+Tool.app"));
    QCOMPARE(find_app(all, "Safari").value("pinned").toBool(), true);
    // The icon's file name is the appkey with ".png" added.
    QVERIFY(find_app(all, "Safari")
                .value("iconpath")
                .toString()
                .endsWith("/icons/Safari#com.apple.Safari.png"));
    // No icon could be made for the asset-catalogue app (icons are made in
    // the background; the status says when to ask again): the default icon.
    QTRY_VERIFY_WITH_TIMEOUT(
        find_app(client.request(R"({"id": "get-allapps-menu-data"})").toArray(), "Passwords")
            .value("iconpath2x")
            .toString()
            .endsWith("/img/macwnd.png"),
        10000);

    const QJsonObject mine = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    // QJsonObject::keys returns the keys sorted, so this checks which keys there are and not the
    // order they were sent in.
    QCOMPARE(mine.keys(), QStringList({"appcatapps", "appcats", "pinnedapps", "renamedAppcats"}));
    QCOMPARE(mine.value("appcats").toArray(),
             QJsonArray({"Creativity", "Developer Tools", "Entertainment", "Internet",
                         "Productivity", "Utilities"}));
    // The pinned apps in the user's order (here the defaults' order).
    QCOMPARE(names(mine.value("pinnedapps")),
             QStringList({"Safari", "Mail", "Calendar", "Notes", "System Settings"}));
    // Safari and Mail are also among the pinned apps above: pinning an app does not take it out of
    // its category.
    QCOMPARE(names(mine.value("appcatapps").toObject().value("Internet")),
             QStringList({"Firefox", "Mail", "Maps", "Messages", "Safari", "Slack"}));
    QVERIFY(mine.value("renamedAppcats").toArray().isEmpty());

    const QJsonObject prefs = client.request(R"({"id": "get-user-prefs"})").toObject();
    QCOMPARE(prefs.value("MenuDensity").toInt(), 0);
    QVERIFY(prefs.value("SaveExpAppCats").isBool());
    QVERIFY(prefs.value("AppFolderLastModTS").toDouble() > 0);
    QCOMPARE(client.request(R"({"id": "get-app-update-status"})").toObject(),
             QJsonObject({{"status", "noUpdate"}}));
    QCOMPARE(client.request(R"({"id": "check-update-available"})").toObject(),
             QJsonObject({{"isUpdateAvailable", false}}));
    // Nothing has been launched yet, and the answer must then be an empty array.
    QCOMPARE(client.request(R"({"id": "get-recentapps-menu-data"})").toArray(), QJsonArray());
}

void TestBackendRequests::change_flags_lifecycle() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    // All four flags are compared together below, so one raised without cause fails the test too.
    const QJsonObject quiet{{"appFolderModified", false},
                            {"recentAppsModified", false},
                            {"appcatsModified", false},
                            {"pinnedAppsModified", false}};
    // The exact comparison that follows needs any flag left over from the start to be gone.
    QVERIFY(settled(client));
    QCOMPARE(client.request(STATUS).toObject(), quiet);

    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    // The launch itself gets no answer, so this request is what shows it was handled. The first
    // read reports the flag and clears it; the second must find everything quiet again.
    QJsonObject status = client.request(STATUS).toObject();
    QCOMPARE(status.value("recentAppsModified").toBool(), true);
    QCOMPARE(client.request(STATUS).toObject(), quiet);
    // The launch runs outside the back end's answer, so its trace may come later than the status
    // and is polled for. The exact list also proves that one request launches the app once.
    QTRY_COMPARE(backend.launches(), QStringList({backend.apps() + "/Safari.app"}));
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));

    client.send(R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    status = client.request(STATUS).toObject();
    QCOMPARE(status.value("pinnedAppsModified").toBool(), true);
    QVERIFY(
        names(client.request(R"({"id": "get-myapps-menu-data"})").toObject().value("pinnedapps"))
            .contains("Slack"));

    // The same bytes are sent twice: the first puts Slack into Utilities and answers true, the
    // second takes it out and answers false.
    const QByteArray toggle =
        R"({"id": "toggle-set-appcat", "appkey": "Slack#com.tinyspeck.slackmacgap", "appcat": "Utilities"})";
    QCOMPARE(client.request(toggle).toObject(), QJsonObject({{"isset", true}}));
    QCOMPARE(client.request(STATUS).toObject().value("appcatsModified").toBool(), true);
    QVERIFY(names(client.request(R"({"id": "get-myapps-menu-data"})")
                      .toObject()
                      .value("appcatapps")
                      .toObject()
                      .value("Utilities"))
                .contains("Slack"));
    QCOMPARE(client.request(toggle).toObject(), QJsonObject({{"isset", false}}));
    QVERIFY(!names(client.request(R"({"id": "get-myapps-menu-data"})")
                       .toObject()
                       .value("appcatapps")
                       .toObject()
                       .value("Utilities"))
                 .contains("Slack"));
    // An unknown app or category is still answered, and changes nothing.
    QCOMPARE(
        client.request(R"({"id": "toggle-set-appcat", "appkey": "Nope#x", "appcat": "Utilities"})")
            .toObject(),
        QJsonObject({{"isset", false}}));
    QCOMPARE(
        client
            .request(
                R"({"id": "toggle-set-appcat", "appkey": "Slack#com.tinyspeck.slackmacgap", "appcat": "Nope"})")
            .toObject(),
        QJsonObject({{"isset", false}}));
    // Requests for windows not in this build change nothing and are not answered.
    client.send(R"({"id": "get-info-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    // Answers are read in turn, with no id to match them by. An answer to the request before would
    // be read here instead, and would not have "ready" set.
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             true);
}

// The organizer as the menu opens it: its status row, its flags, and the
// menu's "Add to New Category..." while it is open.
void TestBackendRequests::organizer_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    const QByteArray update_status = R"({"id": "get-app-update-status"})";
    // Read before the organizer opens, so that the change to "settingsDlgOpen" below can be put
    // down to opening it.
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("noUpdate"));

    client.send(R"({"id": "organizer", "pane": 0, "itemkey": "Utilities"})");
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("settingsDlgOpen"));
    // Opening the organizer raises this flag by itself. It has to settle before the next step, or
    // the same flag checked after the new category would prove nothing.
    QCOMPARE(client.request(STATUS).toObject().value("appcatsModified").toBool(), true);
    QVERIFY(settled(client));

    // Pane 1 with an app while it is open on pane 0, then a new category
    // for another app from the menu: the organizer makes it, holding the app.
    client.send(R"({"id": "organizer", "pane": 1, "itemkey": "Safari#com.apple.Safari"})");
    // With the organizer open the category is made at once, under a default name. With it closed
    // the same request makes nothing yet, as the next test shows.
    client.send(
        R"({"id": "create-new-appcat-cxtmnu", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    const QJsonObject status = client.request(STATUS).toObject();
    QCOMPARE(status.value("appcatsModified").toBool(), true);
    // Kept as the reference for the check after the bad requests: a second category made by one of
    // them would show as a difference.
    const QJsonObject myapps = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    QVERIFY(myapps.value("appcats").toArray().contains(QJsonValue("New App Category")));
    QCOMPARE(names(myapps.value("appcatapps").toObject().value("New App Category")),
             QStringList({"Slack"}));
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("settingsDlgOpen"));

    // Requests it cannot follow change nothing and stop nothing.
    client.send(R"({"id": "organizer", "pane": 9, "itemkey": null})");
    // A valid pane with an unknown app, after the pane number that does not exist. Neither is
    // answered, so the documents read next have to show that nothing came of them.
    client.send(R"({"id": "organizer", "pane": 1, "itemkey": "Nope#x"})");
    client.send(R"({"id": "create-new-appcat-cxtmnu", "appkey": "Nope#x"})");
    const QJsonObject after = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    QCOMPARE(after.value("appcats").toArray(), myapps.value("appcats").toArray());
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             true);
}

// The search window, the sheets and the new-category dialog as the menu
// opens them: the back end stays answering while they are open, and names
// nothing it does not know.
void TestBackendRequests::search_sheets_and_new_category_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    const QByteArray app_status = R"({"id": "get-app-status"})";
    // Known and unknown keys are mixed, and nothing here closes a window before the next request
    // arrives, so the requests also meet windows that are already open.
    for (
        const QByteArray& request :
        {QByteArray(R"({"id": "app-search"})"),
         QByteArray(R"({"id": "get-info-app", "appkey": "Safari#com.apple.Safari"})"),
         QByteArray(R"({"id": "get-info-appcat", "appcat": "Utilities"})"),
         QByteArray(R"({"id": "get-info-app", "appkey": "Nope#x"})"),
         QByteArray(R"({"id": "get-info-appcat", "appcat": "Nope"})"),
         QByteArray(R"({"id": "create-new-appcat-cxtmnu", "appkey": "Nope#x"})"),
         QByteArray(
             R"({"id": "create-new-appcat-cxtmnu", "appkey": "Slack#com.tinyspeck.slackmacgap"})")}) {
        client.send(request);
        // Asked after each request and not once at the end, so that a dialog which blocks the back
        // end fails at the request that opened it.
        QCOMPARE(client.request(app_status).toObject().value("ready").toBool(), true);
    }
    // Nothing is made until the user confirms a name.
    QVERIFY(settled(client));
    // "New App Category" is the name the open organizer would have given it.
    const QJsonObject myapps = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    QVERIFY(!myapps.value("appcats").toArray().contains(QJsonValue("New App Category")));
    // Which windows these requests open: TestController::requests_open_their_windows.
}

void TestBackendRequests::app_folder_changes_are_picked_up() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    // The folder flag has to be down first, so that the later true can only come from the added
    // app.
    QVERIFY(settled(client));
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), false);

    // The bundle comes before the folder's time is set: adding an entry updates that time, and
    // would overwrite the value if done afterwards.
    make_bundle(backend.apps(), "Chess",
                {{"CFBundleIdentifier", "com.apple.Chess"}, {"CFBundleName", "Chess"}});
    // The folder's time as a later change leaves it, whatever the clock's resolution.
    set_modification_time(backend.apps(), QDateTime::currentSecsSinceEpoch() + 5);
    // There is no polling here: the change must be noticed by the time this request is answered.
    // The second read must be false, so a folder time lying in the future may not count as a new
    // change on each look.
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), true);
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), false);
    QVERIFY(names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Chess"));
    // No category is passed for the bundle, only an identifier and a name, yet Chess is expected
    // under Entertainment.
    QVERIFY(names(client.request(R"({"id": "get-myapps-menu-data"})")
                      .toObject()
                      .value("appcatapps")
                      .toObject()
                      .value("Entertainment"))
                .contains("Chess"));
}

void TestBackendRequests::recent_list_drops_removed_apps() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    client.send(R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    client.send(R"({"id": "launch", "appkey": "Spotify#com.spotify.client"})");
    // The answer is dropped on purpose. The request clears the flag raised by the three launches,
    // which would otherwise still be set in the checks below.
    client.request(STATUS);
    // Newest first: the reverse of the launch order.
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Spotify", "Slack", "Safari"}));

    // Both apps go before the folder's time is set, as removing an entry changes that time too.
    QVERIFY(QDir(backend.apps() + "/Spotify.app").removeRecursively());
    QVERIFY(QDir(backend.apps() + "/Slack.app").removeRecursively());
    set_modification_time(backend.apps(), QDateTime::currentSecsSinceEpoch() + 5);
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), true);
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));
    // The status read just before cleared the flags, so this one was raised after it, while the
    // recent list was asked for and the removed apps dropped.
    QCOMPARE(client.request(STATUS).toObject().value("recentAppsModified").toBool(), true);
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));
    // The second request for the list had nothing left to drop, so it must not raise the flag
    // again. Otherwise the menu would be told to refresh each time it did so.
    QCOMPARE(client.request(STATUS).toObject().value("recentAppsModified").toBool(), false);
}

void TestBackendRequests::launching_a_removed_app_tells_and_refreshes() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    // Makes sure that the back end has listed Slack before it disappears.
    QVERIFY(names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Slack"));
    // Slack goes while the menu is open; the folder's time does not tell (yet).
    const QDateTime before = QFileInfo(backend.apps()).lastModified();
    // Removing the bundle changes the folder's time, so the earlier time has to be put back
    // afterwards.
    QVERIFY(QDir(backend.apps() + "/Slack.app").removeRecursively());
    // The time is split into whole seconds and nanoseconds: 1700000000123 ms gives 1700000000 s
    // and 123 * 1000000 = 123000000 ns. Without the second part the folder's time would differ by
    // a fraction of a second and could give the removal away.
    set_modification_time(backend.apps(), before.toSecsSinceEpoch(),
                          (before.toMSecsSinceEpoch() % 1000) * 1000000);

    client.send(R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    const QJsonObject status = client.request(STATUS).toObject();
    // The folder's time looks unchanged, so it is the failed launch that has to raise this flag.
    QCOMPARE(status.value("appFolderModified").toBool(), true); // the menus refresh
    QVERIFY(!names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Slack"));
    QVERIFY(backend.launches().isEmpty());
    // A launch that failed must not enter the recent list.
    QVERIFY(client.request(R"({"id": "get-recentapps-menu-data"})").toArray().isEmpty());
    // What the user is told: TestController::launching_a_removed_app_tells_the_user.
}

void TestBackendRequests::launched_apps_inherit_no_socket() {
    // The check reads the descriptors from /proc, which not every platform has.
    if (!QFileInfo::exists("/proc/self/fd")) {
        QSKIP("needs /proc to list a process's open files");
    }
    BackEnd backend;
    // The fake "open" lists what it was handed, as a launched app would hold it.
    write_fake_tool(backend.tools(), "open",
                    "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > '" +
                        (backend.tools() + "/" + "fds").toUtf8() + "'\n");
    // The process is started only once the fake "open" is in place, and is connected to in a
    // separate step.
    backend.start();
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    // The shell creates the output file before the loop writes to it, so existence is not enough
    // and the size is polled. QTRY_VERIFY evaluates the expression anew each time, which builds a
    // fresh QFileInfo instead of reading a cached size.
    QTRY_VERIFY(QFileInfo((backend.tools() + "/" + "fds")).size() > 0);
    const QByteArray fds = read_file((backend.tools() + "/" + "fds"));
    // On Linux the link of a socket descriptor reads like "socket:[12345]". A launched app holding
    // the listening socket could keep the port in use after the back end has quit. On failure the
    // whole list is printed.
    QVERIFY2(!fds.contains("socket:"), fds.constData());
}

void TestBackendRequests::unsaved_changes_are_kept_in_memory() {
    BackEnd backend;
    // A folder where menu.dat belongs: it cannot be read, nor replaced.
    write_file(backend.appdata("menu.dat/kept"), "kept");
    Client client = backend.client();
    // The folder is already there at the start, so both loading and saving meet it, and the back
    // end must still come up and answer.
    QVERIFY(backend.startSeeded(client));
    const QByteArray pin =
        R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})";
    // Asks the back end again on each call, so it shows the current record and not an earlier
    // answer.
    const auto pinned = [&client] {
        return names(client.request(R"({"id": "get-myapps-menu-data"})")
                         .toObject()
                         .value("pinnedapps"))
            .contains("Slack");
    };
    // On, off and on again: each toggle has to build on the one before, though none of them could
    // be saved.
    client.send(pin);
    QVERIFY(pinned());
    client.send(pin);
    QVERIFY(!pinned());
    client.send(pin);
    QVERIFY(pinned()); // the record in memory counts
    // The failed saves must not have cleared the folder away to make room for the file.
    QCOMPARE(read_file(backend.appdata("menu.dat/kept")), QByteArray("kept"));
    // How the user is told, once: TestController::unwritable_menu_dat_is_told_once.
}

void TestBackendRequests::hostile_bundles_do_not_stop_the_back_end() {
    BackEnd backend;
    QProcess make;
    // The bundles are made before the back end starts, so it meets them in its very first scan.
    // waitForFinished is also false if the tool could not be started, and the exit code is then
    // not looked at.
    make.start(MAKE_APPS, {"--hostile", backend.root()});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);

    // A first start: every bundle is read and its icon made.
    QElapsedTimer timer;
    timer.start();
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    const qint64 first = timer.elapsed();
    const QJsonArray apps = client.request(R"({"id": "get-allapps-menu-data"})").toArray();
    // This local list hides the helper function names for the rest of the test, which is why the
    // names are collected by hand.
    QStringList names;
    for (const QJsonValue& app : apps) {
        names.append(app.toObject().value("name").toString());
    }
    // Safari stands in the list as an ordinary app: the odd bundles must neither vanish nor push
    // out the others.
    for (const char* name : {"Nul Text", "Deep", "Endless", "Pipe", "Million References",
                             "Exponential", "Cycle", "Outside Executable", "Safari"}) {
        QVERIFY2(names.contains(name), name);
    }
    // And the next start, as every login brings one.
    client.send(R"({"id": "quit"})");
    // The process must be gone before its token file is removed. A token file found after the next
    // start is then the second run's own.
    QVERIFY(backend.process.waitForFinished(10000));
    QFile::remove(backend.appdata("ipc.token"));
    // Restarted after the exit, so the time taken to quit does not count towards the second start.
    timer.restart();
    // The first client's connection ended with the first process, so the second run gets a client
    // of its own.
    Client again = backend.client();
    QVERIFY(backend.startSeeded(again));
    // The times are only logged. A slow start fails through the time limits of the waits, not
    // through a comparison here.
    qInfo("Listening with the hostile bundles installed: first start %lld ms, next start %lld ms",
          first, timer.elapsed());
    // The second start must list as many apps as the first, with none lost or doubled.
    QCOMPARE(again.request(R"({"id": "get-allapps-menu-data"})").toArray().size(), apps.size());
}

// Gives the test a QCoreApplication without a GUI, so it needs no display. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBackendRequests)
#include "tst_backend_requests.moc"
