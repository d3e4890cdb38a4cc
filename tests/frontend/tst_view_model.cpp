// The front end's client and menu model against a scripted fake back end.

#include "FakeBackEnd.h"
#include "TestSupport.h"
#include "ViewModelSupport.h"
#include "model/BackEndClient.h"
#include "model/IpcConnection.h"
#include "model/OmbrixViewModel.h"
#include "model/RequestText.h"
#include "model/UserDefaults.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

using Reply = FakeBackEnd::Reply;

QMap<QString, QByteArray> catalogue(const QByteArray& renames = "[]") {
    return FakeBackEnd::catalogue(renames);
}

FakeBackEnd::Script answering(QMap<QString, QByteArray> bodies, QMap<QString, Reply> special = {}) {
    return FakeBackEnd::answering(std::move(bodies), std::move(special));
}

OmbrixViewModel::Options options(bool build = true, QByteArray token = {}) {
    OmbrixViewModel::Options o = quiet_options();
    o.build_now = build;
    o.token = std::move(token);
    // No test waits for the clock: polls tick and notifications come at once.
    o.update_poll_interval_ms = 0;
    o.notification_delay_ms = 0;
    return o;
}

// A client of its own, its answers read on the caller's thread or through
// the connection's queue.
std::unique_ptr<BackEndClient>
client_of(const FakeBackEnd& fake, bool in_place,
          int timeout_ms = BackEndClient::DEFAULT_RESPONSE_TIMEOUT_MS) {
    BackEndClient::Options o;
    o.on_connection_waiting = [](const QString&) {};
    o.response_timeout_ms = timeout_ms;
    o.wait_in_place = in_place;
    auto client = std::make_unique<BackEndClient>(endpoint(fake.port()), o);
    // Connected, and the queue done with connecting: the first request may
    // be read in place.
    if (QTest::qWaitFor([&client] { return client->isReady(); })) {
        QTest::qWait(20);
    }
    return client;
}

} // namespace

class TestViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir settings_dir_;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    void init() { QSettings("ombrix.com", "Ombrix").clear(); }

    void request_texts();
    void frames_on_the_wire();
    void oversized_request_is_not_sent();
    void responses_data();
    void responses();
    void oversized_response_fails_the_connection();
    void large_catalogue_document_is_read_whole();
    void silent_back_end_gives_up_in_time_data();
    void silent_back_end_gives_up_in_time();
    void in_place_work_takes_its_turn();
    void unsent_request_waits_for_nothing();
    void lost_connection_is_told_once_and_ends_the_polls();
    void reconnect_builds_everything_anew();
    void records_data();
    void records();
    void preferences_missing_a_key_still_build_the_menus();
    void preferences_are_told_only_when_they_change();
    void menu_state_is_written_only_when_it_changes();
    void full_build();
    void hidden_apps_are_only_for_the_filter();
    void build_ends_early_data();
    void build_ends_early();
    void incremental_build_fetches_only_empty_trees();
    void expanded_state_reconciliation_data();
    void expanded_state_reconciliation();
    void collapse_app_categories();
    void nothing_listening_reports_waiting();
    void update_menu_refetches_what_changed_data();
    void update_menu_refetches_what_changed();
    void action_requests();
    void every_kind_of_request_has_a_sender();
    void update_status_polls();
    void update_poll_follows_a_slow_check_to_the_install();
    void post_update_notification();
};

void TestViewModel::request_texts() {
    QCOMPARE(RequestText::build("get-app-status"), QString("{\n    \"id\": \"get-app-status\"\n}"));
    QCOMPARE(RequestText::build(
                 "organizer", {{"pane", RequestText::number(1)}, {"itemkey", RequestText::null()}}),
             QString("{\n    \"id\": \"organizer\",\n    \"pane\": 1,\n    \"itemkey\": null\n}"));
    QCOMPARE(RequestText::string("Safari#com.apple.Safari"),
             QString("\"Safari#com.apple.Safari\""));
    QCOMPARE(RequestText::string("a\"b\\c\nd\te\x01"), QString("\"a\\\"b\\\\c\\nd\\te\\u0001\""));
    QCOMPARE(RequestText::string("Café 🦓"), QString("\"Café 🦓\"")); // UTF-8 as it is
    // Every text parses as the JSON it stands for.
    const QString text =
        RequestText::build("launch", {{"appkey", RequestText::string("odd\"key\\")}});
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object().value("appkey").toString(),
             QString("odd\"key\\"));
}

void TestViewModel::frames_on_the_wire() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false, "f00d"));
    vm.sendMessage(RequestText::build("launch", {{"appkey", RequestText::string("Café#x")}}));
    QVERIFY(vm.getAppStatus().has_value()); // the launch went out before it
    const QByteArray hello =
        RequestText::build("hello", {{"token", RequestText::string("f00d")}}).toUtf8();
    const QByteArray launch =
        RequestText::build("launch", {{"appkey", RequestText::string("Café#x")}}).toUtf8();
    const QByteArray raw = fake.rawReceived();
    QVERIFY(raw.startsWith(QByteArray("\x00", 1) + char(hello.size()) + hello));
    const QByteArray launch_frame = QByteArray("\x00", 1) + char(launch.size()) + launch;
    QVERIFY(raw.mid(2 + hello.size()).startsWith(launch_frame)); // counts bytes: "é" is two
    QCOMPARE(ids_requested(fake), QStringList({"hello", "launch", "get-app-status"}));
}

