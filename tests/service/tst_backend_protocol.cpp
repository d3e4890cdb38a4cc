// The real ombrixsrv, started with a private home folder and a copy of the
// sample applications, driven over its port as the front end drives it.

#include "RawClient.h"
#include "TestSupport.h"
#include "plist/PropertyList.h"
#include "wire/Protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace TestSupport;

namespace {

// One connection to the back end, speaking the request/response frames.
class Client {
public:
    explicit Client(quint16 port) : port_(port) {}

    bool connect_to(const QByteArray& token, int timeout_ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout_ms) {
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(500)) {
                if (!token.isNull()) {
                    send(R"({"id": "hello", "token": ")" + token + R"("})");
                }
                return true;
            }
            socket.abort();
            QThread::msleep(20);
        }
        return false;
    }
    void send_raw(const QByteArray& bytes) {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
    }
    void send(const QByteArray& body) { send_raw(Protocol::request_frame(body)); }
    QByteArray read_exactly(qint64 n, int timeout_ms = 10000) {
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        while (data.size() < n && timer.elapsed() < timeout_ms) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)) {
                if (socket.state() != QAbstractSocket::ConnectedState) {
                    break;
                }
                continue;
            }
            data += socket.read(n - data.size());
        }
        return data;
    }
    QByteArray response() {
        const QByteArray header = read_exactly(Protocol::RESPONSE_HEADER_SIZE);
        if (header.size() != Protocol::RESPONSE_HEADER_SIZE) {
            return {};
        }
        return read_exactly(Protocol::response_length(header.constData()));
    }
    QJsonValue request(const QByteArray& body) {
        send(body);
        const QByteArray answer = response();
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    // Open as far as can be seen now: the peer has not closed it (a close
    // that came before is in this side's buffers already).
    bool still_open() {
        socket.waitForReadyRead(0);
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    bool closed_by_peer(int ms = 3000) {
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            return true;
        }
        socket.waitForReadyRead(ms);
        return socket.state() == QAbstractSocket::UnconnectedState ||
               socket.waitForDisconnected(ms);
    }
    QTcpSocket socket;

private:
    quint16 port_;
};

// A back end of its own: home folder, a copy of the sample applications,
// fake tools, a port.
class BackEnd : public TestMachine {
public:
    BackEnd() : TestMachine(Apps::Copy) {}
    ~BackEnd() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // What the program prints goes to a file in its home folder, where a
    // failing check can show it; a test that reads what it prints for the
    // user (help, errors) asks for the pipes.
    enum class Output { File, Pipes };
    void start(const QStringList& args = {}, Output output = Output::File) {
        process.setProcessEnvironment(environment());
        if (output == Output::File) {
            process.setStandardOutputFile(home("ombrixsrv.out"), QIODevice::Append);
            process.setStandardErrorFile(home("ombrixsrv.out"), QIODevice::Append);
        }
        process.start(OMBRIXSRV, args);
        QVERIFY(process.waitForStarted());
    }
    QByteArray token() const { return read_file(appdata("ipc.token")).trimmed(); }
    // Connects and says hello once the token file is there.
    bool connect(Client& client) {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(appdata("ipc.token")) && timer.elapsed() < 15000) {
            if (process.state() == QProcess::NotRunning) {
                return false;
            }
            QThread::msleep(10);
        }
        return client.connect_to(token());
    }
    // Whether anything accepts connections on the back end's port now.
    bool listening() const {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port());
        return probe.waitForConnected(5000);
    }
    Client client() const { return Client(port()); }
    // An ordinary start on a machine that has run Ombrix before, connected.
    bool startSeeded(Client& client) {
        start();
        return connect(client);
    }

    QProcess process;
};

QStringList names(const QJsonValue& list) {
    QStringList result;
    for (const auto& item : list.toArray()) {
        result.append(item.toObject().value("name").toString());
    }
    return result;
}

QJsonObject find_app(const QJsonValue& list, const QString& name) {
    for (const auto& item : list.toArray()) {
        if (item.toObject().value("name").toString() == name) {
            return item.toObject();
        }
    }
    return {};
}

