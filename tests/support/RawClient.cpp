/*
 * Exchanges frames with a loopback port over a plain socket, leaving it to the test when anything
 * is read. connect_to() comes first; then take_arrived() fills the inbox and take_responses() cuts
 * complete frames out of it. read_slowly() reads the socket directly and ignores the inbox, so it
 * must start at a frame boundary.
 */
#include "RawClient.h"

#include "wire/Protocol.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

RawClient::~RawClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawClient::connect_to(quint16 port, const QByteArray& token) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The token is written just before the port is listened on.
    QElapsedTimer waited;
    waited.start();
    // Each failed attempt is followed by a new socket 10 ms later, until more than 15 seconds have
    // passed.
    for (;;) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connecting: the size then holds (no growing with the traffic).
        const int small = 64 * 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        ::close(fd_);
        fd_ = -1;
        if (waited.elapsed() > 15000) {
            return false;
        }
        QThread::msleep(10);
    }
    return send(R"({"id": "hello", "token": ")" + token + R"("})");
}

bool RawClient::send(const QByteArray& body) {
    const QByteArray frame = Protocol::request_frame(body);
    for (qsizetype sent = 0; sent < frame.size();) {
        // The flags keep a full buffer from blocking the call and a vanished peer from raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, frame.constData() + sent, size_t(frame.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd watched{fd_, POLLOUT, 0};
        // The ten seconds start anew with each wait, so a frame that keeps moving may take longer
        // in total.
        if (::poll(&watched, 1, 10000) <= 0) {
            return false;
        }
    }
    return true;
}

bool RawClient::take_arrived() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            inbox.append(chunk, n);
            continue;
        }
        // Nothing more for now counts as alive; 0 means the peer has closed. What arrived before
        // that is still in the inbox.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

QList<QByteArray> RawClient::take_responses() {
    QList<QByteArray> bodies;
    // With two frames and half a third, two bodies are returned and the half stays for the next
    // call.
    while (inbox.size() >= Protocol::RESPONSE_HEADER_SIZE) {
        const qsizetype length = Protocol::response_length(inbox.constData());
        if (inbox.size() < Protocol::RESPONSE_HEADER_SIZE + length) {
            break;
        }
        bodies.append(inbox.mid(Protocol::RESPONSE_HEADER_SIZE, length));
        inbox.remove(0, Protocol::RESPONSE_HEADER_SIZE + length);
    }
    return bodies;
}

QByteArray RawClient::read_slowly() {
    const QByteArray header = read_exactly(Protocol::RESPONSE_HEADER_SIZE);
    if (header.size() != Protocol::RESPONSE_HEADER_SIZE) {
        return {};
    }
    return read_exactly(Protocol::response_length(header.constData()));
}

QByteArray RawClient::read_exactly(qsizetype size) {
    QByteArray data;
    char chunk[16384];
    while (data.size() < size) {
        // Asks for no more than is missing, so the next frame's bytes stay in the socket.
        const ssize_t n =
            ::recv(fd_, chunk, size_t(std::min<qsizetype>(sizeof chunk, size - data.size())), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return data;
        }
        data.append(chunk, n);
        // A body of 1 MiB takes at least 64 pieces, so 32 ms of pauses or more.
        QThread::usleep(500);
    }
    return data;
}

} // namespace TestSupport