void TestViewModel::oversized_request_is_not_sent() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    const QString prefix = "{\n    \"id\": \"x\",\n    \"pad\": \"";
    const QString suffix = "\"\n}";
    const QString exact = prefix + QString(65535 - prefix.size() - suffix.size(), 'p') + suffix;
    QCOMPARE(exact.toUtf8().size(), 65535);
    vm.sendMessage(exact);
    QByteArray out;
    out = capture_stdout([&] { vm.sendMessage(exact + " "); });
    QVERIFY(out.contains("Request of 65536 bytes is longer than 65535 bytes; not sent"));
    QVERIFY(vm.getAppStatus().has_value());
    const QByteArray raw = fake.rawReceived();
    QVERIFY(raw.startsWith("\xff\xff"));
    QCOMPARE(ids_requested(fake), QStringList({"x", "get-app-status"}));
}

void TestViewModel::responses_data() {
    QTest::addColumn<bool>("in_place");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("close_after");
    QTest::addColumn<bool>("has_data");
    QTest::addColumn<bool>("has_json");

    const QByteArray body = R"({"ready": true, "updateFinished": false})";
    for (const bool in_place : {true, false}) {
        const auto row = [in_place](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", name, in_place ? "in place" : "through the queue")
                   << in_place;
        };
        row("whole") << FakeBackEnd::frame(body) << 0 << false << true << true;
        row("split in 3-byte segments") << FakeBackEnd::frame(body) << 3 << false << true << true;
        row("announced length 0") << FakeBackEnd::frame("") << 0 << false << false << false;
        row("closed after the header")
            << FakeBackEnd::frame(body).left(4) << 0 << true << false << false;
        row("closed mid body") << FakeBackEnd::frame(body).left(12) << 0 << true << false << false;
        row("not UTF-8") << FakeBackEnd::frame("{\"a\": \"\xff\xfe\"}") << 0 << false << false
                         << false;
        row("UTF-8 but not JSON") << FakeBackEnd::frame("ready: yes") << 0 << false << true
                                  << false;
    }
}

void TestViewModel::responses() {
    QFETCH(bool, in_place);
    QFETCH(QByteArray, raw);
    QFETCH(int, chunk);
    QFETCH(bool, close_after);
    QFETCH(bool, has_data);
    QFETCH(bool, has_json);
    FakeBackEnd fake([&](const QByteArray&) { return Reply{raw, chunk, close_after}; });
    const auto client = client_of(fake, in_place);
    QCOMPARE(
        client->sendMessageAndAwaitResponseData(RequestText::build("get-app-status")).has_value(),
        has_data);
    // A connection the back end closed is not used again.
    QTRY_COMPARE(client->isBroken(), close_after);
    QCOMPARE(client->sendMessageAndAwaitResponse(RequestText::build("get-app-status")).has_value(),
             has_json && !close_after);
    QCOMPARE(fake.requests().size(), close_after ? 1 : 2);
}