// The names of a process's threads (a QThread is named after its class).
QStringList thread_names(qint64 pid) {
    QStringList result;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        result.append(QString::fromUtf8(read_file(tasks + "/" + task + "/comm")).trimmed());
    }
    return result;
}

const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";

// Waits until the status tells of no change several times in a row over
// half a second: the icons made in the background after a start are
// announced at moments of their own, and a slow machine (a sanitizer build)
// makes them in more than one batch.
bool settled(Client& client) {
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    while (timer.elapsed() < 30000) {
        const QJsonObject status = client.request(STATUS).toObject();
        const bool nothing = !status.isEmpty() && !status.value("appFolderModified").toBool() &&
                             !status.value("recentAppsModified").toBool() &&
                             !status.value("appcatsModified").toBool() &&
                             !status.value("pinnedAppsModified").toBool();
        quiet = nothing ? quiet + 1 : 0;
        if (quiet >= 5) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace

class TestBackendProtocol : public QObject {
    Q_OBJECT
private slots:
    void version_help_and_errors_touch_nothing();
    void documents_over_the_port();
    void change_flags_lifecycle();
    void organizer_over_the_port();
    void search_sheets_and_new_category_over_the_port();
    void app_folder_changes_are_picked_up();
    void recent_list_drops_removed_apps();
    void launching_a_removed_app_tells_and_refreshes();
    void launched_apps_inherit_no_socket();
    void frames_split_oversized_and_malformed();
    void client_must_prove_its_token();
    void silent_clients_never_hold_up_the_front_end();
    void client_that_never_reads_is_dropped_and_holds_nothing_up();
    void unsaved_changes_are_kept_in_memory();
    void hostile_bundles_do_not_stop_the_back_end();
    void closed_connection_ends_the_back_end_once_alone();
    void quit_ends_the_back_end();
    void clear_recent_option();
    void welcome_option_keeps_back_end_not_ready();
    void first_run_rebuilds_then_listens();
    void unreadable_prefs_are_no_first_run();
    void finished_update_is_cleaned_up_and_reported();
    void busy_port_ends_the_listener_alone();
};

void TestBackendProtocol::version_help_and_errors_touch_nothing() {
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

void TestBackendProtocol::documents_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));

    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject(),
             QJsonObject({{"ready", true}, {"updateFinished", false}}));

    client.send(R"({"id": "get-allapps-menu-data"})");
    const QByteArray raw = client.response();
    for (const char c : raw) {
        QVERIFY(static_cast<unsigned char>(c) < 128);
    }
    QVERIFY(raw.startsWith(
        R"([{"bundleid": "com.apple.ActivityMonitor", "appkey": "Activity+Monitor#com.apple.ActivityMonitor", "name": "Activity Monitor", )"));
    const QJsonArray all = QJsonDocument::fromJson(raw).array();
    const QStringList all_names = names(all);
    QStringList sorted = all_names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.toCaseFolded() < b.toCaseFolded();
    });
    QCOMPARE(all_names, sorted);
    // Hidden (by the delivered defaults): listed, marked, for the menu's
    // filter alone.
    QCOMPARE(find_app(all, "Migration Assistant").value("hidden").toBool(), true);
    QVERIFY(!find_app(all, "Safari").contains("hidden"));
    QVERIFY(all_names.contains("Instruments") == false); // nested inside Xcode
    QVERIFY(all_names.contains("Calculator"));           // localized name
    QVERIFY(all_names.contains("Font Book"));            // localized name over "FontBook"
    const QJsonObject legacy = find_app(all, "Legacy Tool");
    QVERIFY(legacy.value("bundleid").isNull());
    QCOMPARE(legacy.value("appkey").toString(), QString("Legacy+Tool.app"));
    QCOMPARE(find_app(all, "Safari").value("pinned").toBool(), true);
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
    QCOMPARE(mine.keys(), QStringList({"appcatapps", "appcats", "pinnedapps", "renamedAppcats"}));
    QCOMPARE(mine.value("appcats").toArray(),
             QJsonArray({"Creativity", "Developer Tools", "Entertainment", "Internet",
                         "Productivity", "Utilities"}));
    QCOMPARE(names(mine.value("pinnedapps")),
             QStringList({"Calendar", "Mail", "Notes", "Safari", "System Settings"}));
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
    QCOMPARE(client.request(R"({"id": "get-recentapps-menu-data"})").toArray(), QJsonArray());
}

