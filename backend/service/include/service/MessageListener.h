#pragma once

#include "service/RequestTable.h"
#include "wire/Protocol.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace Wire {
class Socket;
} // namespace Wire

// The back end's server: on its own thread it accepts connections until
// one proves it is the front end; from then on the main thread reads that
// connection as data comes (a socket notifier), decodes each request frame
// with the request table and hands it on at once, so no thread hand-off
// stands between a request and its answer. Responses are written from the
// main thread by sendResponse, never waiting for the connection: what it
// does not take at once waits in order and goes as it can take more (a
// second socket notifier). A client that leaves more than a limit of
// answers unread is dropped, as if it had closed the connection.
//
// Only the front end of the same user may drive the back end: a client's
// first frame must be the contract's hello (Wire::HELLO) with the token, or the
// connection is closed and the next one awaited. The front end that starts
// the back end hands it the token through an inherited pipe, so no file
// needs writing (a full disk keeps nobody out); a back end started without
// one makes a fresh random token and, before it binds, writes it to
// "ipc.token" in the app data folder (readable by the user only). Connections that have not said
// hello wait together, each for at most HELLO_TIMEOUT_MS; a silent one never holds up the front
// end.
//
// Both sockets are shared between the listener thread (which accepts and
// reads hellos) and the main thread (which reads requests, writes responses,
// and stops the listener): each is closed only when neither holds it any
// more, so a descriptor number is never reused under a thread that uses it.
class MessageListener : public QThread {
    Q_OBJECT
public:
    static constexpr bool VERBOSE = false;
    // How long a new connection has for its complete hello.
    static constexpr qint64 HELLO_TIMEOUT_MS = 2000;
    // How many connections may wait for their hello at once; a new one beyond
    // that closes the one that has waited longest.
    static constexpr size_t MAX_PENDING_HELLOS = 64;
    // Connections the system queues before they are accepted.
    static constexpr int LISTEN_BACKLOG = 16;
    // A hello is about a hundred bytes.
    static constexpr quint16 MAX_HELLO_SIZE = 1024;
    // The most read from the front end before its requests are handled.
    static constexpr qsizetype READ_AT_ONCE = 256 * 1024;
    // The most response bytes kept for a client that does not read them,
    // once more than one answer waits. The front end reads every answer and
    // asks one thing at a time, so at most about one answer of its own ever
    // waits here, however large (the all-apps document of 200,000 apps is
    // 92 MB): a single answer never ends the connection. 256 MiB of several
    // leaves room for a front end that is slow for a while (stopped,
    // swapped out) with answers under way, and still stops a client that
    // floods requests without reading long before it costs the machine its
    // memory.
    static constexpr qsizetype MAX_UNSENT_BYTES = 4 * Protocol::MIN_RESPONSE_LIMIT;

    // handed_token: the token the front end gave; empty: make one and
    // write it to the token file.
    MessageListener(const RequestTable& requests, quint16 port, QByteArray handed_token = {});
    ~MessageListener() override;

    static QString tokenFilePath();

    // Ends the thread from outside (tests, and a clean end of the program).
    void stop();
    // The limit of unsent response bytes (MAX_UNSENT_BYTES unless set);
    // before start().
    void setMaxUnsentBytes(qsizetype bytes) { max_unsent_ = bytes; }
    // Response bytes the connection has not taken yet.
    qsizetype unsentBytes() const { return unsent_; }

public slots:
    // One response frame; the body is UTF-8 text.
    void sendResponse(const QByteArray& response);

signals:
    // A decoded request, for the main thread.
    void received(const RequestTable::Request& request);
    // The front end closed the connection (not by Wire::QUIT): no one can reach
    // the back end any more.
    void connectionClosed();

protected:
    void run() override;

private:
    // A connection that proved itself, and what it sent after its hello.
    struct Hello {
        std::shared_ptr<Wire::Socket> socket;
        QByteArray rest;
    };
    // How often the wait for hellos looks whether it is to stop.
    static constexpr qint64 POLL_INTERVAL_MS = 200;

    std::optional<Hello> awaitHello(Wire::Socket& listener);
    bool writeTokenFile();
    bool authenticate(const QByteArray& body);
    std::shared_ptr<Wire::Socket> client() const;
    // On the main thread: the proven connection is read from now on.
    void serve(const Hello& hello);
    // What the connection holds now, then every complete request in order.
    void readRequests();
    void takeRequests();
    // No more requests are read; the front end sees the connection end.
    void endServing();
    // Hands the connection what it takes now of the waiting responses.
    void writeResponses();

    const RequestTable& requests_;
    const quint16 port_;
    QByteArray token_;
    mutable std::mutex sockets_mutex_;
    std::shared_ptr<Wire::Socket> listener_;
    std::shared_ptr<Wire::Socket> client_;
    bool stopping_ = false;
    // The main thread's reading of the proven connection (a child: it may
    // end inside its own signal, so it is deleted later).
    QSocketNotifier* notifier_ = nullptr;
    QByteArray inbox_;
    // The main thread's writing of responses that the connection did not
    // take at once; enabled while any wait.
    QSocketNotifier* write_notifier_ = nullptr;
    // Headers and bodies of the responses not yet taken, in order; the first
    // may have gone in part. Bodies are shared, never copied.
    std::deque<QByteArray> outbox_;
    qsizetype outbox_sent_ = 0; // of the first
    qsizetype unsent_ = 0;
    qsizetype max_unsent_ = MAX_UNSENT_BYTES;
};