void TestViewModel::oversized_response_fails_the_connection() {
    std::atomic<int> answered{0};
    FakeBackEnd fake([&](const QByteArray&) {
        ++answered;
        QByteArray header("\x04\x00\x00\x01", 4); // 64 MiB + 1, nothing after it
        return Reply{header};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    std::optional<QByteArray> data;
    const QByteArray out = capture_stdout([&] {
        data = vm.sendMessageAndAwaitResponseData(RequestText::build("get-allapps-menu-data"));
    });
    QVERIFY(!data.has_value());
    QVERIFY(out.contains("Response of 67108865 bytes is longer than 67108864 bytes"));
    // Nothing is read from the stream any more; later requests fail at once.
    QVERIFY(!vm.getAppStatus().has_value());
    QCOMPARE(answered.load(), 1);
}

void TestViewModel::large_catalogue_document_is_read_whole() {
    // The all-apps document of some 20,000 apps: 10 MB.
    QByteArray document = "[";
    while (document.size() < 10 * 1024 * 1024) {
        document += R"({"appkey": "App#com.example.app", "name": "App"}, )";
    }
    document += R"({"appkey": "Last#x", "name": "Last"}])";
    FakeBackEnd fake([&](const QByteArray&) { return Reply{Protocol::response_frame(document)}; });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    const auto data =
        vm.sendMessageAndAwaitResponseData(RequestText::build("get-allapps-menu-data"));
    QVERIFY(data.has_value());
    QCOMPARE(data->size(), document.size());
}

void TestViewModel::silent_back_end_gives_up_in_time_data() {
    QTest::addColumn<bool>("in_place");
    QTest::newRow("in place") << true;
    QTest::newRow("through the queue") << false;
}

void TestViewModel::silent_back_end_gives_up_in_time() {
    QFETCH(bool, in_place);
    // A back end that takes the requests and never answers them.
    FakeBackEnd fake([](const QByteArray&) { return Reply{}; });
    const auto client = client_of(fake, in_place, 100);
    QByteArray out;
    std::optional<QByteArray> status;
    out = capture_stdout([&] {
        status = client->sendMessageAndAwaitResponseData(RequestText::build("get-app-status"));
    });
    QVERIFY(!status.has_value());
    QVERIFY(out.contains("No answer within 100 ms; giving the connection up"));
    // Given up: what follows fails at once, nothing more is sent.
    QVERIFY(client->isBroken());
    const auto sent = fake.requests().size();
    QVERIFY(!client->sendMessageAndAwaitResponseData(RequestText::build("get-user-prefs")));
    QVERIFY(!client->sendMessage(RequestText::build("about")));
    QCOMPARE(fake.requests().size(), sent);
}

// Work done on the caller's thread takes its turn with the queue's: it waits
// while the queue is busy, and what is queued meanwhile waits for it.
void TestViewModel::in_place_work_takes_its_turn() {
    FakeBackEnd fake([](const QByteArray&) { return Reply{}; });
    IpcConnection connection("localhost", static_cast<quint16>(fake.port()));
    connection.start();
    QTRY_COMPARE(connection.state(), IpcConnection::State::Ready);
    const auto frame = [](const char* id) {
        return Protocol::request_frame(RequestText::build(id).toUtf8());
    };
    QSemaphore entered;
    QSemaphore hold;
    connection.send({{frame("first"), [&](const QString&) {
                          entered.release();
                          hold.acquire(); // the queue is busy until the test lets it go
                      }}});
    entered.acquire();
    QSemaphoreReleaser let_go(hold); // also when a check below fails
    bool ran = false;
    QVERIFY(!connection.runHere([&ran](Wire::Socket&) { ran = true; }));
    QVERIFY(!ran);
    let_go = QSemaphoreReleaser(); // the queue's task ends
    const auto in_place = [&] {
        return connection.runHere([&](Wire::Socket& socket) {
            // Queued while this runs: it goes out after what this sends.
            connection.send({{frame("third"), {}}});
            QThread::msleep(50);
            ran = socket.sendAll(frame("second"));
        });
    };
    bool done = false;
    QTRY_VERIFY(done || (done = in_place())); // once the queue is idle again
    QVERIFY(ran);
    QTRY_COMPARE(ids_requested(fake), QStringList({"first", "second", "third"}));
}

void TestViewModel::unsent_request_waits_for_nothing() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel::Options o = options(false);
    o.response_timeout_ms = 300;
    OmbrixViewModel vm(endpoint(fake.port()), o);
    const QString too_long = "{\"id\": \"x\", \"pad\": \"" + QString(70000, 'p') + "\"}";
    capture_stdout([&] { QVERIFY(!vm.sendMessageAndAwaitResponseData(too_long).has_value()); });
    // Nothing was awaited, so nothing was given up: the next answer is its own.
    const auto status = vm.getAppStatus();
    QVERIFY(status.has_value());
    QVERIFY(status->ready);
}

void TestViewModel::lost_connection_is_told_once_and_ends_the_polls() {
    // The back end goes away in the middle of a poll's request.
    FakeBackEnd fake(answering(catalogue(), {{"get-app-update-status", Reply{{}, 0, true}}}));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSignalSpy lost(&vm, &OmbrixViewModel::connectionLost);
    vm.openOrganizer(0, QString());
    QCOMPARE(vm.runningUpdatePolls(), 1);
    QTRY_COMPARE(lost.size(), 1);
    QTRY_COMPARE(vm.runningUpdatePolls(), 0);
    QVERIFY(vm.isConnectionBroken());
    QVERIFY(!vm.getAppStatus().has_value()); // fails at once
    QCoreApplication::processEvents();
    QCOMPARE(lost.size(), 1);
}

void TestViewModel::reconnect_builds_everything_anew() {
    auto first = std::make_unique<FakeBackEnd>(answering(catalogue()));
    const quint16 port = first->port();
    OmbrixViewModel vm(endpoint(port), options(true));
    QSignalSpy lost(&vm, &OmbrixViewModel::connectionLost);
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    first.reset(); // the back end ends
    QVERIFY(!vm.getAppStatus().has_value());
    QTRY_COMPARE(lost.size(), 1);

    // A new one on the same port, with one app more.
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert("get-allapps-menu-data", "[" + FakeBackEnd::app("A#a", "Alpha", "a", true) +
                                               ", " + FakeBackEnd::app("D#d", "Delta", "d", false) +
                                               "]");
    FakeBackEnd second(answering(bodies), port);
    vm.reconnect("f00d");
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Delta"}));
    QCOMPARE(FakeBackEnd::idOf(second.requests().value(0)), QString("hello"));
    QVERIFY(!vm.isConnectionBroken());
    QCOMPARE(lost.size(), 1);
}

void TestViewModel::records_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("density");   // as the preferences are taken
    QTest::addColumn<bool>("save_exp"); // as the preferences are taken
    QTest::addColumn<bool>("status_ok");
    QTest::newRow("complete")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true, "ready": true, "updateFinished": false})")
        << 1 << false << true;
    // A member missing or of another type takes its delivered default; the
    // rest of the document still counts.
    QTest::newRow("density as text")
        << QByteArray(
               R"({"MenuDensity": "1", "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})")
        << 0 << false << false;
    QTest::newRow("density fractional")
        << QByteArray(
               R"({"MenuDensity": 0.5, "AnimationFx": true, "SaveExpAppCats": false, "SaveLastMenu": true, "OneExpAppCat": true})")
        << 0 << false << false;
    QTest::newRow("density out of range")
        << QByteArray(R"({"MenuDensity": 7, "SaveExpAppCats": false})") << 0 << false << false;
    QTest::newRow("flag as number")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": 1, "SaveExpAppCats": 0, "SaveLastMenu": true, "OneExpAppCat": true, "ready": 1, "updateFinished": false})")
        << 1 << true << false;
    QTest::newRow("key missing")
        << QByteArray(
               R"({"MenuDensity": 1, "AnimationFx": true, "SaveLastMenu": true, "OneExpAppCat": true, "ready": true})")
        << 1 << true << false;
}