void TestBackendProtocol::change_flags_lifecycle() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    const QJsonObject quiet{{"appFolderModified", false},
                            {"recentAppsModified", false},
                            {"appcatsModified", false},
                            {"pinnedAppsModified", false}};
    QVERIFY(settled(client));
    QCOMPARE(client.request(STATUS).toObject(), quiet);

    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    QJsonObject status = client.request(STATUS).toObject();
    QCOMPARE(status.value("recentAppsModified").toBool(), true);
    QCOMPARE(client.request(STATUS).toObject(), quiet);
    QTRY_COMPARE(backend.launches(), QStringList({backend.apps() + "/Safari.app"}));
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));

    client.send(R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    status = client.request(STATUS).toObject();
    QCOMPARE(status.value("pinnedAppsModified").toBool(), true);
    QVERIFY(
        names(client.request(R"({"id": "get-myapps-menu-data"})").toObject().value("pinnedapps"))
            .contains("Slack"));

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
    QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             true);
}

// The organizer as the menu opens it: its status row, its flags, and the
// menu's "Add to New Category..." while it is open.
void TestBackendProtocol::organizer_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    const QByteArray update_status = R"({"id": "get-app-update-status"})";
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("noUpdate"));

    client.send(R"({"id": "organizer", "pane": 0, "itemkey": "Utilities"})");
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("settingsDlgOpen"));
    QCOMPARE(client.request(STATUS).toObject().value("appcatsModified").toBool(), true);
    QVERIFY(settled(client));

    // Pane 1 with an app while it is open on pane 0, then a new category
    // for another app from the menu: the organizer makes it, holding the app.
    client.send(R"({"id": "organizer", "pane": 1, "itemkey": "Safari#com.apple.Safari"})");
    client.send(
        R"({"id": "create-new-appcat-cxtmnu", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    const QJsonObject status = client.request(STATUS).toObject();
    QCOMPARE(status.value("appcatsModified").toBool(), true);
    const QJsonObject myapps = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    QVERIFY(myapps.value("appcats").toArray().contains(QJsonValue("New App Category")));
    QCOMPARE(names(myapps.value("appcatapps").toObject().value("New App Category")),
             QStringList({"Slack"}));
    QCOMPARE(client.request(update_status).toObject().value("status").toString(),
             QString("settingsDlgOpen"));

    // Requests it cannot follow change nothing and stop nothing.
    client.send(R"({"id": "organizer", "pane": 9, "itemkey": null})");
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
void TestBackendProtocol::search_sheets_and_new_category_over_the_port() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    const QByteArray app_status = R"({"id": "get-app-status"})";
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
        QCOMPARE(client.request(app_status).toObject().value("ready").toBool(), true);
    }
    // Nothing is made until the user confirms a name.
    QVERIFY(settled(client));
    const QJsonObject myapps = client.request(R"({"id": "get-myapps-menu-data"})").toObject();
    QVERIFY(!myapps.value("appcats").toArray().contains(QJsonValue("New App Category")));
    // Which windows these requests open: TestController::requests_open_their_windows.
}

void TestBackendProtocol::app_folder_changes_are_picked_up() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), false);

    make_bundle(backend.apps(), "Chess",
                {{"CFBundleIdentifier", "com.apple.Chess"}, {"CFBundleName", "Chess"}});
    // The folder's time as a later change leaves it, whatever the clock's resolution.
    set_modification_time(backend.apps(), QDateTime::currentSecsSinceEpoch() + 5);
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), true);
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), false);
    QVERIFY(names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Chess"));
    QVERIFY(names(client.request(R"({"id": "get-myapps-menu-data"})")
                      .toObject()
                      .value("appcatapps")
                      .toObject()
                      .value("Entertainment"))
                .contains("Chess"));
}

