#include "service/MessageListener.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/SaveFailures.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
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

// One request body; nullopt when the connection closed first.
std::optional<QByteArray> read_request(Wire::SocketReader& reader) {
    const auto header = reader.take(Protocol::REQUEST_HEADER_SIZE);
    if (!header) {
        return std::nullopt;
    }
    return reader.take(Protocol::request_length(header->constData()));
}

const char* const CONNECTION_CLOSED =
    "MessageListener.getMessage(): Connection closed before message was complete";

} // namespace

MessageListener::MessageListener(const RequestTable& requests, quint16 port)
    : requests_(requests), port_(port) {}

MessageListener::~MessageListener() {
    stop();
}

QString MessageListener::token_file_path() {
    return Application::get_appdata_path() + QStringLiteral("/ipc.token");
}

QByteArray MessageListener::make_token() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

std::shared_ptr<Wire::Socket> MessageListener::client() const {
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    return client_;
}

void MessageListener::stop() {
    std::shared_ptr<Wire::Socket> listener;
    std::shared_ptr<Wire::Socket> client;
    {
        const std::lock_guard<std::mutex> guard(sockets_mutex_);
        stopping_ = true;
        listener = listener_;
        client = client_;
    }
    // Wakes a blocked accept() or receive; the thread closes what it owns.
    for (const auto& socket : {listener, client}) {
        if (socket) {
            socket->shutdown();
        }
    }
    wait();
}

void MessageListener::run() {
    // The token first: a front end reads it before it connects.
    token_ = make_token();
    const QString folder = Application::get_appdata_path();
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Files::remove_write_leftovers(token_file_path());
    QString error;
    if (!Files::write_atomically(token_file_path(), token_ + '\n', &error,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // No front end could prove who it is: there is nothing to listen for.
        SaveFailures::report(token_file_path(), error);
        return;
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

    // Accept until a client proves it belongs to this user; then serve it alone.
    std::optional<Hello> proven = awaitHello(*listener);
    if (proven) {
        {
            const std::lock_guard<std::mutex> guard(sockets_mutex_);
            client_ = proven->socket;
        }
        proven->socket->setNonBlocking(false);
        // The first requests may have come with the hello.
        Wire::SocketReader reader(*proven->socket, std::move(proven->rest));
        serve(reader);
    }
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    if (client_) {
        client_->shutdown(); // the front end sees the connection end at once
    }
    client_.reset();
    listener_.reset();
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
        if (!hello.is_object() || hello.value("id", "") != "hello") {
            return false;
        }
        const auto token = hello.find("token");
        if (token == hello.end() || !token->is_string()) {
            return false;
        }
        return constant_time_equal(QByteArray::fromStdString(token->get<std::string>()), token_);
    } catch (const std::exception&) {
        return false;
    }
}

void MessageListener::serve(Wire::SocketReader& reader) {
    for (;;) {
        const auto body = read_request(reader);
        if (!body) {
            Application::log(CONNECTION_CLOSED);
            emit connectionClosed();
            return;
        }
        QString problem;
        const auto request = requests_.decode(*body, &problem);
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
        emit received(*request);
        if (requests_.endsSession(*request)) {
            Application::log("MessageListener: Quitting Ombrix4Mac");
            return;
        }
    }
}

void MessageListener::sendResponse(const QByteArray& response) {
    const std::shared_ptr<Wire::Socket> socket = client();
    if (!socket) {
        Application::log("MessageListener.sendResponse(): client_socket not initialized");
        return;
    }
    if (VERBOSE) {
        Application::log("MessageListener.sendResponse(): Sending response...");
    }
    // The header, then the body as it is: a large document is never copied
    // into a frame.
    if (!socket->sendAll(Protocol::response_header(response.size()), response)) {
        Application::log(QStringLiteral("❌ MessageListener.sendResponse(): Cannot send: %1")
                             .arg(Wire::error_text(errno)));
    }
}
