#pragma once

#include "model/IpcConnection.h"
#include "model/OmbrixRT.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The client side of the wire protocol: the one connection to the back end,
// request frames sent in the order they were issued, and awaited responses.
// Every call comes from the main thread; an awaited response blocks it until
// the answer is there or the connection has failed.
class BackEndClient {
public:
    struct Options {
        // First frame on the connection, proving this front end belongs to
        // the back end's user; empty sends none.
        QByteArray token;
        // Called on the connection's queue when it waits with an error
        // (nothing listens).
        std::function<void(const QString& error)> on_connection_waiting;
        // Called on the connection's queue when the connection fails: the
        // back end closed it, a send or receive failed, or it was given up.
        std::function<void(const QString& error)> on_failed;
        // The longest wait for an answer; one that takes longer counts as
        // none, and the connection is given up (its stream cannot be
        // trusted to match requests and answers any more).
        int response_timeout_ms = DEFAULT_RESPONSE_TIMEOUT_MS;
    };
    // Far more than the slowest answer takes: the all-apps document of a
    // large catalogue whose new apps' icons are made on the way.
    static constexpr int DEFAULT_RESPONSE_TIMEOUT_MS = 60000;

    BackEndClient(const OmbrixRT& srv, Options options);
    ~BackEndClient();
    BackEndClient(const BackEndClient&) = delete;
    BackEndClient& operator=(const BackEndClient&) = delete;

    // One-way: a request longer than the protocol allows is not sent (a line
    // says so); false then, and when the connection has been given up.
    bool sendMessage(const QString& text);
    // The connection has failed or was given up: nothing more goes through it.
    bool isBroken() const;
    // The response body as UTF-8; nothing when no usable answer came (none,
    // empty, not UTF-8, too long, or the connection failed).
    std::optional<QByteArray> sendMessageAndAwaitResponseData(const QString& text);
    // The response as a JSON object or array; nothing when it is not one.
    std::optional<QJsonValue> sendMessageAndAwaitResponse(const QString& text);
    // A request without members whose answer must be a JSON object.
    std::optional<QJsonObject> awaitObject(const QString& id);

private:
    Options options_;
    std::unique_ptr<IpcConnection> connection_;
};