void TestBackendProtocol::recent_list_drops_removed_apps() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(settled(client));
    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    client.send(R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    client.send(R"({"id": "launch", "appkey": "Spotify#com.spotify.client"})");
    client.request(STATUS);
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Spotify", "Slack", "Safari"}));

    QVERIFY(QDir(backend.apps() + "/Spotify.app").removeRecursively());
    QVERIFY(QDir(backend.apps() + "/Slack.app").removeRecursively());
    set_modification_time(backend.apps(), QDateTime::currentSecsSinceEpoch() + 5);
    QCOMPARE(client.request(STATUS).toObject().value("appFolderModified").toBool(), true);
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));
    QCOMPARE(client.request(STATUS).toObject().value("recentAppsModified").toBool(), true);
    QCOMPARE(names(client.request(R"({"id": "get-recentapps-menu-data"})")),
             QStringList({"Safari"}));
    QCOMPARE(client.request(STATUS).toObject().value("recentAppsModified").toBool(), false);
}

void TestBackendProtocol::launching_a_removed_app_tells_and_refreshes() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    QVERIFY(names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Slack"));
    // Slack goes while the menu is open; the folder's time does not tell (yet).
    const QDateTime before = QFileInfo(backend.apps()).lastModified();
    QVERIFY(QDir(backend.apps() + "/Slack.app").removeRecursively());
    set_modification_time(backend.apps(), before.toSecsSinceEpoch(),
                          (before.toMSecsSinceEpoch() % 1000) * 1000000);

    client.send(R"({"id": "launch", "appkey": "Slack#com.tinyspeck.slackmacgap"})");
    const QJsonObject status = client.request(STATUS).toObject();
    QCOMPARE(status.value("appFolderModified").toBool(), true); // the menus refresh
    QVERIFY(!names(client.request(R"({"id": "get-allapps-menu-data"})")).contains("Slack"));
    QVERIFY(backend.launches().isEmpty());
    QVERIFY(client.request(R"({"id": "get-recentapps-menu-data"})").toArray().isEmpty());
    // What the user is told: TestController::launching_a_removed_app_tells_the_user.
}

void TestBackendProtocol::launched_apps_inherit_no_socket() {
    if (!QFileInfo::exists("/proc/self/fd")) {
        QSKIP("needs /proc to list a process's open files");
    }
    BackEnd backend;
    // The fake "open" lists what it was handed, as a launched app would hold it.
    write_fake_tool(backend.tools(), "open",
                    "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > '" +
                        (backend.tools() + "/" + "fds").toUtf8() + "'\n");
    backend.start();
    Client client = backend.client();
    QVERIFY(backend.connect(client));
    client.send(R"({"id": "launch", "appkey": "Safari#com.apple.Safari"})");
    QTRY_VERIFY(QFileInfo((backend.tools() + "/" + "fds")).size() > 0);
    const QByteArray fds = read_file((backend.tools() + "/" + "fds"));
    QVERIFY2(!fds.contains("socket:"), fds.constData());
}

void TestBackendProtocol::frames_split_oversized_and_malformed() {
    BackEnd backend;
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));

    // A header and a body arriving in pieces.
    const QByteArray whole = Protocol::request_frame(R"({"id": "get-app-status"})");
    for (qsizetype i = 0; i < whole.size(); i += (i < 2 ? 1 : 7)) {
        client.send_raw(whole.mid(i, i < 2 ? 1 : 7));
        QThread::msleep(15);
    }
    QCOMPARE(client.response(), QByteArray(R"({"ready": true, "updateFinished": false})"));

    // The largest body a header can announce.
    QByteArray big = R"({"id": "get-app-status", "padding": ")";
    big += QByteArray(65535 - big.size() - 2, 'x') + R"("})";
    QCOMPARE(big.size(), 65535);
    client.send(big);
    QCOMPARE(client.response(), QByteArray(R"({"ready": true, "updateFinished": false})"));

    // Frames the back end skips without an answer.
    client.send_raw(Protocol::request_frame(""));
    client.send("\xff\xfe{\"id\": \"get-app-status\"}");
    client.send("{\"id\": \"get-app-status\"");
    client.send("[1, 2, 3]");
    client.send("null");
    client.send(R"({"appkey": "Safari#com.apple.Safari"})");
    client.send(R"({"id": "get-some-thing-new"})");
    client.send(R"({"id": "toggle-set-appcat", "appkey": "Safari#com.apple.Safari"})");
    client.send(R"({"id": "launch", "appkey": 42})");
    client.send(R"({"id": "organizer", "pane": "one", "itemkey": null})");
    // Made to break the decoder: numbers beyond a double, nesting thousands
    // deep, a NUL byte with a second request behind it, invalid UTF-8 late
    // in the body.
    client.send(R"({"id": "get-app-status", "x": 1e400})");
    client.send(R"({"id": "organizer", "pane": 1)" + QByteArray(400, '0') +
                R"(, "itemkey": null})");
    client.send(R"({"id": )" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
    client.send(QByteArray(30000, '{'));
    client.send(literal_bytes("{\"id\": \"get-recentapps-menu-data\"}\0{\"id\": \"quit\"}"));
    client.send("{\"id\": \"launch\", \"appkey\": \"Safari#com.apple.Safari\xC3\x28\"}");
    client.send(R"({"id": "get-app-status"})");
    QCOMPARE(client.response(), QByteArray(R"({"ready": true, "updateFinished": false})"));
    // Answers come in the order of the requests: the next answer is the one
    // to a request of another kind, and nothing more came for the frames
    // above (two of them would have asked for the status again).
    const QJsonObject flags = client.request(STATUS).toObject();
    QVERIFY2(flags.contains("appFolderModified"),
             QJsonDocument(flags).toJson(QJsonDocument::Compact).constData());
    QVERIFY(backend.launches().isEmpty());

    // A burst of requests larger than one read takes: every one answered.
    QByteArray burst;
    const QByteArray padded =
        R"({"id": "get-app-status", "padding": ")" + QByteArray(4000, 'x') + R"("})";
    for (int i = 0; i < 100; ++i) {
        burst += Protocol::request_frame(padded);
    }
    QVERIFY(burst.size() > 256 * 1024); // the back end reads 256 KiB at once
    client.send_raw(burst);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(client.response(), QByteArray(R"({"ready": true, "updateFinished": false})"));
    }
    // Why each frame is skipped: TestRequestTable::decode.
    QCOMPARE(backend.process.state(), QProcess::Running);
}

void TestBackendProtocol::silent_clients_never_hold_up_the_front_end() {
    BackEnd backend;
    backend.start();
    // One that waits alone with half a hello is closed after its two seconds.
    Client late = backend.client();
    QVERIFY(late.connect_to(QByteArray()));
    late.send_raw(Protocol::request_header(100) + "{\"id\"");
    QVERIFY(late.closed_by_peer(10000));

    // Connections that say nothing, half a header, a header and no body...
    Client silent = backend.client();
    QVERIFY(silent.connect_to(QByteArray()));
    Client one_byte = backend.client();
    QVERIFY(one_byte.connect_to(QByteArray()));
    one_byte.send_raw(QByteArray(1, '\0'));
    Client bare_header = backend.client();
    QVERIFY(bare_header.connect_to(QByteArray()));
    bare_header.send_raw(Protocol::request_header(100));
    // ...and hundreds more of them.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 500; ++i) {
        crowd.push_back(std::make_unique<Client>(backend.port()));
        QVERIFY2(crowd.back()->connect_to(QByteArray()),
                 qPrintable(
                     QString("connection %1: %2").arg(i).arg(crowd.back()->socket.errorString())));
    }

    // The front end is served at once all the same.
    Client front_end = backend.client();
    QVERIFY(backend.connect(front_end));
    QCOMPARE(front_end.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
             true);
    // The oldest made room for the newer ones.
    QVERIFY(silent.closed_by_peer(10000));
    QVERIFY(bare_header.closed_by_peer(10000));
}

