#include "service/MessageListener.h"

#include "core/Application.h"
#include "core/Files.h"
#include "service/OmbrixMainWnd.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0 // macOS: SO_NOSIGPIPE is set on the socket instead
#endif

namespace {

using Json = nlohmann::json;

struct ConnectionClosed : std::runtime_error {
    ConnectionClosed()
        : std::runtime_error(
              "MessageListener.getMessage(): Connection closed before message was complete") {}
};

// Takes exactly n bytes from the buffered input, receiving more as needed:
// a header and its body usually come in one receive, whatever way the
// peer's segments split them.
QByteArray take_exactly(int fd, QByteArray& inbox, qsizetype n) {
    char chunk[16384];
    while (inbox.size() < n) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw ConnectionClosed();
        }
        inbox.append(chunk, static_cast<qsizetype>(got));
    }
    QByteArray taken = inbox.left(n);
    inbox.remove(0, n);
    return taken;
}

bool send_all(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent,
                                 static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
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

// Sockets never leak into the programs the back end starts (apps it
// launches, the tools it runs): an app that outlived the back end would
// otherwise keep the port bound.
void close_on_exec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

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

QString text_member(const Json& object, const char* name, bool* ok) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        *ok = false;
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

MessageListener::MessageListener(OmbrixMainWnd* mainwnd) : mainwnd_(mainwnd) {
    connect(mainwnd_, &OmbrixMainWnd::respond, this, &MessageListener::sendResponse);
}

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

void MessageListener::stop() {
    for (std::atomic<int>* fd : {&client_fd_, &listen_fd_}) {
        const int value = fd->load();
        if (value >= 0) {
            ::shutdown(value, SHUT_RDWR); // wakes a blocked accept() or recv()
        }
    }
    wait();
}

void MessageListener::closeSockets() {
    for (std::atomic<int>* fd : {&client_fd_, &listen_fd_}) {
        const int value = fd->exchange(-1);
        if (value >= 0) {
            ::close(value);
        }
    }
}

void MessageListener::run() {
    // The token first: a front end reads it before it connects.
    token_ = make_token();
    try {
        const QString folder = Application::get_appdata_path();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        Files::write_atomically(token_file_path(), token_ + '\n',
                                QStringLiteral("MessageListener.run"),
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const std::exception& error) {
        Application::log(error);
        return;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        Application::log(QStringLiteral("❌ MessageListener.run(): Cannot create socket: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    close_on_exec(fd);
    listen_fd_ = fd;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef SO_NOSIGPIPE
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(SERVER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 0) != 0) {
        Application::log(QStringLiteral("❌ MessageListener.run(): Cannot listen on %1:%2: %3")
                             .arg(QLatin1String(SERVER_ADDR))
                             .arg(SERVER_PORT)
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        closeSockets();
        return;
    }
    Application::log(QStringLiteral("MessageListener.run(): Listening on %1:%2")
                         .arg(QLatin1String(SERVER_ADDR))
                         .arg(SERVER_PORT));

    // Accept until a client proves it belongs to this user; then serve it alone.
    int client = -1;
    while (client < 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int accepted = ::accept(fd, reinterpret_cast<sockaddr*>(&peer), &length);
        if (accepted < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            closeSockets(); // stopped from outside
            return;
        }
        close_on_exec(accepted);
#ifdef SO_NOSIGPIPE
        ::setsockopt(accepted, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
        char host[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
        Application::log(QStringLiteral("Accepted connection from %1:%2")
                             .arg(QLatin1String(host))
                             .arg(ntohs(peer.sin_port)));
        client_fd_ = accepted;
        inbox_.clear();
        if (authenticate(accepted)) {
            client = accepted;
        } else {
            Application::log("MessageListener: Client failed authentication");
            client_fd_ = -1;
            ::close(accepted);
        }
    }

    for (;;) {
        QByteArray body;
        try {
            body = getMessage(client);
        } catch (const ConnectionClosed& error) {
            Application::log(error);
            break;
        }
        if (!dispatch(body)) {
            break;
        }
    }
    closeSockets();
}

bool MessageListener::authenticate(int fd) {
    try {
        const QByteArray body = getMessage(fd);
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

QByteArray MessageListener::getMessage(int fd) {
    const QByteArray header = take_exactly(fd, inbox_, REQ_MSG_MAX_SIZE);
    const qsizetype length =
        (static_cast<unsigned char>(header[0]) << 8) | static_cast<unsigned char>(header[1]);
    return length == 0 ? QByteArray() : take_exactly(fd, inbox_, length);
}

bool MessageListener::dispatch(const QByteArray& body) {
    if (body.isEmpty()) {
        Application::log("❌ MessageListener: Skipped a request with an empty body");
        return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(body);
    if (decoder.hasError()) {
        Application::log("❌ MessageListener: Skipped a request that is not UTF-8");
        return true;
    }
    Json request;
    try {
        request = Json::parse(body.cbegin(), body.cend());
    } catch (const Json::parse_error&) {
        Application::log("❌ MessageListener: Skipped a request that is not JSON");
        return true;
    }
    if (request.is_null()) {
        return true;
    }
    if (!request.is_object()) {
        Application::log("❌ MessageListener: Skipped a request that is not a JSON object");
        return true;
    }
    const auto id_member = request.find("id");
    if (id_member == request.end()) {
        Application::log("❌ MessageListener: Expected key 'id' does not exist!");
        return true;
    }
    const QString id = id_member->is_string()
                           ? QString::fromStdString(id_member->get<std::string>())
                           : QString::fromStdString(id_member->dump());
    if (VERBOSE) {
        Application::log(QStringLiteral("MessageListener: Received message '%1'").arg(id));
    }

    bool ok = true;
    const auto missing = [&id] {
        Application::log(QStringLiteral("❌ MessageListener: Skipped '%1': a member it needs is "
                                        "missing or of the wrong type")
                             .arg(id));
        return true;
    };
    if (id == "get-allapps-menu-data") {
        emit getAllAppsMenuData();
    } else if (id == "get-myapps-menu-data") {
        emit getMyAppsMenuData();
    } else if (id == "get-recentapps-menu-data") {
        emit getRecentAppsMenuData();
    } else if (id == "get-menu-data-modified-status") {
        emit getMenuDataModifiedStatus();
    } else if (id == "get-user-prefs") {
        emit getUserPrefs();
    } else if (id == "get-app-status") {
        emit getAppStatus();
    } else if (id == "get-app-update-status") {
        emit getAppUpdateStatus();
    } else if (id == "check-update-available") {
        emit checkUpdateAvailable();
    } else if (id == "toggle-set-appcat") {
        const QString appkey = text_member(request, "appkey", &ok);
        const QString appcat = text_member(request, "appcat", &ok);
        if (!ok) {
            return missing();
        }
        emit toggleSetAppCategory(appkey, appcat);
    } else if (id == "launch" || id == "toggle-pin-app" || id == "get-info-app" ||
               id == "create-new-appcat-cxtmnu") {
        const QString appkey = text_member(request, "appkey", &ok);
        if (!ok) {
            return missing();
        }
        if (id == "launch") {
            emit launch(appkey);
        } else if (id == "toggle-pin-app") {
            emit togglePinApp(appkey);
        } else if (id == "get-info-app") {
            emit openAppProperties(appkey);
        } else {
            emit createAppCategoryFromCxtMenu(appkey);
        }
    } else if (id == "get-info-appcat") {
        const QString appcat = text_member(request, "appcat", &ok);
        if (!ok) {
            return missing();
        }
        emit openAppCatProperties(appcat);
    } else if (id == "organizer") {
        const auto pane = request.find("pane");
        const auto itemkey = request.find("itemkey");
        if (pane == request.end() || !pane->is_number_integer() || itemkey == request.end() ||
            !(itemkey->is_string() || itemkey->is_null())) {
            return missing();
        }
        emit openOrganizer(
            pane->get<int>(),
            itemkey->is_null() ? QString() : QString::fromStdString(itemkey->get<std::string>()));
    } else if (id == "app-search") {
        emit openAppSearch();
    } else if (id == "check-updates") {
        emit checkForUpdates();
    } else if (id == "about") {
        emit about();
    } else if (id == "quit") {
        emit quit();
        Application::log("MessageListener: Quitting Ombrix4Mac");
        closeSockets();
        return false;
    } else {
        Application::log(QStringLiteral("MessageListener: Unrecognized message ID: '%1'").arg(id));
    }
    return true;
}

void MessageListener::sendResponse(const QString& response) {
    const int fd = client_fd_.load();
    if (fd < 0) {
        Application::log("MessageListener.sendResponse(): client_socket not initialized");
        return;
    }
    const QByteArray body = response.toUtf8();
    QByteArray frame(4, '\0');
    const auto length = static_cast<quint32>(body.size());
    frame[0] = static_cast<char>(length >> 24);
    frame[1] = static_cast<char>(length >> 16);
    frame[2] = static_cast<char>(length >> 8);
    frame[3] = static_cast<char>(length);
    frame += body;
    if (VERBOSE) {
        Application::log("MessageListener.sendResponse(): Sending response...");
    }
    if (!send_all(fd, frame)) {
        Application::log(QStringLiteral("❌ MessageListener.sendResponse(): Cannot send: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
}
