#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QTest>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

void ignore_signal(int) {}

} // namespace

// A header and a body sent together must arrive whole and in order, also
// when the body is far larger than the socket's buffers and signals (a
// launched app ending, say) interrupt the sender: each interrupted write
// returns having sent only part.
class TestWireSocket : public QObject {
    Q_OBJECT
private slots:
    void header_and_body_arrive_whole_data();
    void header_and_body_arrive_whole();
    void sending_to_a_closed_peer_fails();
    void timed_receive_data();
    void timed_receive();
    void timed_send_to_a_peer_that_never_reads();
};

void TestWireSocket::header_and_body_arrive_whole_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty body") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    QTest::newRow("24 MB, many partial writes") << qsizetype(24 * 1024 * 1024 + 7);
}

void TestWireSocket::header_and_body_arrive_whole() {
    QFETCH(qsizetype, size);
    Wire::Socket listener = Wire::Socket::listenOnLoopback(0, 1);
    QVERIFY(listener.isOpen());
    Wire::Socket client = Wire::Socket::connectTo("127.0.0.1", listener.localPort());
    QVERIFY(client.isOpen());
    Wire::Socket server = listener.accept();
    QVERIFY(server.isOpen());

    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff); // no period a dropped part hides
    }
    struct sigaction action = {};
    action.sa_handler = ignore_signal; // no SA_RESTART: the write returns early
    struct sigaction previous = {};
    sigaction(SIGUSR1, &action, &previous);

    std::atomic<bool> sent = false;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        sent = server.sendAll(Protocol::response_header(body.size()), body);
        done = true;
    });
    // Read in small steps, poking the sender between them.
    QByteArray received;
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        if (!done) {
            pthread_kill(sender.native_handle(), SIGUSR1);
        }
        const qsizetype n = client.receiveSome(buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        received.append(buffer.data(), n);
        if (received.size() == Protocol::RESPONSE_HEADER_SIZE + size) {
            break;
        }
    }
    sender.join();
    sigaction(SIGUSR1, &previous, nullptr);
    QVERIFY(sent);
    QCOMPARE(received.size(), Protocol::RESPONSE_HEADER_SIZE + size);
    QCOMPARE(qsizetype(Protocol::response_length(received.constData())), size);
    QVERIFY(received.sliced(Protocol::RESPONSE_HEADER_SIZE) == body);
}

void TestWireSocket::sending_to_a_closed_peer_fails() {
    Wire::Socket listener = Wire::Socket::listenOnLoopback(0, 1);
    Wire::Socket client = Wire::Socket::connectTo("127.0.0.1", listener.localPort());
    Wire::Socket server = listener.accept();
    QVERIFY(server.isOpen());
    client.close();
    // The first write may still be taken; a large one meets the reset.
    const QByteArray body(8 * 1024 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 4 && !failed; ++i) {
        failed = !server.sendAll(Protocol::response_header(body.size()), body);
    }
    QVERIFY(failed); // and no SIGPIPE ended the test
}

// A timed receive takes what comes within its time, in as many parts as it
// comes, and never waits past it.
void TestWireSocket::timed_receive_data() {
    QTest::addColumn<QList<QByteArray>>("parts"); // sent 20 ms apart
    QTest::addColumn<bool>("close_after");
    QTest::addColumn<int>("timeout_ms");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("error");
    const QList<QByteArray> ten{"01234", "56789"};
    QTest::newRow("in two parts") << ten << false << 5000 << true << 0;
    QTest::newRow("there already, no time left")
        << QList<QByteArray>{"0123456789"} << false << 0 << true << 0;
    QTest::newRow("half, then nothing")
        << QList<QByteArray>{"01234"} << false << 100 << false << ETIMEDOUT;
    QTest::newRow("half, then closed") << QList<QByteArray>{"01234"} << true << 5000 << false << 0;
    QTest::newRow("nothing at all") << QList<QByteArray>{} << false << 50 << false << ETIMEDOUT;
}

void TestWireSocket::timed_receive() {
    QFETCH(QList<QByteArray>, parts);
    QFETCH(bool, close_after);
    QFETCH(int, timeout_ms);
    QFETCH(bool, whole);
    QFETCH(int, error);
    Wire::Socket listener = Wire::Socket::listenOnLoopback(0, 1);
    Wire::Socket client = Wire::Socket::connectTo("127.0.0.1", listener.localPort());
    Wire::Socket server = listener.accept();
    QVERIFY(server.isOpen());
    const bool before = timeout_ms == 0; // everything is there before the receive starts
    std::thread sender([&] {
        for (const QByteArray& part : parts) {
            if (!before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            server.sendAll(part);
        }
        if (close_after) {
            server.shutdown();
        }
    });
    if (before) {
        sender.join();
    }
    int got_error = -1;
    const auto started = std::chrono::steady_clock::now();
    const auto data = client.receiveExactly(10, &got_error, QDeadlineTimer(timeout_ms));
    const auto waited = std::chrono::steady_clock::now() - started;
    if (!before) {
        sender.join();
    }
    QCOMPARE(data.has_value(), whole);
    if (whole) {
        QCOMPARE(*data, QByteArray("0123456789"));
    } else {
        QCOMPARE(got_error, error);
    }
    // Not a measure of speed: a receive that ignored its timeout would block
    // here for good, with the sender done.
    QVERIFY(waited < std::chrono::seconds(30));
}

void TestWireSocket::timed_send_to_a_peer_that_never_reads() {
    Wire::Socket listener = Wire::Socket::listenOnLoopback(0, 1);
    Wire::Socket client = Wire::Socket::connectTo("127.0.0.1", listener.localPort());
    Wire::Socket server = listener.accept(); // and never reads
    QVERIFY(server.isOpen());
    const QByteArray body(64 * 1024 * 1024, 'x'); // far more than both buffers hold
    errno = 0;
    QVERIFY(!client.sendAll(Protocol::request_header(0), body, QDeadlineTimer(100)));
    QCOMPARE(errno, ETIMEDOUT);
    // A peer that reads takes a timed send whole.
    Wire::Socket second = Wire::Socket::connectTo("127.0.0.1", listener.localPort());
    Wire::Socket reading = listener.accept();
    std::optional<QByteArray> received;
    std::thread reader([&] { received = reading.receiveExactly(2 + body.size()); });
    QVERIFY(second.sendAll(Protocol::request_header(0), body, QDeadlineTimer(60000)));
    reader.join();
    QVERIFY(received.has_value());
    QVERIFY(received->endsWith(body.right(16)));
}

QTEST_APPLESS_MAIN(TestWireSocket)
#include "tst_wire_socket.moc"
