#include "service/MessageListener.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/SaveFailures.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <nlohmann/json.hpp>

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

    auto listener = std::make_shared<Wire::Socket>(Wire::Socket::listenOnLoopback(port_, 0));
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
    for (;;) {
        QString peer;
        auto accepted = std::make_shared<Wire::Socket>(listener->accept(&peer));
        if (!accepted->isOpen()) {
            break; // stopped from outside
        }
        Application::log(QStringLiteral("Accepted connection from %1").arg(peer));
        {
            const std::lock_guard<std::mutex> guard(sockets_mutex_);
            if (stopping_) {
                break;
            }
            client_ = accepted;
        }
        // One reader for the connection: the hello and the first requests
        // often arrive in one segment.
        Wire::SocketReader reader(*accepted);
        if (authenticate(reader)) {
            serve(reader);
            break;
        }
        Application::log("MessageListener: Client failed authentication");
        const std::lock_guard<std::mutex> guard(sockets_mutex_);
        client_.reset();
    }
    const std::lock_guard<std::mutex> guard(sockets_mutex_);
    if (client_) {
        client_->shutdown(); // the front end sees the connection end at once
    }
    client_.reset();
    listener_.reset();
}

bool MessageListener::authenticate(Wire::SocketReader& reader) {
    const auto body = read_request(reader);
    if (!body) {
        return false;
    }
    try {
        const Json hello = Json::parse(body->cbegin(), body->cend());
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

void MessageListener::sendResponse(const QString& response) {
    const std::shared_ptr<Wire::Socket> socket = client();
    if (!socket) {
        Application::log("MessageListener.sendResponse(): client_socket not initialized");
        return;
    }
    if (VERBOSE) {
        Application::log("MessageListener.sendResponse(): Sending response...");
    }
    if (!socket->sendAll(Protocol::response_frame(response.toUtf8()))) {
        Application::log(QStringLiteral("❌ MessageListener.sendResponse(): Cannot send: %1")
                             .arg(Wire::error_text(errno)));
    }
}
