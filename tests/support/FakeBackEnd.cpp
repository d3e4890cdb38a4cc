/*
 * Serves one loopback connection on a thread of its own: serve() cuts the incoming bytes into
 * request frames, records each body, asks the script for a reply and writes it back. The test
 * reads the records through the mutex, which also guards the stop flag and the client handle that
 * the destructor needs. The script runs on the serving thread with the mutex released. answering()
 * makes such a script from a map of bodies like the one catalogue() returns.
 */
#include "FakeBackEnd.h"

#include "wire/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

FakeBackEnd::FakeBackEnd(Script script, quint16 port)
    : script_(std::move(script)),
      listener_(std::make_shared<Wire::Socket>(Wire::Socket::listenOnLoopback(port, 1))),
      port_(listener_->localPort()) {
    // Started here and not in the initialiser list: serve() uses members declared after thread_,
    // the mutex among them, and they must be constructed first.
    thread_ = std::thread([this] { serve(); });
}

FakeBackEnd::~FakeBackEnd() {
    std::shared_ptr<Wire::Socket> client;
    {
        // One lock covers both steps, so no client slips through: either serve() has stored its
        // client and it is shut down below, or serve() finds the flag set and returns without
        // storing it.
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        client = client_;
    }
    // The shutdowns come before the join because serve() may be blocked in accept() or
    // receiveSome(), and the join waits until it returns.
    listener_->shutdown();
    if (client) {
        client->shutdown();
    }
    thread_.join();
}

QList<QByteArray> FakeBackEnd::requests() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

QByteArray FakeBackEnd::rawReceived() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return raw_;
}

QByteArray FakeBackEnd::frame(const QByteArray& body) {
    return Protocol::response_frame(body);
}

QString FakeBackEnd::idOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object().value("id").toString();
}

void FakeBackEnd::serve() {
    auto client = std::make_shared<Wire::Socket>(listener_->accept());
    if (!client->isOpen()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (stopping_) {
            return;
        }
        client_ = client;
    }
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        // One read can bring several requests or only part of one: whole frames are used up here,
        // and an unfinished one stays in the buffer for the next read.
        while (buffer.size() >= Protocol::REQUEST_HEADER_SIZE) {
            const int length = Protocol::request_length(buffer.constData());
            if (buffer.size() < Protocol::REQUEST_HEADER_SIZE + length) {
                break;
            }
            const QByteArray body = buffer.mid(Protocol::REQUEST_HEADER_SIZE, length);
            buffer.remove(0, Protocol::REQUEST_HEADER_SIZE + length);
            {
                const std::lock_guard<std::mutex> guard(mutex_);
                // Recorded before the reply goes out, so a test that has received an answer finds
                // its request in requests().
                requests_.append(body);
            }
            const Reply reply = script_ ? script_(body) : Reply{};
            // With chunk 4, a reply of 10 bytes goes out as 4, 4 and 2. An empty reply makes the
            // step 0, but the loop below then has nothing to send and does not run.
            const qsizetype step = reply.chunk > 0 ? reply.chunk : reply.bytes.size();
            for (qsizetype sent = 0; sent < reply.bytes.size(); sent += step) {
                client->sendAll(reply.bytes.constData() + sent,
                                std::min<qsizetype>(step, reply.bytes.size() - sent));
                if (reply.chunk > 0) {
                    // Separate segments: the reader must put the frame together.
                    QThread::msleep(5);
                }
            }
            // Holds for an empty reply too, which closes without answering. Requests still in the
            // buffer are then neither recorded nor answered.
            if (reply.close_after) {
                client->shutdown();
                return;
            }
        }
        const qsizetype n = client->receiveSome(chunk, sizeof chunk);
        if (n <= 0) {
            return;
        }
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            // Kept apart from the parsed requests: headers are included, and so are the bytes of a
            // frame that never became complete.
            raw_.append(chunk, n);
        }
        buffer.append(chunk, n);
    }
}

QByteArray FakeBackEnd::app(const char* key, const char* name, const char* id, bool pinned) {
    // A null id becomes a bare JSON null, any other is quoted. The values go in unescaped, so they
    // must not contain quotes or backslashes.
    return QStringLiteral(
               R"({"bundleid": %1, "appkey": "%2", "name": "%3", "path": "/Applications/%3.app", "newinstc": false, )"
               R"("runbkgd": false, "hideapp": false, "iconpath": "/i/%2.png", "iconpath2x": "/i/%2@2x.png", "pinned": %4})")
        .arg(id ? QStringLiteral("\"%1\"").arg(id) : QStringLiteral("null"), key, name,
             pinned ? "true" : "false")
        .toUtf8();
}

// The renames are pasted in as raw JSON, so they must be a valid JSON value. Gamma is in both
// Games and Work.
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
        {"get-launch-ranks", R"({"C#c": 100})"},
        {"check-update-available", R"({"isUpdateAvailable": true})"},
        {"get-menu-data-modified-status",
         R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": false})"},
        {"get-app-update-status", R"({"status": "noUpdate"})"},
        {"toggle-set-appcat", R"({"isset": true})"},
    };
}

FakeBackEnd::Script FakeBackEnd::answering(QMap<QString, QByteArray> bodies,
                                           QMap<QString, Reply> special) {
    return [bodies = std::move(bodies),
            special = std::move(special)](const QByteArray& body) -> Reply {
        const QString id = idOf(body);
        if (special.contains(id)) {
            // Sent as it stands, so its bytes must already hold a header; the plain bodies below
            // are framed here.
            return special.value(id);
        }
        if (bodies.contains(id)) {
            return {frame(bodies.value(id))};
        }
        // An id in neither map gets no answer, and the connection stays open.
        return {};
    };
}