void TestViewModel::records() {
    QFETCH(QByteArray, json);
    QFETCH(int, density);
    QFETCH(bool, save_exp);
    QFETCH(bool, status_ok);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const UserPrefs prefs = UserPrefs::decode(object);
    QCOMPARE(prefs.menuDensity, density);
    QCOMPARE(prefs.saveExpAppCats, save_exp);
    QCOMPARE(AppStatus::decode(object).has_value(), status_ok);
    const auto menu = MenuDataStatus::decode(
        QJsonDocument::fromJson(catalogue().value("get-menu-data-modified-status")).object());
    QVERIFY(menu && menu->recentAppsModified && !menu->appFolderModified);
    QCOMPARE(ombrix_from_int(2), std::optional<Ombrix>(Ombrix::AllApps));
    QVERIFY(!ombrix_from_int(3).has_value());
}

void TestViewModel::preferences_missing_a_key_still_build_the_menus() {
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert("get-user-prefs", R"({"MenuDensity": 1, "AnimationFx": false})");
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));
    QVERIFY(!vm.myAppsTreeData().isEmpty());
    QCOMPARE(vm.prefs()->menuDensity, 1);
    QCOMPARE(vm.prefs()->saveLastMenu, UserPrefs::defaults().saveLastMenu);
}

void TestViewModel::preferences_are_told_only_when_they_change() {
    // Every opening asks for the preferences; the views lay out every row
    // again when they are told, so the same answer must not tell them.
    auto prefs = std::make_shared<QByteArray>(catalogue().value("get-user-prefs"));
    auto prefs_mutex = std::make_shared<std::mutex>();
    const FakeBackEnd::Script base = answering(catalogue());
    FakeBackEnd fake([=](const QByteArray& body) {
        if (FakeBackEnd::idOf(body) == "get-user-prefs") {
            const std::lock_guard<std::mutex> lock(*prefs_mutex);
            return FakeBackEnd::Reply{FakeBackEnd::frame(*prefs)};
        }
        return base(body);
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSignalSpy told(&vm, &OmbrixViewModel::prefsChanged);
    const auto answer = [&](const QByteArray& body) {
        const std::lock_guard<std::mutex> lock(*prefs_mutex);
        *prefs = body;
    };
    const QByteArray denser = R"({"MenuDensity": 0, "AnimationFx": false, "SaveExpAppCats": true,
                                  "SaveLastMenu": true, "OneExpAppCat": false})";
    struct Step {
        const char* what;
        QByteArray answer;
        int told;
        int density;
    };
    const QList<Step> steps = {
        {"the same answer", *prefs, 0, 1},
        {"the same again", *prefs, 0, 1},
        {"the density changed", denser, 1, 0},
        {"the changed answer again", denser, 1, 0},
        {"an unusable answer keeps the last good ones", "{not json", 1, 0},
        {"the last good ones once more", denser, 1, 0},
    };
    for (const Step& step : steps) {
        answer(step.answer);
        vm.updateMenu();
        QVERIFY2(told.size() == step.told, step.what);
        QVERIFY2(vm.effectivePrefs().menuDensity == step.density, step.what);
    }
}

