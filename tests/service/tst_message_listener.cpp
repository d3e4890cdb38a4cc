// The back end's listener in process, serving one client: answers the
// connection cannot take at once wait in order while the main thread goes
// on, and a client that leaves too many unread is dropped.

#include "RawClient.h"
#include "TestSupport.h"
#include "core/Application.h"
#include "service/MessageListener.h"
#include "service/RequestTable.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace TestSupport;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

// Two kinds of request of the test's own, both answered (the document they
// name only makes them so).
constexpr Wire::RequestKind DOC{"doc", {}, Wire::Answer::AllAppsList};
constexpr Wire::RequestKind SMALL{"small", {}, Wire::Answer::AppStatus};

// A listener with a request table of its own: "doc" answers with the
// document the test gives for that request (in turn), "small" with a short
// text naming the request's number.
struct Served {
    explicit Served(std::function<QByteArray(int)> document) : document_(std::move(document)) {
        listener.reset(new MessageListener(table, machine.port()));
        QObject::connect(listener.get(), &MessageListener::received,
                         [this](const RequestTable::Request& request) { table.dispatch(request); });
    }

    bool connect(RawClient& client) {
        QElapsedTimer timer;
        timer.start();
        const QString token_file = MessageListener::tokenFilePath();
        while (!QFileInfo::exists(token_file) && timer.elapsed() < 10000) {
            QThread::msleep(5);
        }
        return client.connect_to(machine.port(), read_file(token_file).trimmed());
    }

    TestMachine machine;
    int answered = 0;
    std::function<QByteArray(int)> document_;
    RequestTable table{{
                           RequestTable::bind<DOC>([this] { return document_(answered++); }),
                           RequestTable::bind<SMALL>(
                               [this] { return "{\"n\":" + QByteArray::number(answered++) + "}"; }),
                       },
                       [this](const QByteArray& answer) { listener->sendResponse(answer); }};
    std::unique_ptr<MessageListener> listener;
};

} // namespace

class TestMessageListener : public QObject {
    Q_OBJECT
private slots:
    void init() { Application::reset(); }
    void large_answers_reach_a_slow_reader_whole_and_in_order();
    void unread_answers_past_the_limit_drop_the_client();
    void one_answer_past_the_limit_is_kept_whole();
};