// A signed-in client that asks and asks and never reads the answers: the
// back end goes on serving (a change it is sent after tens of megabytes of
// unread answers still reaches menu.dat), and once the unread answers pass
// the limit it drops the client and, with no window open, ends as when the
// front end has gone.
void TestBackendProtocol::client_that_never_reads_is_dropped_and_holds_nothing_up() {
    BackEnd backend;
    backend.start();
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(backend.appdata("ipc.token")) && waited.elapsed() < 15000) {
        QThread::msleep(10);
    }
    RawClient client;
    QVERIFY(client.connect_to(backend.port(), backend.token()));
    const QByteArray all_apps = R"({"id": "get-allapps-menu-data"})";
    QVERIFY(client.send(all_apps));
    QList<QByteArray> first;
    QTRY_VERIFY_WITH_TIMEOUT(
        (client.take_arrived(), first += client.take_responses(), !first.isEmpty()), 15000);
    const QJsonArray apps = QJsonDocument::fromJson(first.first()).array();
    QString unpinned;
    for (const QJsonValue& app : apps) {
        if (!app.toObject().value("pinned").toBool()) {
            unpinned = app.toObject().value("appkey").toString();
        }
    }
    QVERIFY(!unpinned.isEmpty());
    const qsizetype size = first.first().size() + Protocol::RESPONSE_HEADER_SIZE;

    // 64 MiB of answers left unread, far more than the system's buffers
    // hold, then a pin: the back end is still there to take it.
    const qsizetype unread = 64 * 1024 * 1024;
    for (qsizetype asked = 0; asked < unread; asked += size) {
        QVERIFY2(client.send(all_apps), "the back end stopped reading");
    }
    QVERIFY(client.send(QJsonDocument(QJsonObject{{"id", "toggle-pin-app"}, {"appkey", unpinned}})
                            .toJson(QJsonDocument::Compact)));
    const auto pinned = [&backend] {
        return QJsonDocument::fromJson(read_file(backend.appdata("menu.dat")))
            .object()
            .value("pinned_apps")
            .toArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(pinned().contains(unpinned), 30000);
    QCOMPARE(backend.process.state(), QProcess::Running);

    // On, past the limit (a few times the largest answer the front end
    // takes, well below this bound): the connection ends, and so does the
    // back end.
    const qsizetype bound = 8 * Protocol::MAX_RESPONSE_SIZE;
    for (qsizetype asked = unread; asked < bound && client.send(all_apps); asked += size) {
    }
    QVERIFY2(backend.process.waitForFinished(30000), "still serving after 512 MiB unread");
    QCOMPARE(backend.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(backend.process.exitCode(), 0);
    QVERIFY(pinned().contains(unpinned));
}

void TestBackendProtocol::unsaved_changes_are_kept_in_memory() {
    BackEnd backend;
    // A folder where menu.dat belongs: it cannot be read, nor replaced.
    write_file(backend.appdata("menu.dat/kept"), "kept");
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    const QByteArray pin =
        R"({"id": "toggle-pin-app", "appkey": "Slack#com.tinyspeck.slackmacgap"})";
    const auto pinned = [&client] {
        return names(client.request(R"({"id": "get-myapps-menu-data"})")
                         .toObject()
                         .value("pinnedapps"))
            .contains("Slack");
    };
    client.send(pin);
    QVERIFY(pinned());
    client.send(pin);
    QVERIFY(!pinned());
    client.send(pin);
    QVERIFY(pinned()); // the record in memory counts
    QCOMPARE(read_file(backend.appdata("menu.dat/kept")), QByteArray("kept"));
    // How the user is told, once: TestController::unwritable_menu_dat_is_told_once.
}

void TestBackendProtocol::hostile_bundles_do_not_stop_the_back_end() {
    BackEnd backend;
    QProcess make;
    make.start(MAKE_APPS, {"--hostile", backend.root()});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);

    // A first start: every bundle is read and its icon made.
    QElapsedTimer timer;
    timer.start();
    Client client = backend.client();
    QVERIFY(backend.startSeeded(client));
    const qint64 first = timer.elapsed();
    const QJsonArray apps = client.request(R"({"id": "get-allapps-menu-data"})").toArray();
    QStringList names;
    for (const QJsonValue& app : apps) {
        names.append(app.toObject().value("name").toString());
    }
    for (const char* name : {"Nul Text", "Deep", "Endless", "Pipe", "Million References",
                             "Exponential", "Cycle", "Outside Executable", "Safari"}) {
        QVERIFY2(names.contains(name), name);
    }
    // And the next start, as every login brings one.
    client.send(R"({"id": "quit"})");
    QVERIFY(backend.process.waitForFinished(10000));
    QFile::remove(backend.appdata("ipc.token"));
    timer.restart();
    Client again = backend.client();
    QVERIFY(backend.startSeeded(again));
    qInfo("Listening with the hostile bundles installed: first start %lld ms, next start %lld ms",
          first, timer.elapsed());
    QCOMPARE(again.request(R"({"id": "get-allapps-menu-data"})").toArray().size(), apps.size());
}

