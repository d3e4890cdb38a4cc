#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace TestSupport {

// A client of the back end's port speaking the frames over a plain socket,
// that reads only when told to. Its receive buffer is kept small, so that
// what the back end writes and nobody reads waits on the back end's side,
// not in the system's buffers.
class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to the loopback port and says hello with the token.
    bool connect_to(quint16 port, const QByteArray& token);
    // Sends one request frame whole; false when the connection would not take
    // it within ten seconds, or failed (the peer has gone).
    bool send(const QByteArray& body);
    // Adds what has arrived to the inbox, without waiting; false once the
    // connection has ended.
    bool take_arrived();
    // The complete response bodies of the inbox, taken out of it.
    QList<QByteArray> take_responses();
    // Reads one response frame in pieces of 16 KiB with a pause after each,
    // as a reader far slower than the writer; its body, or what came of it
    // before the connection ended.
    QByteArray read_slowly();

    QByteArray inbox;

private:
    QByteArray read_exactly(qsizetype size);

    int fd_ = -1;
};

} // namespace TestSupport
