#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>
#include <optional>

// Loopback TCP sockets for the wire protocol, each descriptor owned by one
// object.
namespace Wire {

// The text of a system error number; safe on any thread.
QString error_text(int error_number);

// Why a connection could not be made: the system's error number (0 when the
// host name could not be resolved) and its text.
struct ConnectFailure {
    int error_number = 0;
    QString text;
};

// One socket descriptor: closed when the object goes, and only then, so its
// number can never be reused while another thread still holds the object.
// Movable, not copyable. Descriptors are closed on exec (programs the owner
// starts never inherit a connection) and sends never raise SIGPIPE.
class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A connection to host:port over IPv4, with Nagle's delay off; closed
    // (isOpen() false) on failure, with the reason in *failure.
    static Socket connectTo(const QByteArray& host, quint16 port,
                            ConnectFailure* failure = nullptr);
    // A socket listening on 127.0.0.1:port with address reuse; port 0 takes
    // a free one (localPort() tells which). Closed on failure (errno).
    static Socket listenOnLoopback(quint16 port, int backlog);

    bool isOpen() const { return fd_ >= 0; }
    // The descriptor, for poll(); it stays this object's.
    int descriptor() const { return fd_; }
    // Non-blocking: accept, receive and send return at once (errno EAGAIN)
    // when there is nothing to do. False on failure.
    bool setNonBlocking(bool on);
    quint16 localPort() const;
    void close();
    // Ends both directions: a receive or accept blocked on another thread
    // returns. The descriptor stays open until close.
    void shutdown();

    // The next connection, and its peer as "address:port"; closed on failure (errno).
    Socket accept(QString* peer = nullptr);

    // Every byte, retrying after interruptions; false on failure (errno).
    bool sendAll(const char* data, qsizetype size);
    bool sendAll(const QByteArray& data) { return sendAll(data.constData(), data.size()); }
    // Both, as one write where the system allows: a short header sent alone
    // would wait for the peer's delayed acknowledgement before the body. With
    // a deadline every byte must have gone by then, or errno is ETIMEDOUT
    // (some bytes may have gone).
    bool sendAll(const QByteArray& first, const QByteArray& second,
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // What the connection takes now of the parts, in order, as one write,
    // without waiting: the number of bytes taken, or -1 (errno; EAGAIN or
    // EWOULDBLOCK when it takes nothing now), whatever the socket's mode.
    qsizetype sendSome(const QByteArrayView* parts, qsizetype count);
    // One receive into buffer: the number of bytes, 0 when the peer closed,
    // -1 on failure (errno). Without waiting, -1 with errno EAGAIN or
    // EWOULDBLOCK when nothing is there, whatever the socket's mode.
    qsizetype receiveSome(char* buffer, qsizetype capacity, bool wait = true);
    // Exactly size bytes; nullopt when the peer closed or receiving failed
    // first, with *error_number 0 or the system's error number. With a
    // deadline the bytes must all be there by then, or the error is
    // ETIMEDOUT.
    std::optional<QByteArray>
    receiveExactly(qsizetype size, int* error_number = nullptr,
                   QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

private:
    explicit Socket(int fd) : fd_(fd) {}
    // Until the descriptor is ready for events (poll's), or the deadline has
    // passed (false, errno ETIMEDOUT) or polling failed (false, errno).
    bool waitFor(short events, const QDeadlineTimer& deadline) const;

    int fd_ = -1;
};

// Exact reads through a buffer: a header and its body usually arrive in one
// receive, however the peer's segments split them, so most frames cost one
// system call.
class SocketReader {
public:
    explicit SocketReader(Socket& socket, QByteArray already_received = {})
        : socket_(socket), inbox_(std::move(already_received)) {}

    // The next n bytes; nullopt when the peer closed or receiving failed first.
    std::optional<QByteArray> take(qsizetype n);

private:
    Socket& socket_;
    QByteArray inbox_;
};

} // namespace Wire