void TestBackendProtocol::client_must_prove_its_token() {
    BackEnd backend;
    backend.start();
    Client probe = backend.client();
    QVERIFY(probe.connect_to(QByteArray())); // wait for the port
    const QString token_path = backend.appdata("ipc.token");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(token_path).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFileInfo(token_path).permissions() & QFileDevice::ReadOwner);
    QCOMPARE(QFileInfo(backend.appdata("")).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(backend.token().size(), 64);
    // A witness that has sent half a hello: it is given its two seconds, so
    // while it is still open, a client closed before it was refused for what
    // it sent, not left to run out of time.
    Client witness = backend.client();
    QVERIFY(witness.connect_to(QByteArray()));
    witness.send_raw(Protocol::request_header(100) + "{\"id\"");

    // No hello at all: the first frame is taken as the hello and refused.
    probe.send(R"({"id": "get-app-status"})");
    QVERIFY(probe.closed_by_peer());
    QVERIFY(witness.still_open());

    Client wrong = backend.client();
    QByteArray token = backend.token();
    token[0] = token[0] == 'a' ? 'b' : 'a';
    QVERIFY(wrong.connect_to(token));
    wrong.send(R"({"id": "get-app-status"})");
    QVERIFY(wrong.closed_by_peer());
    QVERIFY(witness.still_open());

    Client right = backend.client();
    QVERIFY(backend.connect(right));
    QCOMPARE(right.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(), true);
    QVERIFY(witness.closed_by_peer(10000));
}

