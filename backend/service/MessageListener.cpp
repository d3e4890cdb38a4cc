#include "service/MessageListener.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "wire/Contract.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <poll.h>

namespace {

using Json = nlohmann::json;

bool constant_time_equal(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

const char* const CONNECTION_CLOSED =
    "MessageListener.getMessage(): Connection closed before message was complete";

} // namespace

MessageListener::MessageListener(const RequestTable& requests, quint16 port,
                                 QByteArray handed_token)
    : requests_(requests), port_(port), token_(std::move(handed_token)) {}

MessageListener::~MessageListener() {
    stop();
}

QString MessageListener::tokenFilePath() {
    return Paths::appdata() + QStringLiteral("/ipc.token");
}

std::shared_ptr<Wire::Socket> MessageListener::client() const {
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    return client_;
}

void MessageListener::stop() {
    std::shared_ptr<Wire::Socket> listener;
    {
        const std::lock_guard<std::mutex> guard(sockets_mutex_);
        stopping_ = true;
        listener = listener_;
    }
    // Wakes a blocked accept(); the thread closes what it owns.
    if (listener) {
        listener->shutdown();
    }
    wait();
    endServing();
}

void MessageListener::run() {
    if (!token_.isEmpty()) {
        // Handed over by the front end: a token file of an earlier run is
        // only misleading.
        QFile::remove(tokenFilePath());
    } else if (!writeTokenFile()) {
        return; // no client could prove who it is: there is nothing to listen for
    }

    auto listener =
        std::make_shared<Wire::Socket>(Wire::Socket::listenOnLoopback(port_, LISTEN_BACKLOG));
    if (!listener->isOpen()) {
        Application::log(QStringLiteral("❌ MessageListener.run(): Cannot listen on %1:%2: %3")
                             .arg(QLatin1String(Protocol::HOST))
                             .arg(port_)
                             .arg(Wire::error_text(errno)));
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(sockets_mutex_);
        if (stopping_) {
            return;
        }
        listener_ = listener;
    }
    Application::log(QStringLiteral("MessageListener.run(): Listening on %1:%2")
                         .arg(QLatin1String(Protocol::HOST))
                         .arg(port_));

    // Accept until a client proves it belongs to this user; then the main
    // thread serves it alone, and this thread ends.
    // The port stays held while it serves: no other program can take it.
    std::optional<Hello> proven = awaitHello(*listener);
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    if (proven && !stopping_) {
        client_ = proven->socket;
        QMetaObject::invokeMethod(
            this, [this, hello = std::move(*proven)] { serve(hello); }, Qt::QueuedConnection);
    } else {
        listener_.reset();
    }
}

bool MessageListener::writeTokenFile() {
    // The token first: a client reads it before it connects.
    token_ = Protocol::make_token();
    const QString folder = Paths::appdata();
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Files::remove_write_leftovers(tokenFilePath());
    QString error;
    if (!Files::write_atomically(tokenFilePath(), token_ + '\n', &error,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        Application::log(QStringLiteral("❌ MessageListener.run(): Cannot write '%1': %2")
                             .arg(tokenFilePath(), error));
        return false;
    }
    return true;
}

std::optional<MessageListener::Hello> MessageListener::awaitHello(Wire::Socket& listener) {
    // Every connection that has not said hello yet waits here together, each
    // with its own deadline: one that is slow or silent holds up no other,
    // and the oldest goes when too many wait.
    struct Pending {
        std::shared_ptr<Wire::Socket> socket;
        QByteArray inbox;
        qint64 deadline = 0;
    };
    std::vector<Pending> pending;
    QElapsedTimer clock;
    clock.start();
    listener.setNonBlocking(true);
    const auto drop = [&pending](size_t index, const char* why) {
        Application::log(QStringLiteral("MessageListener: Client %1").arg(QLatin1String(why)));
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(sockets_mutex_);
            if (stopping_) {
                return std::nullopt;
            }
        }
        qint64 now = clock.elapsed();
        for (size_t i = pending.size(); i-- > 0;) {
            if (pending[i].deadline <= now) {
                drop(i, "sent no complete hello in time");
            }
        }
        std::vector<pollfd> watched;
        watched.push_back({listener.descriptor(), POLLIN, 0});
        qint64 wait_ms = POLL_INTERVAL_MS;
        for (const Pending& waiting : pending) {
            watched.push_back({waiting.socket->descriptor(), POLLIN, 0});
            wait_ms = std::min(wait_ms, waiting.deadline - now);
        }
        const int ready =
            ::poll(watched.data(), watched.size(), static_cast<int>(std::max<qint64>(wait_ms, 0)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            Application::log(QStringLiteral("❌ MessageListener.run(): Cannot wait for clients: %1")
                                 .arg(Wire::error_text(errno)));
            return std::nullopt;
        }
        now = clock.elapsed();

        // Data first, for the connections that were waiting before this round.
        for (size_t i = watched.size() - 1; i >= 1; --i) {
            if (watched[i].revents == 0) {
                continue;
            }
            const size_t index = i - 1;
            Pending& waiting = pending[index];
            char chunk[1024];
            const qsizetype got = waiting.socket->receiveSome(chunk, sizeof chunk);
            if (got <= 0) {
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    continue;
                }
                drop(index, "closed the connection before its hello");
                continue;
            }
            waiting.inbox.append(chunk, got);
            if (waiting.inbox.size() < Protocol::REQUEST_HEADER_SIZE) {
                continue;
            }
            const quint16 length = Protocol::request_length(waiting.inbox.constData());
            if (length > MAX_HELLO_SIZE) {
                drop(index, "failed authentication");
                continue;
            }
            const qsizetype frame = Protocol::REQUEST_HEADER_SIZE + length;
            if (waiting.inbox.size() < frame) {
                continue;
            }
            if (!authenticate(waiting.inbox.mid(Protocol::REQUEST_HEADER_SIZE, length))) {
                drop(index, "failed authentication");
                continue;
            }
            Hello hello{waiting.socket, waiting.inbox.mid(frame)};
            return hello;
        }

        if (watched[0].revents != 0) {
            for (;;) {
                QString peer;
                auto accepted = std::make_shared<Wire::Socket>(listener.accept(&peer));
                if (!accepted->isOpen()) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        break;
                    }
                    const std::lock_guard<std::mutex> guard(sockets_mutex_);
                    if (stopping_) {
                        return std::nullopt; // stopped from outside
                    }
                    break;
                }
                Application::log(QStringLiteral("Accepted connection from %1").arg(peer));
                accepted->setNonBlocking(true);
                if (pending.size() >= MAX_PENDING_HELLOS) {
                    drop(0, "waited longest for its hello and made room for a new one");
                }
                pending.push_back({accepted, {}, now + HELLO_TIMEOUT_MS});
            }
        }
    }
}

