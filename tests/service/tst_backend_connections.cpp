// The real ombrixsrv's port under clients that misbehave: frames in pieces,
// too large or malformed, clients without the token, silent ones, one that
// never reads, and the front end's connection closing.

#include "BackEndProcess.h"
#include "RawClient.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace BackEndProcess;

class TestBackendConnections : public QObject {
    Q_OBJECT
private slots:
    void frames_split_oversized_and_malformed();
    void silent_clients_never_hold_up_the_front_end();
    void client_that_never_reads_is_dropped_and_holds_nothing_up();
    void client_must_prove_its_token();
    void closed_connection_ends_the_back_end_once_alone();
};

void TestBackendConnections::frames_split_oversized_and_malformed() {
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

void TestBackendConnections::silent_clients_never_hold_up_the_front_end() {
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
void TestBackendConnections::client_that_never_reads_is_dropped_and_holds_nothing_up() {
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
    const qsizetype bound = 8 * Protocol::MIN_RESPONSE_LIMIT;
    for (qsizetype asked = unread; asked < bound && client.send(all_apps); asked += size) {
    }
    QVERIFY2(backend.process.waitForFinished(30000), "still serving after 512 MiB unread");
    QCOMPARE(backend.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(backend.process.exitCode(), 0);
    QVERIFY(pinned().contains(unpinned));
}

void TestBackendConnections::client_must_prove_its_token() {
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

void TestBackendConnections::closed_connection_ends_the_back_end_once_alone() {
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

QTEST_GUILESS_MAIN(TestBackendConnections)
#include "tst_backend_connections.moc"