// Two documents larger than the system's buffers between two short answers,
// asked for at once, left unread for a while and then read slowly: the main
// thread is never held up, and each answer arrives whole and in its place.
void TestMessageListener::large_answers_reach_a_slow_reader_whole_and_in_order() {
    const auto document = [](int n) { return QByteArray(12 * MiB, char('a' + n)); };
    Served served(document);
    served.machine.enter();
    served.listener->start();
    std::atomic<int> ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);

    RawClient client;
    QVERIFY(served.connect(client));
    std::atomic<bool> done = false;
    QList<QByteArray> answers;
    int ticks_unread = 0;
    std::thread reader([&] {
        for (const char* id : {"doc", "small", "doc", "small"}) {
            client.send(QByteArray(R"({"id": ")") + id + R"("})");
        }
        // Nothing read for a while: the main thread goes on meanwhile (its
        // timer ticks twenty times), though the first answer does not fit
        // into the system's buffers.
        const int before = ticks;
        QElapsedTimer waited;
        waited.start();
        while (ticks < before + 20 && waited.elapsed() < 10000) {
            QThread::msleep(1);
        }
        ticks_unread = ticks - before;
        for (int i = 0; i < 4; ++i) {
            answers.append(client.read_slowly());
        }
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
    reader.join();

    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers[0].size(), 12 * MiB);
    QVERIFY(answers[0] == document(0));
    QCOMPARE(answers[1], QByteArray("{\"n\":1}"));
    QCOMPARE(answers[2].size(), 12 * MiB);
    QVERIFY(answers[2] == document(2));
    QCOMPARE(answers[3], QByteArray("{\"n\":3}"));
    QVERIFY2(ticks_unread >= 20, qPrintable(QString::number(ticks_unread)));
    QCOMPARE(served.listener->unsentBytes(), 0);
    served.listener->stop();
}

// A client that asks and never reads: its answers wait up to the limit, and
// then it is dropped as if it had closed the connection; the main thread
// serves all along.
void TestMessageListener::unread_answers_past_the_limit_drop_the_client() {
    constexpr qsizetype LIMIT = 32 * MiB;
    const QByteArray shared(64 * 1024, 'x'); // the same document each time, as the menus are
    Served served([&shared](int) { return shared; });
    served.machine.enter();
    served.listener->setMaxUnsentBytes(LIMIT);
    served.listener->start();
    QSignalSpy closed(served.listener.get(), &MessageListener::connectionClosed);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);

    RawClient client;
    QVERIFY(served.connect(client));
    // Half the limit, unread: kept, and the main thread goes on.
    const int half = int(LIMIT / 2 / shared.size());
    for (int i = 0; i < half; ++i) {
        QVERIFY(client.send(R"({"id": "doc"})"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(served.answered, half, 30000);
    QVERIFY(served.listener->unsentBytes() > 0);
    const int ticks_then = ticks;
    QTRY_VERIFY(ticks > ticks_then + 5);
    QVERIFY(closed.isEmpty());
    // Read at last: every answer, whole, in order.
    QList<QByteArray> answers;
    QElapsedTimer reading;
    reading.start();
    while (answers.size() < half && reading.elapsed() < 60000 && client.take_arrived()) {
        answers += client.take_responses();
        QCoreApplication::processEvents(); // the listener writes on this thread
    }
    QCOMPARE(answers.size(), half);
    QVERIFY(std::all_of(answers.cbegin(), answers.cend(),
                        [&shared](const QByteArray& answer) { return answer == shared; }));
    QCOMPARE(served.listener->unsentBytes(), 0);

    // Then past the limit, by more than the system's buffers hold: dropped,
    // and the client sees its connection end.
    const int past = int((LIMIT + 24 * MiB) / shared.size());
    for (int i = 0; i < past && client.send(R"({"id": "doc"})"); ++i) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 30000);
    QCOMPARE(served.listener->unsentBytes(), 0);
    QVERIFY(served.answered < half + past); // what came after the end was not served
    QTRY_VERIFY_WITH_TIMEOUT(!client.take_arrived(), 30000);
    const int ticks_after = ticks;
    QTRY_VERIFY(ticks > ticks_after + 5);
    served.listener->stop();
}

QTEST_GUILESS_MAIN(TestMessageListener)
#include "tst_message_listener.moc"

// One answer larger than the limit (the all-apps document of a very large
// catalogue) is no flood: the client that asked for it gets it whole, late.
void TestMessageListener::one_answer_past_the_limit_is_kept_whole() {
    constexpr qsizetype LIMIT = 2 * MiB;
    const QByteArray large(24 * MiB, 'y');
    Served served([&large](int) { return large; });
    served.machine.enter();
    served.listener->setMaxUnsentBytes(LIMIT);
    served.listener->start();
    QSignalSpy closed(served.listener.get(), &MessageListener::connectionClosed);

    RawClient client;
    QVERIFY(served.connect(client));
    QVERIFY(client.send(R"({"id": "doc"})"));
    QTRY_COMPARE_WITH_TIMEOUT(served.answered, 1, 30000);
    QVERIFY(served.listener->unsentBytes() > LIMIT); // the system's buffers hold less
    QVERIFY(closed.isEmpty());                       // decided when the answer was queued
    QList<QByteArray> answers;
    QElapsedTimer reading;
    reading.start();
    while (answers.isEmpty() && reading.elapsed() < 60000 && client.take_arrived()) {
        answers += client.take_responses();
        QCoreApplication::processEvents(); // the listener writes on this thread
    }
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.first() == large);
    QVERIFY(closed.isEmpty());
    served.listener->stop();
}
