/*
 * Sends length-prefixed text requests to the back end over one IpcConnection and, where an answer
 * is expected, blocks until it comes or the time is up. Each request first passes requestBody;
 * runHere then tries to do the work directly on the socket, and when it declines, the same work
 * goes through the connection's queue. Both ways of waiting check the length with responseLength
 * and yield one QByteArray, where empty means no usable answer. Answers carry no request number
 * here and are matched by order alone, so a wait that runs out gives up the connection rather than
 * let a late answer be taken for the next one.
 */
#include "model/BackEndClient.h"

#include "model/Trace.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <cerrno>

BackEndClient::BackEndClient(const OmbrixRT& srv, Options options) : options_(std::move(options)) {
    Trace::trace("OmbrixViewModel: Starting IPC...");
    connection_ = std::make_unique<IpcConnection>(srv.address, srv.port);
    // Set before start(), so that no change of state goes unheard. Waiting only reports its error,
    // as the connection may still come up; Failed is passed on through on_failed. Both callbacks
    // may be left unset.
    connection_->setStateHandler([this](IpcConnection::State state, const QString& error) {
        switch (state) {
        case IpcConnection::State::Ready:
            Trace::trace("OmbrixViewModel: IPC ready");
            break;
        case IpcConnection::State::Waiting:
            Trace::line("Ombrix: OmbrixViewModel: Error: " + error);
            if (options_.on_connection_waiting) {
                options_.on_connection_waiting(error);
            }
            break;
        case IpcConnection::State::Failed:
            Trace::trace("OmbrixViewModel: IPC failed: " + error);
            if (options_.on_failed) {
                options_.on_failed(error);
            }
            break;
        default:
            break;
        }
    });
    connection_->start();
    // The greeting follows start() at once, without a wait for Ready; an empty token sends none.
    if (!options_.token.isEmpty()) {
        // Before any request: proof that this front end belongs to the back end's user.
        tell<Wire::HELLO>(QString::fromLatin1(options_.token));
    }
}

// Ending the connection finishes its queue: what was handed to it is sent first.
BackEndClient::~BackEndClient() = default;

bool BackEndClient::isReady() const {
    return connection_->state() == IpcConnection::State::Ready;
}

// Not the opposite of isReady(): a connection in the Waiting state is neither ready nor broken,
// and requests are still accepted for it.
bool BackEndClient::isBroken() const {
    const IpcConnection::State state = connection_->state();
    return state == IpcConnection::State::Failed || state == IpcConnection::State::Cancelled;
}

// The gate for requests with and without an answer: gives the UTF-8 bytes, or nothing when the
// request must not go out. The limit counts bytes, not characters, so "é" counts as 2, and a body
// of exactly MAX_REQUEST_SIZE still passes. A refusal for length leaves the connection as it was,
// since nothing has been written.
std::optional<QByteArray> BackEndClient::requestBody(const QString& text) const {
    QByteArray body = text.toUtf8();
    if (body.size() > Protocol::MAX_REQUEST_SIZE) {
        Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessage(): Request of %1 bytes is "
                                   "longer than %2 bytes; not sent")
                        .arg(body.size())
                        .arg(Protocol::MAX_REQUEST_SIZE));
        return std::nullopt;
    }
    if (isBroken()) {
        return std::nullopt;
    }
    if (Trace::enabled()) { // the text is not made for nothing
        Trace::trace(
            QStringLiteral("OmbrixViewModel.sendMessage(): Sending %1 bytes").arg(body.size()));
    }
    return body;
}

// True means that the request was accepted and handed on, not that it arrived. A send that fails
// later is traced, and in place it also ends the connection, but the result stays true.
bool BackEndClient::sendMessage(const QString& text) {
    const auto body = requestBody(text);
    if (!body) {
        return false;
    }
    if (!runHere([&](Wire::Socket& socket) {
            sendHere(socket, *body, QDeadlineTimer(options_.response_timeout_ms));
        })) {
        sendOnQueue(*body);
    }
    return true;
}

