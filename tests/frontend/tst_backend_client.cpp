// The front end's client of the back end against a scripted fake back end:
// the frames on the wire, answers whole, in pieces, too large or missing,
// work in place and on the queue, a lost connection.

#include "TestSupport.h"
#include "ViewModelFixture.h"
#include "model/IpcConnection.h"
#include "model/RequestText.h"
#include "platform/OsInfo.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

using namespace ViewModelFixture;

class TestBackEndClient : public QObject {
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
    void nothing_listening_reports_waiting();
    void every_kind_of_request_has_a_sender();
};

void TestBackEndClient::request_texts() {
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

void TestBackEndClient::frames_on_the_wire() {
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

void TestBackEndClient::oversized_request_is_not_sent() {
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

void TestBackEndClient::responses_data() {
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

void TestBackEndClient::responses() {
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

// The limit follows the machine's memory, and an answer past it ends the
// connection with a line that says so.
void TestBackEndClient::oversized_response_fails_the_connection() {
    const qint64 limit = Protocol::max_response_size();
    QVERIFY(limit >= Protocol::MIN_RESPONSE_LIMIT && limit <= Protocol::MAX_RESPONSE_LIMIT);
    const qint64 memory = qint64(Platform::physical_memory().value_or(0));
    QCOMPARE(limit,
             std::clamp(memory / 8, Protocol::MIN_RESPONSE_LIMIT, Protocol::MAX_RESPONSE_LIMIT));
    std::atomic<int> answered{0};
    FakeBackEnd fake([&](const QByteArray&) {
        ++answered;
        return Reply{Protocol::response_header(limit + 1)}; // nothing after it
    });
    OmbrixViewModel vm(endpoint(fake.port()), options(false));
    std::optional<QByteArray> data;
    const QByteArray out = capture_stdout([&] {
        data = vm.sendMessageAndAwaitResponseData(RequestText::build("get-allapps-menu-data"));
    });
    QVERIFY(!data.has_value());
    QVERIFY2(out.contains(QStringLiteral("Response of %1 bytes is longer than the %2 bytes this "
                                         "machine's memory allows")
                              .arg(limit + 1)
                              .arg(limit)
                              .toUtf8()),
             out.constData());
    // Nothing is read from the stream any more; later requests fail at once.
    QVERIFY(!vm.getAppStatus().has_value());
    QCOMPARE(answered.load(), 1);
}

void TestBackEndClient::large_catalogue_document_is_read_whole() {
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

void TestBackEndClient::silent_back_end_gives_up_in_time_data() {
    QTest::addColumn<bool>("in_place");
    QTest::newRow("in place") << true;
    QTest::newRow("through the queue") << false;
}

void TestBackEndClient::silent_back_end_gives_up_in_time() {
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
void TestBackEndClient::in_place_work_takes_its_turn() {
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

void TestBackEndClient::unsent_request_waits_for_nothing() {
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

void TestBackEndClient::lost_connection_is_told_once_and_ends_the_polls() {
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

void TestBackEndClient::nothing_listening_reports_waiting() {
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

// Every kind of request of the wire contract is sent by the front end, and
// nothing else is (but the hello that opens the connection).
void TestBackEndClient::every_kind_of_request_has_a_sender() {
    FakeBackEnd fake(answering(catalogue()));
    OmbrixViewModel vm(endpoint(fake.port()), options(true, "f00d")); // builds the menus
    vm.updateMenu();
    vm.launch("B.app");
    vm.launchAction("D#org.example.d", "new-window");
    vm.getInfoApp("B.app");
    vm.togglePinApp("C#c");
    vm.movePinnedApp("A#a", 0);
    vm.sortPinnedApps();
    vm.removeRecentApp("C#c");
    vm.renameAppCategory("Games");
    vm.deleteAppCategory("Games");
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
    // The three whose text no other test looks at.
    const QList<QByteArray> bodies = fake.requests();
    QVERIFY(bodies.contains("{\n    \"id\": \"move-pinned-app\",\n    \"appkey\": "
                            "\"A#a\",\n    \"index\": 0\n}"));
    QVERIFY(bodies.contains("{\n    \"id\": \"toggle-pin-app\",\n    \"appkey\": \"C#c\"\n}"));
    QVERIFY(bodies.contains("{\n    \"id\": \"launch-action\",\n    \"appkey\": "
                            "\"D#org.example.d\",\n    \"action\": \"new-window\"\n}"));
    QCOMPARE(bodies.last(), QByteArray("{\n    \"id\": \"quit\"\n}"));
}

QTEST_GUILESS_MAIN(TestBackEndClient)
#include "tst_backend_client.moc"