bool MessageListener::authenticate(const QByteArray& body) {
    try {
        const Json hello = Json::parse(body.cbegin(), body.cend());
        if (!hello.is_object() || hello.value(Wire::ID, "") != Wire::HELLO.id) {
            return false;
        }
        const auto token = hello.find(Wire::TOKEN.name);
        if (token == hello.end() || !token->is_string()) {
            return false;
        }
        return constant_time_equal(QByteArray::fromStdString(token->get<std::string>()), token_);
    } catch (const std::exception&) {
        return false;
    }
}

void MessageListener::serve(const Hello& hello) {
    {
        const std::lock_guard<std::mutex> guard(sockets_mutex_);
        if (stopping_ || client_ != hello.socket) {
            return; // stopped before the main thread came to it
        }
    }
    // Neither reading nor writing ever waits on the main thread.
    hello.socket->setNonBlocking(true);
    // The first requests may have come with the hello.
    inbox_ = hello.rest;
    notifier_ = new QSocketNotifier(hello.socket->descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MessageListener::readRequests);
    write_notifier_ = new QSocketNotifier(hello.socket->descriptor(), QSocketNotifier::Write, this);
    write_notifier_->setEnabled(false); // while responses wait
    connect(write_notifier_, &QSocketNotifier::activated, this, &MessageListener::writeResponses);
    takeRequests();
}