void TestViewModel::menu_state_is_written_only_when_it_changes() {
    // The menu saves its state on every close; the store rewrites its file
    // (durably, under a new inode) for each write, so the same state must not
    // write.
    const auto inode = [] {
        struct stat st {};
        return ::stat(QFile::encodeName(QSettings("ombrix.com", "Ombrix").fileName()), &st) == 0
                   ? qint64(st.st_ino)
                   : qint64(-1);
    };
    struct Step {
        const char* what;
        std::function<void()> write;
        bool writes;
    };
    const QList<Step> steps = {
        {"expanded categories",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", true}});
         },
         true},
        {"the same again",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", true}});
         },
         false},
        {"one collapsed",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}});
         },
         true},
        {"another added",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}, {"Work", true}});
         },
         true},
        {"the last menu", [] { UserDefaults::setLastMenu(2); }, true},
        {"the same menu", [] { UserDefaults::setLastMenu(2); }, false},
        {"the categories unchanged",
         [] {
             UserDefaults::setExpandedAppCats({{"Games", false}, {"Work", true}});
         },
         false},
        {"another menu", [] { UserDefaults::setLastMenu(0); }, true},
    };
    for (const Step& step : steps) {
        const qint64 before = inode();
        step.write();
        QVERIFY2((inode() != before) == step.writes, step.what);
    }
    QCOMPARE(UserDefaults::lastMenu(), std::optional<int>(0));
    const QMap<QString, bool> expanded{{"Games", false}, {"Work", true}};
    QCOMPARE(UserDefaults::expandedAppCats().value_or(QMap<QString, bool>()), expanded);
}

void TestViewModel::full_build() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(ids_requested(fake),
             QStringList({"get-app-status", "get-user-prefs", "get-allapps-menu-data",
                          "get-myapps-menu-data", "get-recentapps-menu-data",
                          "check-update-available"}));
    QVERIFY(vm.isReady());
    QVERIFY(vm.isUpdateFinished());
    QVERIFY(vm.isUpdateAvailable());
    QCOMPARE(vm.prefs()->menuDensity, 1);
    QCOMPARE(vm.prefs()->animationFx, false);

    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(vm.allAppsMenuData()[1].bundleID, std::optional<QString>(QString()));
    QVERIFY(vm.allAppsMenuData()[0].isPinned && !vm.allAppsMenuData()[0].isPinnedAppMenuItem);
    QCOMPARE(vm.allAppsMenuData()[2].iconPath2x, std::optional<QString>("/i/C#c@2x.png"));

    const QList<TreeItem>& mine = vm.myAppsTreeData();
    QCOMPARE(names(mine), QStringList({"Alpha", "Games", "Work", "Empty"}));
    QVERIFY(mine[0].isPinnedAppMenuItem && mine[0].isPinned && !mine[0].children);
    QCOMPARE(names(*mine[1].children), QStringList({"Beta", "Gamma"}));
    QVERIFY(!mine[1].bundleID && !mine[1].iconPath && mine[1].isAppCategory());
    QVERIFY(mine[3].children && mine[3].children->isEmpty());
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));

    QCOMPARE(vm.appsAppcats().value("C#c"), QSet<QString>({"Games", "Work"}));
    QCOMPARE(vm.appsAppcats().value("A#a"), QSet<QString>());
    QVERIFY(vm.appsAppcats().contains("A#a"));
    // Nothing stored: every category starts collapsed, the empty one too.
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));

    QVERIFY(vm.getMenuDataModifiedStatus()->recentAppsModified);
}

// The all-apps document lists the apps hidden from the menus too, marked:
// All Apps leaves them out, the filter's list holds them in their place.
void TestViewModel::hidden_apps_are_only_for_the_filter() {
    QMap<QString, QByteArray> bodies = FakeBackEnd::catalogue();
    QByteArray hidden = FakeBackEnd::app("H#h", "Helper", "h", false);
    hidden.chop(1);
    hidden += R"(, "hidden": true})";
    bodies.insert("get-allapps-menu-data", "[" + FakeBackEnd::app("A#a", "Alpha", "a", true) +
                                               ", " + hidden + ", " +
                                               FakeBackEnd::app("C#c", "Gamma", "c", false) + "]");
    FakeBackEnd fake(FakeBackEnd::answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(names(vm.allAppsMenuData()), QStringList({"Alpha", "Gamma"}));
    QCOMPARE(names(vm.searchableApps()), QStringList({"Alpha", "Helper", "Gamma"}));
    QVERIFY(vm.searchableApps()[1].isHidden);
    QVERIFY(!vm.searchableApps()[0].isHidden && !vm.searchableApps()[2].isHidden);
    QVERIFY(vm.searchableApps()[0].isPinned);
}

void TestViewModel::build_ends_early_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("filled");
    QTest::newRow("status") << "get-app-status" << QStringList();
    QTest::newRow("preferences") << "get-user-prefs" << QStringList();
    QTest::newRow("all apps") << "get-allapps-menu-data" << QStringList();
    QTest::newRow("my apps") << "get-myapps-menu-data" << QStringList({"all"});
    QTest::newRow("recent apps") << "get-recentapps-menu-data" << QStringList({"all", "mine"});
}

void TestViewModel::build_ends_early() {
    QFETCH(QString, failing);
    QFETCH(QStringList, filled);
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert(failing, "{not json");
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QCOMPARE(!vm.allAppsMenuData().isEmpty(), filled.contains("all"));
    QCOMPARE(!vm.myAppsTreeData().isEmpty(), filled.contains("mine"));
    QVERIFY(vm.recentAppsMenuData().isEmpty());
    QVERIFY(vm.appsAppcats().isEmpty());
    QVERIFY(vm.expandedAppCats().isEmpty());
    QVERIFY(!vm.isUpdateAvailable());
    QVERIFY(!ids_requested(fake).contains("check-update-available"));
    QCOMPARE(ids_requested(fake).last(), failing);
    // The views go by the delivered defaults until a good answer comes.
    if (failing == "get-user-prefs") {
        QVERIFY(!vm.prefs().has_value());
        QCOMPARE(vm.effectivePrefs(), UserPrefs::defaults());
    }
}

