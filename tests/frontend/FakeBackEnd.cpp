/*
 * Plays the server end of a length-prefixed TCP protocol on the loopback address for a single
 * client. The constructor starts a thread that cuts the incoming bytes into requests, records them
 * under mutex_, hands each to the script and sends what it returns. Requests carry a two-byte
 * length, while bodies wrapped by frame carry four. The canned JSON bodies become such a script
 * through answering, which picks a reply by the request's id.
 */
#include "FakeBackEnd.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FakeBackEnd::FakeBackEnd(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listen_fd_, 1);
    // Started last, when port_ is set and the socket listens, so a client can connect even before
    // the thread reaches accept.
    thread_ = std::thread([this] { serve(); });
}

// Shutting the sockets down wakes a thread blocked in accept or recv; without that the join would
// wait for the client.
FakeBackEnd::~FakeBackEnd() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    const int client = client_fd_.load();
    if (client >= 0) {
        ::shutdown(client, SHUT_RDWR);
    }
    thread_.join();
    ::close(listen_fd_);
}

// Returns a copy made under the lock, since serve appends from its own thread.
QList<QByteArray> FakeBackEnd::requests() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

// Holds the length prefixes and unfinished requests too, whereas requests() has complete bodies
// only.
QByteArray FakeBackEnd::rawReceived() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return raw_;
}

// The length goes first, highest byte first: a body of 300 bytes gets 0, 0, 1, 44.
QByteArray FakeBackEnd::frame(const QByteArray& body) {
    QByteArray header(4, '\0');
    const auto n = static_cast<quint32>(body.size());
    header[0] = static_cast<char>(n >> 24);
    header[1] = static_cast<char>(n >> 16);
    header[2] = static_cast<char>(n >> 8);
    header[3] = static_cast<char>(n);
    return header + body;
}

// Gives an empty string when the body is not a JSON object or its id is not a string.
QString FakeBackEnd::idOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object().value("id").toString();
}

void FakeBackEnd::serve() {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    client_fd_ = fd;
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        // One recv can bring several requests or a piece of one. Complete ones are handled here
        // and the rest stays in buffer for the next read.
        while (buffer.size() >= 2) {
            // Bytes 1 and 44 give 300. The casts keep a byte above 127 from counting as negative.
            const int length = (static_cast<unsigned char>(buffer[0]) << 8) |
                               static_cast<unsigned char>(buffer[1]);
            if (buffer.size() < 2 + length) {
                break;
            }
            const QByteArray body = buffer.mid(2, length);
            buffer.remove(0, 2 + length);
            {
                // Recorded before the script runs, so a client that has its reply finds the
                // request in requests(). The lock ends first, so a script may call requests()
                // itself.
                const std::lock_guard<std::mutex> guard(mutex_);
                requests_.append(body);
            }
            const Reply reply = script_ ? script_(body) : Reply{};
            // With a chunk of 4, ten bytes go out as 4, 4 and 2 with pauses, so the client can
            // meet partial frames. Empty replies send nothing, and the step of 0 is then never
            // used.
            const int step = reply.chunk > 0 ? reply.chunk : static_cast<int>(reply.bytes.size());
            for (qsizetype sent = 0; sent < reply.bytes.size(); sent += step) {
                ::send(fd, reply.bytes.constData() + sent,
                       static_cast<size_t>(std::min<qsizetype>(step, reply.bytes.size() - sent)),
                       MSG_NOSIGNAL);
                if (reply.chunk > 0) {
                    QThread::msleep(5);
                }
            }
            // Ends the thread for good: requests still in buffer are dropped and no further client
            // is accepted.
            if (reply.close_after) {
                ::close(fd);
                client_fd_ = -1;
                return;
            }
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            break;
        }
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            raw_.append(chunk, static_cast<qsizetype>(n));
        }
        buffer.append(chunk, static_cast<qsizetype>(n));
    }
    client_fd_ = -1;
    ::close(fd);
}

// A null id becomes a bare JSON null, so the quotes of a real one are added here and not in the
// template. Nothing is escaped: the texts must not hold quotes or backslashes.
QByteArray FakeBackEnd::app(const char* key, const char* name, const char* id, bool pinned) {
    return QStringLiteral(
               R"({"bundleid": %1, "appkey": "%2", "name": "%3", "path": "/Applications/%3.app", "newinstc": false, )"
               R"("runbkgd": false, "hideapp": false, "iconpath": "/i/%2.png", "iconpath2x": "/i/%2@2x.png", "pinned": %4})")
        .arg(id ? QStringLiteral("\"%1\"").arg(id) : QStringLiteral("null"), key, name,
             pinned ? "true" : "false")
        .toUtf8();
}

// The renames go in as they are and must be a complete JSON value such as {}. Gamma sits in two
// categories and Empty has no apps, so both cases are covered.
QMap<QString, QByteArray> FakeBackEnd::catalogue(const QByteArray& renames) {
    const QByteArray alpha = app("A#a", "Alpha", "a", true);
    const QByteArray beta = app("B.app", "Beta", nullptr, false);
    const QByteArray gamma = app("C#c", "Gamma", "c", false);
    return {
        {"get-app-status", R"({"ready": true, "updateFinished": true})"},
        {"get-user-prefs",
         R"({"AnimationFx": false, "MenuDensity": 1, "OneExpAppCat": false, "SaveExpAppCats": true, "SaveLastMenu": true, "Version": "1.0"})"},
        {"get-allapps-menu-data", "[" + alpha + ", " + beta + ", " + gamma + "]"},
        {"get-myapps-menu-data", R"({"appcats": ["Games", "Work", "Empty"], "pinnedapps": [)" +
                                     alpha + R"(], "appcatapps": {"Games": [)" + beta + ", " +
                                     gamma + R"(], "Work": [)" + gamma +
                                     R"(], "Empty": []}, "renamedAppcats": )" + renames + "}"},
        {"get-recentapps-menu-data", "[" + gamma + "]"},
        {"check-update-available", R"({"isUpdateAvailable": true})"},
        {"get-menu-data-modified-status",
         R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": false})"},
        {"get-app-update-status", R"({"status": "noUpdate"})"},
        {"toggle-set-appcat", R"({"isset": true})"},
    };
}

// An entry in special wins over one in bodies and is sent without framing, so a test can shape the
// raw bytes. An id found in neither gets silence.
FakeBackEnd::Script FakeBackEnd::answering(QMap<QString, QByteArray> bodies,
                                           QMap<QString, Reply> special) {
    // The maps are moved into the lambda because it runs on the server's thread after this
    // function has returned.
    return [bodies = std::move(bodies),
            special = std::move(special)](const QByteArray& body) -> Reply {
        const QString id = idOf(body);
        if (special.contains(id)) {
            return special.value(id);
        }
        if (bodies.contains(id)) {
            return {frame(bodies.value(id))};
        }
        return {};
    };
}
