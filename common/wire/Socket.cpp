/*
 * Wraps the system's TCP calls in a move-only owner of one descriptor. Descriptors from
 * connecting, listening and accepting pass through the same preparation before they are handed
 * out. Transfers restart after EINTR, and the ones that must be complete loop over partial
 * results. Failures are mostly left in errno, so a caller has to read it before making another
 * system call. Timed transfers try the operation first without blocking, and poll only when it
 * would have blocked.
 */
#include "wire/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0 // where it is missing, SO_NOSIGPIPE is set on the socket instead
#endif

namespace Wire {

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// an error code and fills the buffer.
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) {
    // The return type of strerror_r picks the overload at compile time; the other one then goes
    // unused, hence maybe_unused.
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* chosen_text(const char* result, const char*) {
    return result;
}

void prepare(int fd) {
    // The present flags are read first so that adding close-on-exec keeps the others.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

} // namespace

QString error_text(int error_number) {
    char buffer[256] = {};
    // The text may lie in the local buffer; the conversion copies it into the QString before the
    // buffer goes.
    return QString::fromLocal8Bit(
        chosen_text(strerror_r(error_number, buffer, sizeof buffer), buffer));
}

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept : fd_(other.fd_) {
    // The source gives up the number, or its destructor would close the descriptor this object now
    // owns.
    other.fd_ = -1;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Moving a socket onto itself must change nothing: without the test, close() would end the
    // very connection being kept.
    if (this != &other) {
        // The descriptor held so far is closed first, or overwriting fd_ would leak it.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Resolves the host, then tries its addresses in order until one connects.
Socket Socket::connectTo(const QByteArray& host, quint16 port, ConnectFailure* failure) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int resolved = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (resolved != 0) {
        // Resolver failures have their own codes, outside errno, so the number stays 0 and
        // gai_strerror supplies the text.
        if (failure) {
            *failure = {0, QString::fromLocal8Bit(gai_strerror(resolved))};
        }
        return {};
    }
    int last_error = 0;
    Socket connected;
    for (addrinfo* address = found; address && !connected.isOpen(); address = address->ai_next) {
        // A candidate that fails is closed by its destructor at the end of its round, so no
        // attempt leaks a descriptor.
        Socket candidate(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (!candidate.isOpen()) {
            last_error = errno;
            continue;
        }
        prepare(candidate.fd_);
        if (::connect(candidate.fd_, address->ai_addr, address->ai_addrlen) != 0) {
            // Saved at once, because closing the candidate may change errno. After several
            // failures the last address's error is the one reported.
            last_error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(candidate.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The move leaves the candidate empty, so its destructor does not close the connection,
        // and the loop ends because connected is now open.
        connected = std::move(candidate);
    }
    ::freeaddrinfo(found);
    if (!connected.isOpen() && failure) {
        *failure = {last_error, error_text(last_error)};
    }
    return connected;
}

Socket Socket::listenOnLoopback(quint16 port, int backlog) {
    Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.isOpen()) {
        return {};
    }
    prepare(listener.fd_);
    const int on = 1;
    ::setsockopt(listener.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, whatever the machine's own.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd_, backlog) != 0) {
        // Closing may overwrite errno, so the reason bind or listen failed is kept across it for
        // the caller.
        const int error = errno;
        listener.close();
        errno = error;
        return {};
    }
    return listener;
}

// Asks the system for the bound address, so it also finds a port the system picked itself; 0 means
// the query failed.
quint16 Socket::localPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool Socket::setNonBlocking(bool on) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) {
        return false;
    }
    // Only O_NONBLOCK is switched; the other status flags are written back as they were read.
    return ::fcntl(fd_, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

void Socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the object empty, so a second close() or the destructor does nothing. Otherwise it
        // could close a number the system has since given to another descriptor.
        fd_ = -1;
    }
}

void Socket::shutdown() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

Socket Socket::accept(QString* peer) {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        Socket accepted(::accept(fd_, reinterpret_cast<sockaddr*>(&address), &length));
        if (!accepted.isOpen()) {
            // A signal, or a client that gave up before being accepted, does not end the wait: the
            // next connection is tried. Other errors, EAGAIN on a non-blocking listener among
            // them, go back to the caller.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return {};
        }
        // Close-on-exec is not passed on from the listener, so each accepted descriptor needs its
        // own preparation.
        prepare(accepted.fd_);
        if (peer) {
            char host[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
            *peer = QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(ntohs(address.sin_port));
        }
        return accepted;
    }
}

bool Socket::sendAll(const char* data, qsizetype size) {
    qsizetype sent = 0;
    // The system may take fewer bytes than offered, so each round offers the rest, from data +
    // sent on.
    while (sent < size) {
        const ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += n;
    }
    return true;
}

bool Socket::sendAll(const QByteArray& first, const QByteArray& second, QDeadlineTimer deadline) {
    // iovec has no const form, but sendmsg only reads the bytes, so casting const away changes
    // nothing in the arrays.
    iovec parts[2] = {{const_cast<char*>(first.constData()), static_cast<size_t>(first.size())},
                      {const_cast<char*>(second.constData()), static_cast<size_t>(second.size())}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const bool timed = !deadline.isForever();
    // With a deadline no send may block in the system, where the deadline is unknown; the waiting
    // is done in waitFor instead.
    const int flags = MSG_NOSIGNAL | (timed ? MSG_DONTWAIT : 0);
    while (message.msg_iovlen > 0) {
        const ssize_t n = ::sendmsg(fd_, &message, flags);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && timed) {
            if (!waitFor(POLLOUT, deadline)) {
                return false;
            }
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // Step past what went out: whole parts, then into the next one.
        auto left = static_cast<size_t>(n);
        // With a 4-byte header, a 100-byte body and 10 bytes sent, the header is stepped past, 6
        // are left, and the body goes on at offset 6 with 94 to go. The >= also steps past an
        // empty second part, with 0 left, so the loop ends.
        while (message.msg_iovlen > 0 && left >= message.msg_iov[0].iov_len) {
            left -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov[0].iov_base = static_cast<char*>(message.msg_iov[0].iov_base) + left;
            message.msg_iov[0].iov_len -= left;
        }
    }
    return true;
}

qsizetype Socket::sendSome(const QByteArrayView* parts, qsizetype count) {
    // More parts than this go with the next call.
    constexpr int MAX_PARTS = 64;
    iovec vectors[MAX_PARTS];
    int used = 0;
    for (qsizetype i = 0; i < count && used < MAX_PARTS; ++i) {
        // Empty parts are passed over and use none of the slots.
        if (!parts[i].isEmpty()) {
            vectors[used++] = {const_cast<char*>(parts[i].data()),
                               static_cast<size_t>(parts[i].size())};
        }
    }
    // With nothing to send, 0 comes back without a system call.
    if (used == 0) {
        return 0;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = used;
    for (;;) {
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

qsizetype Socket::receiveSome(char* buffer, qsizetype capacity, bool wait) {
    for (;;) {
        const ssize_t n =
            ::recv(fd_, buffer, static_cast<size_t>(capacity), wait ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

bool Socket::waitFor(short events, const QDeadlineTimer& deadline) const {
    for (;;) {
        // Built anew each round, so after a signal only the time still left is waited. A deadline
        // that never expires gives -1, which poll takes as no limit.
        pollfd watched{fd_, events, 0};
        // Poll even when the time is up: what is ready already is taken.
        const int ready = ::poll(&watched, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll that times out does not set errno, so the reason is put there for the caller.
        if (ready == 0) {
            errno = ETIMEDOUT;
        }
        // Errors and hang-ups count as ready too, even if not asked for; the send or receive that
        // follows then reports them.
        return ready > 0;
    }
}

std::optional<QByteArray> Socket::receiveExactly(qsizetype size, int* error_number,
                                                 QDeadlineTimer deadline) {
    const bool timed = !deadline.isForever();
    // Left unfilled because the array is returned only once received bytes have covered all of it.
    QByteArray data(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        // Timed: what is there is taken at once, and only an empty socket is
        // waited for (a poll before every read of a large answer would double
        // its system calls).
        qsizetype n = receiveSome(data.data() + got, size - got, !timed);
        if (n < 0 && timed && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLIN, deadline)) {
                continue;
            }
            n = -1; // errno says ETIMEDOUT
        }
        if (n <= 0) {
            if (error_number) {
                *error_number = n < 0 ? errno : 0;
            }
            return std::nullopt;
        }
        got += n;
    }
    return data;
}

// Receives until n bytes are held and leaves the surplus for later calls. If take(4) receives 104
// bytes at once, 100 stay, and a following take(100) needs no system call. On failure the bytes
// gathered so far stay in the inbox.
std::optional<QByteArray> SocketReader::take(qsizetype n) {
    char chunk[16384];
    while (inbox_.size() < n) {
        const qsizetype got = socket_.receiveSome(chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        inbox_.append(chunk, got);
    }
    QByteArray taken = inbox_.left(n);
    inbox_.remove(0, n);
    return taken;
}

} // namespace Wire