// False makes the callers take the queue instead, so it has to mean that the work did not run;
// otherwise the request would go out twice.
bool BackEndClient::runHere(const std::function<void(Wire::Socket&)>& work) {
    return options_.wait_in_place && connection_->runHere(work);
}

// The header holds the body's length in bytes and must come first, so both parts are handed over
// in a single call, in that order. The handlers only trace an error; the caller does not learn of
// it.
void BackEndClient::sendOnQueue(const QByteArray& body) {
    connection_->send({
        {Protocol::request_header(body.size()),
         [](const QString& error) {
             if (!error.isEmpty()) {
                 Trace::line("Ombrix: OmbrixViewModel.sendMessage(): Error sending message size: " +
                             error);
             }
         }},
        {body,
         [](const QString& error) {
             if (!error.isEmpty()) {
                 Trace::line("Ombrix: OmbrixViewModel.sendMessage(): Error sending message body: " +
                             error);
             }
         }},
    });
}

// The deadline comes from the caller, so that exchangeHere can spend what sending leaves of it on
// the answer.
bool BackEndClient::sendHere(Wire::Socket& socket, const QByteArray& body,
                             const QDeadlineTimer& deadline) {
    if (socket.sendAll(Protocol::request_header(body.size()), body, deadline)) {
        return true;
    }
    // Read errno before anything else runs: tracing could overwrite it.
    const QString error = Wire::error_text(errno);
    Trace::line("Ombrix: OmbrixViewModel.sendMessage(): Error sending message: " + error);
    connection_->failNow(error); // a frame may have gone in part: the stream is lost
    return false;
}

// Gives the body length the header announces, or nothing if the header is short or the length is
// over the limit. The check comes before any read of the body, so a huge length is never asked
// for. Zero is returned as a length; both callers treat it as no answer.
std::optional<quint32> BackEndClient::responseLength(const QByteArray& header) {
    if (header.size() < Protocol::RESPONSE_HEADER_SIZE) {
        return std::nullopt;
    }
    const quint32 size = Protocol::response_length(header.constData());
    if (size > Protocol::max_response_size()) {
        // The stream cannot be resynchronised past a body we will not read.
        Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData()"
                                   ": Response of %1 bytes is longer than the %2 bytes this "
                                   "machine's memory allows; closing the connection")
                        .arg(size)
                        .arg(Protocol::max_response_size()));
        connection_->failNow(QStringLiteral("response too long"));
        return std::nullopt;
    }
    return size;
}

// The caller passes in how to end the connection, because the two paths differ: failNow when
// working on the socket in place, interrupt when waiting for the queue.
void BackEndClient::giveUpWaiting(const std::function<void(const QString&)>& fail) const {
    Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): No "
                               "answer within %1 ms; giving the connection up")
                    .arg(options_.response_timeout_ms));
    fail(QStringLiteral("no answer in time"));
}

namespace {

void trace_receive_error(const QString& error) {
    Trace::line("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): Error "
                "receiving response: " +
                error);
}

} // namespace

QByteArray BackEndClient::exchangeHere(Wire::Socket& socket, const QByteArray& body) {
    // One deadline covers the send and both receives. With a limit of 5000 ms, a send and header
    // that take 4000 ms leave 1000 ms for the body.
    const QDeadlineTimer deadline(options_.response_timeout_ms);
    if (!sendHere(socket, body, deadline)) {
        return {};
    }
    // A failed receive ends the connection: its stream no longer pairs
    // requests and answers.
    const auto failed = [this](int error) {
        if (error == ETIMEDOUT) {
            giveUpWaiting([this](const QString& why) { connection_->failNow(why); });
        } else if (error != 0) {
            trace_receive_error(Wire::error_text(error));
            connection_->failNow(Wire::error_text(error));
        } else {
            connection_->failNow(QStringLiteral("The back end closed the connection"));
        }
        return QByteArray();
    };
    // Stays 0 when the stream simply ends, which is how the handler above tells a closed
    // connection from an error.
    int error = 0;
    const auto header = socket.receiveExactly(Protocol::RESPONSE_HEADER_SIZE, &error, deadline);
    if (!header) {
        return failed(error);
    }
    const auto size = responseLength(*header);
    // With a length of zero no body follows, so the connection stays usable; for a length over the
    // limit responseLength has already ended it.
    if (!size || *size == 0) {
        return {};
    }
    const auto answer = socket.receiveExactly(*size, &error, deadline);
    if (!answer) {
        return failed(error);
    }
    // Checked, not converted: the caller parses the bytes.
    return answer->isValidUtf8() ? *answer : QByteArray();
}