void TestViewModel::incremental_build_fetches_only_empty_trees() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    const int first = static_cast<int>(fake.requests().size());
    vm.setRecentAppsMenuData({});
    vm.buildAppMenu();
    QCOMPARE(ids_requested(fake).mid(first),
             QStringList({"get-app-status", "get-user-prefs", "get-recentapps-menu-data",
                          "check-update-available"}));
    QCOMPARE(names(vm.recentAppsMenuData()), QStringList({"Gamma"}));
}

void TestViewModel::expanded_state_reconciliation_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QByteArray>("renames");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("limit"); // "Limit one expanded category"
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap stored{{"Work", true}, {"Games", false}, {"Gone", true}};
    QTest::newRow("stored state kept, unknown dropped, new collapsed")
        << QVariant(QVariantMap{{"Work", true}, {"Gone", true}}) << QByteArray("[]") << true
        << false << QVariantMap{{"Work", true}, {"Games", false}, {"Empty", false}};
    QTest::newRow("renamed category keeps its state")
        << QVariant(QVariantMap{{"Jobs", true}, {"Games", true}})
        << QByteArray(R"([{"old": "Jobs", "new": "Work"}])") << true << false
        << QVariantMap{{"Work", true}, {"Games", true}, {"Empty", false}};
    QTest::newRow("two renames in order")
        << QVariant(QVariantMap{{"A", true}})
        << QByteArray(R"([{"old": "A", "new": "B"}, {"old": "B", "new": "Games"}])") << true
        << false << QVariantMap{{"Work", false}, {"Games", true}, {"Empty", false}};
    QTest::newRow("rename of a name without entry clears the new name")
        << QVariant(QVariantMap{{"Work", true}})
        << QByteArray(R"([{"old": "Nothing", "new": "Work"}])") << true << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("not saving expanded categories")
        << QVariant(stored) << QByteArray("[]") << false << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    QTest::newRow("stored value of another type")
        << QVariant(QString("yes")) << QByteArray("[]") << true << false
        << QVariantMap{{"Work", false}, {"Games", false}, {"Empty", false}};
    // Turned on while several are open: one stays open, the first in the
    // order of My Apps (none was opened in this run).
    QTest::newRow("limit one of several open")
        << QVariant(QVariantMap{{"Work", true}, {"Games", true}, {"Empty", true}})
        << QByteArray("[]") << true << true
        << QVariantMap{{"Work", false}, {"Games", true}, {"Empty", false}};
    QTest::newRow("limit one with one open")
        << QVariant(QVariantMap{{"Work", true}}) << QByteArray("[]") << true << true
        << QVariantMap{{"Work", true}, {"Games", false}, {"Empty", false}};
}

void TestViewModel::expanded_state_reconciliation() {
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, renames);
    QFETCH(bool, save);
    QFETCH(bool, limit);
    QFETCH(QVariantMap, expected);
    if (stored.isValid()) {
        QSettings("ombrix.com", "Ombrix").setValue("ExpandedAppCats", stored);
    }
    QMap<QString, QByteArray> bodies = catalogue(renames);
    if (!save || limit) {
        bodies.insert(
            "get-user-prefs",
            QString(
                R"({"AnimationFx": true, "MenuDensity": 0, "OneExpAppCat": %1, "SaveExpAppCats": %2, "SaveLastMenu": true})")
                .arg(limit ? "true" : "false", save ? "true" : "false")
                .toUtf8());
    }
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QVariantMap actual;
    for (auto it = vm.expandedAppCats().cbegin(); it != vm.expandedAppCats().cend(); ++it) {
        actual.insert(it.key(), it.value());
    }
    QCOMPARE(actual, expected);
}

void TestViewModel::collapse_app_categories() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    vm.setExpandedAppCats({{"Games", true}, {"Work", true}, {"Empty", true}});
    vm.collapseAppCats("Work");
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", true}, {"Empty", false}}));
    vm.collapseAppCats("Not a category");
    QCOMPARE(vm.expandedAppCats(),
             (QMap<QString, bool>{{"Games", false}, {"Work", false}, {"Empty", false}}));
    vm.setExpandedAppCats({});
    vm.collapseAppCats("Games");
    QCOMPARE(vm.expandedAppCats(), (QMap<QString, bool>{{"Work", false}, {"Empty", false}}));
}

void TestViewModel::nothing_listening_reports_waiting() {
    const HeldPort nobody; // kept, and nothing listens on it
    const int port = nobody.port();
    std::atomic<bool> waited{false};
    OmbrixViewModel::Options o = options(false);
    o.on_connection_waiting = [&waited](const QString& error) { waited = !error.isEmpty(); };
    QByteArray out = capture_stdout([&] {
        OmbrixViewModel vm(endpoint(port), o);
        QTRY_VERIFY(waited.load());
    });
    QVERIFY(out.contains("Ombrix: OmbrixViewModel: Error: "));
}

