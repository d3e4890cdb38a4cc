#include "model/IpcConnection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace {

QString error_text(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

IpcConnection::IpcConnection(const QString& host, int port)
    : host_(host), port_(port), thread_(this) {
    thread_.setObjectName(QStringLiteral("Ombrix IPC Queue"));
    thread_.start();
}

IpcConnection::~IpcConnection() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.wait();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void IpcConnection::setStateHandler(StateHandler handler) {
    const std::lock_guard<std::mutex> guard(mutex_);
    state_handler_ = std::move(handler);
}

IpcConnection::State IpcConnection::state() const {
    std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(mutex_));
    return state_;
}

void IpcConnection::enqueue(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void IpcConnection::runQueue() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return; // stopping, and nothing left to do
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void IpcConnection::setState(State state, const QString& error) {
    StateHandler handler;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        state_ = state;
        handler = state_handler_;
    }
    if (handler) {
        handler(state, error);
    }
}

void IpcConnection::start() {
    enqueue([this] { connectNow(); });
}

void IpcConnection::connectNow() {
    setState(State::Preparing);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = host_.toUtf8();
    const QByteArray port = QByteArray::number(port_);
    const int resolved = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (resolved != 0) {
        setState(State::Failed, QString::fromLocal8Bit(gai_strerror(resolved)));
        return;
    }
    int last_error = 0;
    for (addrinfo* address = found; address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (fd < 0) {
            last_error = errno;
            continue;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#ifdef SO_NOSIGPIPE
            ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
            fd_ = fd;
            break;
        }
        last_error = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (fd_ >= 0) {
        setState(State::Ready);
    } else if (last_error == ECONNREFUSED || last_error == ETIMEDOUT || last_error == ENETUNREACH) {
        // Nothing listens (yet): the connection waits with the error.
        setState(State::Waiting, error_text(last_error));
    } else {
        setState(State::Failed, error_text(last_error));
    }
}

void IpcConnection::send(const QList<std::pair<QByteArray, SendCompletion>>& batch) {
    enqueue([this, batch] {
        for (const auto& [data, completion] : batch) {
            QString error;
            if (fd_ < 0) {
                error = QStringLiteral("The connection is not open");
            } else {
                qsizetype sent = 0;
                while (sent < data.size()) {
                    const ssize_t n = ::send(fd_, data.constData() + sent,
                                             static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR) {
                        continue;
                    }
                    if (n <= 0) {
                        error = error_text(errno);
                        break;
                    }
                    sent += n;
                }
            }
            if (completion) {
                completion(error);
            }
        }
    });
}

void IpcConnection::receive(qsizetype exactly, ReceiveCompletion completion) {
    enqueue([this, exactly, completion = std::move(completion)] {
        if (fd_ < 0) {
            completion({}, QStringLiteral("The connection is not open"));
            return;
        }
        QByteArray data;
        data.reserve(exactly);
        char chunk[65536];
        while (data.size() < exactly) {
            const size_t wanted =
                std::min<size_t>(sizeof chunk, static_cast<size_t>(exactly - data.size()));
            const ssize_t n = ::recv(fd_, chunk, wanted, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                completion({}, error_text(errno));
                return;
            }
            if (n == 0) {
                completion({}, QString()); // the peer closed: no bytes
                return;
            }
            data.append(chunk, static_cast<qsizetype>(n));
        }
        completion(data, QString());
    });
}

void IpcConnection::cancel() {
    enqueue([this] {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        setState(State::Cancelled);
    });
}

void IpcConnection::failNow(const QString& error) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    setState(State::Failed, error);
}