void MessageListener::readRequests() {
    const std::shared_ptr<Wire::Socket> socket = client();
    if (!socket || !notifier_) {
        return;
    }
    // What is there now, up to READ_AT_ONCE: a short read means nothing more
    // is waiting, and a peer that keeps sending is read again at the next
    // notification, after its requests so far were handled.
    bool closed = false;
    char chunk[16384];
    for (qsizetype read = 0; read < READ_AT_ONCE;) {
        const qsizetype got = socket->receiveSome(chunk, sizeof chunk, false);
        if (got > 0) {
            inbox_.append(chunk, got);
            read += got;
            if (got < qsizetype(sizeof chunk)) {
                break;
            }
            continue;
        }
        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    takeRequests();
    if (closed && notifier_) {
        // Requests that came whole before the end were answered; a part
        // of one is dropped.
        Application::log(CONNECTION_CLOSED);
        endServing();
        emit connectionClosed();
    }
}

void MessageListener::takeRequests() {
    // A request's handler may wait in a nested event loop (a dialog) where
    // this runs again: each frame leaves the inbox before it is handed on.
    while (notifier_ && inbox_.size() >= Protocol::REQUEST_HEADER_SIZE) {
        const qsizetype frame =
            Protocol::REQUEST_HEADER_SIZE + Protocol::request_length(inbox_.constData());
        if (inbox_.size() < frame) {
            return;
        }
        const QByteArray body =
            inbox_.mid(Protocol::REQUEST_HEADER_SIZE, frame - Protocol::REQUEST_HEADER_SIZE);
        inbox_.remove(0, frame);
        QString problem;
        const auto request = requests_.decode(body, &problem);
        if (!request) {
            if (!problem.isEmpty()) {
                Application::log(problem);
            }
            continue;
        }
        if (VERBOSE) {
            Application::log(QStringLiteral("MessageListener: Received message '%1'")
                                 .arg(QString::fromUtf8(requests_.id(*request))));
        }
        if (requests_.endsSession(*request)) {
            Application::log("MessageListener: Quitting Ombrix4Mac");
            endServing(); // nothing after it is read
            emit received(*request);
            return;
        }
        emit received(*request);
    }
}

void MessageListener::endServing() {
    for (QSocketNotifier** notifier : {&notifier_, &write_notifier_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    inbox_.clear();
    outbox_.clear();
    outbox_sent_ = 0;
    unsent_ = 0;
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    if (client_) {
        client_->shutdown(); // the front end sees the connection end at once
    }
    client_.reset();
    listener_.reset();
}

void MessageListener::sendResponse(const QByteArray& response) {
    const std::shared_ptr<Wire::Socket> socket = client();
    if (!socket || !write_notifier_) {
        Application::log("MessageListener.sendResponse(): client_socket not initialized");
        return;
    }
    if (VERBOSE) {
        Application::log("MessageListener.sendResponse(): Sending response...");
    }
    // The header, then the body as it is: a large document is never copied
    // into a frame.
    const bool waiting = !outbox_.empty();
    outbox_.push_back(Protocol::response_header(response.size()));
    outbox_.push_back(response);
    unsent_ += Protocol::RESPONSE_HEADER_SIZE + response.size();
    if (!waiting) {
        // Usually all of it goes at once, in one write.
        writeResponses();
    }
    // Each answer is two parts of the outbox: its header and its body.
    if (unsent_ > max_unsent_ && outbox_.size() > 2) {
        Application::log(QStringLiteral("❌ MessageListener.sendResponse(): The client leaves "
                                        "%1 bytes of answers unread; ending its connection")
                             .arg(unsent_));
        endServing();
        // Once the request being handled is done, as when the client closes.
        QMetaObject::invokeMethod(
            this, [this] { emit connectionClosed(); }, Qt::QueuedConnection);
    }
}

void MessageListener::writeResponses() {
    const std::shared_ptr<Wire::Socket> socket = client();
    if (!socket || !write_notifier_) {
        return;
    }
    while (!outbox_.empty()) {
        constexpr qsizetype PARTS = 16;
        QByteArrayView parts[PARTS];
        qsizetype count = 0;
        for (auto it = outbox_.cbegin(); it != outbox_.cend() && count < PARTS; ++it, ++count) {
            parts[count] = count == 0 ? QByteArrayView(*it).sliced(outbox_sent_) : *it;
        }
        qsizetype sent = socket->sendSome(parts, count);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The peer has gone: its end is read from the connection.
                Application::log(QStringLiteral("❌ MessageListener.sendResponse(): Cannot send: %1")
                                     .arg(Wire::error_text(errno)));
                outbox_.clear();
                outbox_sent_ = 0;
                unsent_ = 0;
            }
            break;
        }
        unsent_ -= sent;
        // Step past what went: whole responses, then into the next one.
        outbox_sent_ += sent;
        while (!outbox_.empty() && outbox_sent_ >= outbox_.front().size()) {
            outbox_sent_ -= outbox_.front().size();
            outbox_.pop_front();
        }
    }
    write_notifier_->setEnabled(!outbox_.empty());
}