QByteArray BackEndClient::exchangeOnQueue(const QByteArray& body) {
    sendOnQueue(body);
    // Shared with the callbacks rather than kept on the stack: after a timeout this method returns
    // while a callback may still run, and it then needs a live semaphore to release.
    struct Exchange {
        QSemaphore done{0};
        QByteArray body; // valid UTF-8, or empty
    };
    auto exchange = std::make_shared<Exchange>();
    IpcConnection* connection = connection_.get();
    // Each path through the two callbacks releases the semaphore once, errors included; a path
    // without a release would hold the caller for the whole timeout.
    connection->receive(Protocol::RESPONSE_HEADER_SIZE, [this, exchange,
                                                         connection](const QByteArray& header,
                                                                     const QString& error) {
        if (!error.isEmpty()) {
            trace_receive_error(error);
            exchange->done.release();
            return;
        }
        const auto size = responseLength(header);
        if (!size || *size == 0) {
            exchange->done.release();
            return;
        }
        // The body can only be asked for from inside the header's callback, since its length is
        // not known earlier.
        connection->receive(*size, [exchange](const QByteArray& answer, const QString& body_error) {
            // Checked, not converted: the caller parses the bytes (a large
            // document is never copied).
            if (body_error.isEmpty() && answer.isValidUtf8()) {
                exchange->body = answer;
            }
            exchange->done.release();
        });
    });
    // The body is written before the release, so once the semaphore is acquired it can be read
    // without a lock. The wait covers header and body together.
    if (!exchange->done.tryAcquire(1, options_.response_timeout_ms)) {
        giveUpWaiting([connection](const QString& why) { connection->interrupt(why); });
        return {};
    }
    return exchange->body;
}

std::optional<QByteArray> BackEndClient::sendMessageAndAwaitResponseData(const QString& text) {
    const auto body = requestBody(text);
    if (!body) {
        return std::nullopt; // nothing was sent: no answer can come
    }
    QByteArray answer;
    if (!runHere([&](Wire::Socket& socket) { answer = exchangeHere(socket, *body); })) {
        answer = exchangeOnQueue(*body);
    }
    if (Trace::enabled()) {
        Trace::trace(
            QStringLiteral(
                "OmbrixViewModel.sendMessageAndAwaitResponseData(): Response received: %1 bytes")
                .arg(answer.size()));
    }
    // Timeout, failed connection, zero length and invalid UTF-8 all arrive here as an empty array,
    // and the caller sees the same nullopt for each.
    if (answer.isEmpty()) {
        Trace::trace("No data received");
        return std::nullopt;
    }
    return answer;
}

std::optional<QJsonValue> BackEndClient::sendMessageAndAwaitResponse(const QString& text) {
    const auto data = sendMessageAndAwaitResponseData(text);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // Only an object or an array counts as an answer.
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())) {
        Trace::trace("⚠️ OmbrixViewModel.sendMessageAndAwaitResponse(): Error decoding JSON "
                     "response: " +
                     error.errorString());
        return std::nullopt;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

std::optional<QJsonObject> BackEndClient::awaitObject(const QString& text) {
    const auto data = sendMessageAndAwaitResponseData(text);
    if (!data) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    // A parse error yields a null document, which is no object either, so this one test also
    // covers malformed JSON.
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}
