#pragma once

#include "wire/Socket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A scripted stand-in for the back end on a free loopback port: it accepts
// one connection, records every request body, and answers through a
// script that returns the raw bytes to send (empty: no answer).
class FakeBackEnd {
public:
    struct Reply {
        QByteArray bytes; // raw bytes, header included
        int chunk = 0;    // send in chunks of this size (0: at once)
        bool close_after = false;
    };
    using Script = std::function<Reply(const QByteArray& body)>;

    // On a free port, or on the given one (a back end started anew on the
    // port of one that is gone).
    explicit FakeBackEnd(Script script, quint16 port = 0);
    ~FakeBackEnd();

    int port() const { return port_; }
    QList<QByteArray> requests() const;
    QByteArray rawReceived() const;

    // A response frame with this body.
    static QByteArray frame(const QByteArray& body);
    // The "id" of a request body, or empty.
    static QString idOf(const QByteArray& body);

    // An app entry of the menu documents.
    static QByteArray app(const char* key, const char* name, const char* id, bool pinned);
    // What a small catalogue answers, by request id: three apps (Alpha
    // pinned, Beta without bundle identifier, Gamma), three categories
    // (Games, Work, and the empty Empty), Gamma recent, an update available.
    static QMap<QString, QByteArray> catalogue(const QByteArray& renames = "[]");
    // Answers each request by its id from the bodies; special replies win.
    static Script answering(QMap<QString, QByteArray> bodies, QMap<QString, Reply> special = {});

private:
    void serve();

    Script script_;
    // Shared with the serving thread; closed when neither side holds them.
    std::shared_ptr<Wire::Socket> listener_;
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    QByteArray raw_;
    bool stopping_ = false;
    std::shared_ptr<Wire::Socket> client_;
};