void TestBackendProtocol::closed_connection_ends_the_back_end_once_alone() {
    // No window open: the back end that nothing can reach any more ends.
    {
        BackEnd backend;
        backend.start();
        Client client = backend.client();
        QVERIFY(backend.connect(client));
        QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
                 true);
        client.send_raw(QByteArray(1, '\0')); // half a header, then gone
        client.socket.disconnectFromHost();
        QVERIFY(backend.process.waitForFinished(10000));
        QCOMPARE(backend.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(backend.process.exitCode(), 0);
    }
    // The welcome window is open: the user may still be working in it.
    BackEnd backend;
    backend.seedPrefs({{"ShowWelcome", true}});
    backend.start({"--welcome"});
    {
        Client client = backend.client();
        QVERIFY(backend.connect(client));
        QCOMPARE(client.request(R"({"id": "get-app-status"})").toObject().value("ready").toBool(),
                 false);
        client.socket.disconnectFromHost();
    }
    // The port closes when the back end has taken the front end's going:
    // nobody can come back to it.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.listening(), 10000);
    // Nothing tells that it chose to stay: one that ends would do so at
    // once, so a second is ample.
    QVERIFY(!backend.process.waitForFinished(1000));
    QCOMPARE(backend.process.state(), QProcess::Running);
}

void TestBackendProtocol::quit_ends_the_back_end() {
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

void TestBackendProtocol::clear_recent_option() {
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

void TestBackendProtocol::welcome_option_keeps_back_end_not_ready() {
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

void TestBackendProtocol::first_run_rebuilds_then_listens() {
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

void TestBackendProtocol::unreadable_prefs_are_no_first_run() {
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

void TestBackendProtocol::finished_update_is_cleaned_up_and_reported() {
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

void TestBackendProtocol::busy_port_ends_the_listener_alone() {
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

QTEST_GUILESS_MAIN(TestBackendProtocol)
#include "tst_backend_protocol.moc"
