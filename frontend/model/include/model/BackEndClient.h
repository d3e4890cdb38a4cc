#pragma once

#include "model/IpcConnection.h"
#include "model/OmbrixRT.h"
#include "model/RequestText.h"
#include "wire/Contract.h"

#include <QByteArray>
#include <QDeadlineTimer>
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
        // A request whose connection is idle is sent, and its answer read,
        // on the caller's thread (no hand-off to the queue and back); false
        // sends everything through the queue.
        bool wait_in_place = true;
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
    // Connected, and neither failed nor given up.
    bool isReady() const;
    // The response body as UTF-8; nothing when no usable answer came (none,
    // empty, not UTF-8, too long, or the connection failed).
    std::optional<QByteArray> sendMessageAndAwaitResponseData(const QString& text);
    // The response as a JSON object or array; nothing when it is not one.
    std::optional<QJsonValue> sendMessageAndAwaitResponse(const QString& text);

    // Requests of the wire contract, with their members' values: one that
    // is not answered is told, one that is answered is asked, and its
    // answer awaited (as a JSON object or array, or as an object only).
    template <const Wire::RequestKind& kind, typename... Values>
    bool tell(const Values&... values) {
        static_assert(!kind.answered(), "the request is answered: ask it");
        return sendMessage(RequestText::build<kind>(values...));
    }
    template <const Wire::RequestKind& kind, typename... Values>
    std::optional<QJsonValue> ask(const Values&... values) {
        static_assert(kind.answered(), "the request is not answered: tell it");
        return sendMessageAndAwaitResponse(RequestText::build<kind>(values...));
    }
    template <const Wire::RequestKind& kind, typename... Values>
    std::optional<QJsonObject> askObject(const Values&... values) {
        static_assert(kind.answered(), "the request is not answered: tell it");
        return awaitObject(RequestText::build<kind>(values...));
    }

private:
    // The answer to the request, when it is a JSON object.
    std::optional<QJsonObject> awaitObject(const QString& text);
    // The request's UTF-8 bytes; nothing when it is not to be sent (too
    // long, or the connection was given up).
    std::optional<QByteArray> requestBody(const QString& text) const;
    // Work on this thread in the queue's place, when allowed and idle.
    bool runHere(const std::function<void(Wire::Socket&)>& work);
    void sendOnQueue(const QByteArray& body);
    // A request frame sent on this thread; on failure the connection fails.
    bool sendHere(Wire::Socket& socket, const QByteArray& body, const QDeadlineTimer& deadline);
    // A request and its answer (empty when none came) on this thread, or
    // through the queue while this thread waits.
    QByteArray exchangeHere(Wire::Socket& socket, const QByteArray& body);
    QByteArray exchangeOnQueue(const QByteArray& body);
    // The body length a response header gives; nothing for a short header,
    // and for one too long, which fails the connection.
    std::optional<quint32> responseLength(const QByteArray& header);
    // Says that the answer took too long, and gives the connection up with fail.
    void giveUpWaiting(const std::function<void(const QString&)>& fail) const;

    Options options_;
    std::unique_ptr<IpcConnection> connection_;
};
