#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QTest>
#include <array>
#include <atomic>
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

QTEST_APPLESS_MAIN(TestWireSocket)
#include "tst_wire_socket.moc"