void TestViewModel::update_menu_refetches_what_changed_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("fetched");
    const QString all = "get-allapps-menu-data";
    const QString mine = "get-myapps-menu-data";
    const QString recent = "get-recentapps-menu-data";
    QTest::newRow("nothing changed")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList();
    QTest::newRow("recent")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList({recent});
    QTest::newRow("categories")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": true, "pinnedAppsModified": false})")
        << QStringList({mine});
    QTest::newRow("pins")
        << QByteArray(
               R"({"appFolderModified": false, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": true})")
        << QStringList({mine, recent}); // All Apps takes its pins from My Apps
    QTest::newRow("app folder wins")
        << QByteArray(
               R"({"appFolderModified": true, "recentAppsModified": false, "appcatsModified": false, "pinnedAppsModified": false})")
        << QStringList({all, mine, recent});
    QTest::newRow("no usable status") << QByteArray(R"({"appFolderModified": 1})") << QStringList();
}

void TestViewModel::update_menu_refetches_what_changed() {
    QFETCH(QByteArray, status);
    QFETCH(QStringList, fetched);
    QMap<QString, QByteArray> bodies = catalogue();
    bodies.insert("get-menu-data-modified-status", status);
    FakeBackEnd fake(answering(bodies));
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSettings("ombrix.com", "Ombrix").setValue("ExpandedAppCats", QVariantMap{{"Work", true}});
    vm.setExpanded("Work", true);
    const auto first = fake.requests().size();
    vm.updateMenu();
    QStringList ids = ids_requested(fake).mid(first);
    QCOMPARE(ids.takeFirst(), QString("get-app-status")); // the first update asks for readiness
    QCOMPARE(ids.takeFirst(), QString("get-menu-data-modified-status"));
    QCOMPARE(ids.takeFirst(), QString("get-app-status"));
    QCOMPARE(ids.takeFirst(), QString("get-user-prefs"));
    QCOMPARE(ids.takeLast(), QString("check-update-available"));
    QCOMPARE(ids, fetched);
    QVERIFY(vm.isLoadedOnStartup);
    QVERIFY(vm.prefs().has_value());
    QCOMPARE(vm.expandedAppCats().value("Work"), true); // never emptied
    // The second update does not ask for readiness first.
    const auto second = fake.requests().size();
    vm.updateMenu();
    QCOMPARE(ids_requested(fake).value(second), QString("get-menu-data-modified-status"));
}

void TestViewModel::action_requests() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    vm.openOrganizer(0, QString());
    vm.openOrganizer(1, "A#a");
    QVERIFY(vm.toggleSetAppCategory("A#a", "Work"));
    vm.launch("B.app");
    vm.getInfoApp("B.app");
    vm.getInfoAppCategory("Games");
    vm.createNewAppCategoryFromContextMenu("C#c");
    vm.appSearch();
    vm.about();
    vm.checkUpdates();
    QVERIFY(vm.getAppStatus()); // everything before it has gone out
    const QList<QByteArray> bodies = fake.requests();
    const QStringList expected = {
        "{\n    \"id\": \"organizer\",\n    \"pane\": 0,\n    \"itemkey\": null\n}",
        "{\n    \"id\": \"organizer\",\n    \"pane\": 1,\n    \"itemkey\": \"A#a\"\n}",
        "{\n    \"id\": \"toggle-set-appcat\",\n    \"appkey\": \"A#a\",\n    \"appcat\": "
        "\"Work\"\n}",
        "{\n    \"id\": \"launch\",\n    \"appkey\": \"B.app\"\n}",
        "{\n    \"id\": \"get-info-app\",\n    \"appkey\": \"B.app\"\n}",
        "{\n    \"id\": \"get-info-appcat\",\n    \"appcat\": \"Games\"\n}",
        "{\n    \"id\": \"create-new-appcat-cxtmnu\",\n    \"appkey\": \"C#c\"\n}",
        "{\n    \"id\": \"app-search\"\n}",
        "{\n    \"id\": \"about\"\n}",
        "{\n    \"id\": \"check-updates\"\n}",
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromUtf8(bodies.value(i)), expected[i]);
    }
    // Without an answer, nothing is known to have been added.
    FakeBackEnd silent(answering({}, {{"toggle-set-appcat", Reply{FakeBackEnd::frame("")}}}));
    OmbrixViewModel quiet(endpoint(silent.port()), options(false));
    QVERIFY(!quiet.toggleSetAppCategory("A#a", "Work"));
}

