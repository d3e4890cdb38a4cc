#include "model/BackEndClient.h"

#include "model/RequestText.h"
#include "model/Trace.h"
#include "wire/Protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>

BackEndClient::BackEndClient(const OmbrixRT& srv, Options options) : options_(std::move(options)) {
    Trace::trace("OmbrixViewModel: Starting IPC...");
    connection_ = std::make_unique<IpcConnection>(srv.address, srv.port);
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
    if (!options_.token.isEmpty()) {
        // Before any request: proof that this front end belongs to the back end's user.
        sendMessage(RequestText::build(
            "hello", {{"token", RequestText::string(QString::fromLatin1(options_.token))}}));
    }
}

// Ending the connection finishes its queue: what was handed to it is sent first.
BackEndClient::~BackEndClient() = default;

bool BackEndClient::isBroken() const {
    const IpcConnection::State state = connection_->state();
    return state == IpcConnection::State::Failed || state == IpcConnection::State::Cancelled;
}

bool BackEndClient::sendMessage(const QString& text) {
    const QByteArray body = text.toUtf8();
    if (body.size() > Protocol::MAX_REQUEST_SIZE) {
        Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessage(): Request of %1 bytes is "
                                   "longer than %2 bytes; not sent")
                        .arg(body.size())
                        .arg(Protocol::MAX_REQUEST_SIZE));
        return false;
    }
    if (isBroken()) {
        return false;
    }
    Trace::trace(
        QStringLiteral("OmbrixViewModel.sendMessage(): Sending %1 bytes").arg(body.size()));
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
    return true;
}

std::optional<QByteArray> BackEndClient::sendMessageAndAwaitResponseData(const QString& text) {
    if (!sendMessage(text)) {
        return std::nullopt; // nothing was sent: no answer can come
    }
    struct Exchange {
        QSemaphore done{0};
        quint32 size = 0;
        QByteArray body; // valid UTF-8, or empty
    };
    auto exchange = std::make_shared<Exchange>();
    IpcConnection* connection = connection_.get();
    connection->receive(Protocol::RESPONSE_HEADER_SIZE, [exchange,
                                                         connection](const QByteArray& header,
                                                                     const QString& error) {
        if (!error.isEmpty()) {
            Trace::line("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): Error "
                        "receiving response: " +
                        error);
            exchange->done.release();
            return;
        }
        if (header.size() < Protocol::RESPONSE_HEADER_SIZE) {
            exchange->done.release();
            return;
        }
        exchange->size = Protocol::response_length(header.constData());
        if (exchange->size == 0) {
            exchange->done.release();
            return;
        }
        if (exchange->size > Protocol::MAX_RESPONSE_SIZE) {
            // The stream cannot be resynchronised past a body we will not read.
            Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData()"
                                       ": Response of %1 bytes is longer than %2 bytes; "
                                       "closing the connection")
                            .arg(exchange->size)
                            .arg(Protocol::MAX_RESPONSE_SIZE));
            connection->failNow(QStringLiteral("response too long"));
            exchange->done.release();
            return;
        }
        connection->receive(exchange->size,
                            [exchange](const QByteArray& body, const QString& body_error) {
                                // Checked, not converted: the caller parses
                                // the bytes (a large document is never copied).
                                if (body_error.isEmpty() && body.isValidUtf8()) {
                                    exchange->body = body;
                                }
                                exchange->done.release();
                            });
    });
    if (!exchange->done.tryAcquire(1, options_.response_timeout_ms)) {
        Trace::line(QStringLiteral("Ombrix: OmbrixViewModel.sendMessageAndAwaitResponseData(): No "
                                   "answer within %1 ms; giving the connection up")
                        .arg(options_.response_timeout_ms));
        connection->interrupt(QStringLiteral("no answer in time"));
        return std::nullopt;
    }
    Trace::trace(
        QStringLiteral(
            "OmbrixViewModel.sendMessageAndAwaitResponseData(): Response received: %1 bytes")
            .arg(exchange->body.size()));
    if (exchange->body.isEmpty()) {
        Trace::trace("No data received");
        return std::nullopt;
    }
    return exchange->body;
}

std::optional<QJsonValue> BackEndClient::sendMessageAndAwaitResponse(const QString& text) {
    const auto data = sendMessageAndAwaitResponseData(text);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())) {
        Trace::trace("⚠️ OmbrixViewModel.sendMessageAndAwaitResponse(): Error decoding JSON "
                     "response: " +
                     error.errorString());
        return std::nullopt;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

std::optional<QJsonObject> BackEndClient::awaitObject(const QString& id) {
    const auto data = sendMessageAndAwaitResponseData(RequestText::build(id));
    if (!data) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}