// Every kind of request of the wire contract is sent by the front end, and
// nothing else is (but the hello that opens the connection).
void TestViewModel::every_kind_of_request_has_a_sender() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true, "f00d")); // builds the menus
    vm.updateMenu();
    vm.launch("B.app");
    vm.getInfoApp("B.app");
    vm.togglePinApp("C#c");
    QVERIFY(vm.toggleSetAppCategory("A#a", "Work"));
    vm.createNewAppCategoryFromContextMenu("C#c");
    vm.getInfoAppCategory("Games");
    vm.openOrganizer(1, "A#a"); // and its update-status poll
    vm.settings();
    vm.checkUpdates();
    vm.appSearch();
    vm.about();
    QTRY_COMPARE(vm.runningUpdatePolls(), 0); // each poll has asked, and heard "noUpdate"
    vm.quit();
    QTRY_VERIFY(ids_requested(fake).contains("quit"));

    QStringList contract = {QString::fromLatin1(Wire::HELLO.id)};
    for (const Wire::RequestKind* kind : Wire::REQUESTS) {
        contract.append(QString::fromLatin1(kind->id));
    }
    QStringList sent = ids_requested(fake);
    sent.removeDuplicates();
    sent.sort();
    contract.sort();
    QCOMPARE(sent, contract);
    // The two whose text no other test looks at.
    const QList<QByteArray> bodies = fake.requests();
    QVERIFY(bodies.contains("{\n    \"id\": \"toggle-pin-app\",\n    \"appkey\": \"C#c\"\n}"));
    QCOMPARE(bodies.last(), QByteArray("{\n    \"id\": \"quit\"\n}"));
}

void TestViewModel::update_status_polls() {
    // Organizer open for two ticks, then closed.
    std::atomic<int> ticks{0};
    FakeBackEnd fake([&](const QByteArray& body) -> Reply {
        if (FakeBackEnd::idOf(body) == "get-app-update-status") {
            return {FakeBackEnd::frame(++ticks <= 2 ? R"({"status": "settingsDlgOpen"})"
                                                    : R"({"status": "noUpdate"})")};
        }
        return {};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    vm.openOrganizer(0, QString());
    QCOMPARE(vm.runningUpdatePolls(), 1);
    QTRY_COMPARE(vm.runningUpdatePolls(), 0);
    QCOMPARE(ticks.load(), 3);

    // Settings starts two polls; "readyToInstall" ends the front end.
    FakeBackEnd installing(
        answering({{"get-app-update-status", R"({"status": "readyToInstall"})"}}));
    OmbrixViewModel updating(endpoint(installing.port()), options(false));
    QSignalSpy terminate(&updating, &OmbrixViewModel::terminateRequested);
    updating.settings();
    QCOMPARE(updating.runningUpdatePolls(), 2);
    QTRY_COMPARE(updating.runningUpdatePolls(), 0);
    QVERIFY(terminate.size() >= 1);
    QCOMPARE(ids_requested(installing).first(), QString("organizer"));
}

// A check that waits for a slow server, then the update's steps: the poll
// goes on through them, ends the front end at "readyToInstall", and still
// knows the update was on its way once the back end has gone.
void TestViewModel::update_poll_follows_a_slow_check_to_the_install() {
    const QStringList steps = {"checking",    "checking",    "checking",      "updateAvailable",
                               "downloading", "downloading", "readyToInstall"};
    std::atomic<int> ticks{0};
    FakeBackEnd fake([&](const QByteArray& body) -> Reply {
        if (FakeBackEnd::idOf(body) != "get-app-update-status") {
            return {};
        }
        const int tick = ticks++;
        if (tick >= steps.size()) {
            return {{}, 0, true}; // the back end has handed over and gone
        }
        return {
            FakeBackEnd::frame(QStringLiteral(R"({"status": "%1"})").arg(steps[tick]).toUtf8())};
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    QSignalSpy terminate(&vm, &OmbrixViewModel::terminateRequested);
    QVERIFY(!vm.updateUnderWay());
    vm.checkUpdates();
    QCOMPARE(vm.runningUpdatePolls(), 1);
    QTRY_COMPARE(terminate.size(), 1);
    QCOMPARE(ticks.load(), steps.size());
    QCOMPARE(vm.runningUpdatePolls(), 0);
    QVERIFY(vm.updateUnderWay());

    // A check answered with nothing to install leaves nothing under way.
    FakeBackEnd idle(answering({{"get-app-update-status", R"({"status": "noUpdate"})"}}));
    OmbrixViewModel quiet(endpoint(idle.port()), options(false));
    quiet.checkUpdates();
    QTRY_COMPARE(quiet.runningUpdatePolls(), 0);
    QVERIFY(!quiet.updateUnderWay());
}

void TestViewModel::post_update_notification() {
    FakeBackEnd fake(answering(catalogue())); // "updateFinished": true
    OmbrixViewModel vm(endpoint(fake.port()), options(true));
    QSignalSpy posted(&vm, &OmbrixViewModel::notificationRequested);
    QVERIFY(posted.isEmpty()); // later, from the event loop
    QTRY_COMPARE(posted.size(), 1);
    QCOMPARE(posted.first().value(0).toString(), QString("Update Complete"));
    QCOMPARE(posted.first().value(1).toString(),
             QString("Ombrix for Mac was successfully updated."));
    vm.buildAppMenu(); // later builds post nothing
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(posted.size(), 1);
}

QTEST_GUILESS_MAIN(TestViewModel)
#include "tst_view_model.moc"
