/*
 * Gathers a connection's bytes until the blank line that ends the request head, looks the path up
 * among the prepared answers and sends the response from a timer bound to the socket. It all
 * happens in signal handlers on one thread, so the maps need no lock, but nothing is served while
 * the test blocks without running its event loop. Each response ends by closing its connection.
 */
#pragma once

// A small HTTP/1.1 server on loopback for the updater's tests: each path
// answers with a status, a body and optional headers, after an optional
// delay. Runs on the test's event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace TestSupport {

class HttpTestServer : public QObject {
public:
    // A declared_length of 0 or more takes precedence: content_length and trickle_ms are then
    // ignored.
    struct Answer {
        int status = 200;
        QByteArray body;
        int delay_ms = 0;
        bool content_length = true; // false: no Content-Length, the body ends with the connection
        int trickle_ms = 0;         // > 0: the body goes out 64 KiB at a time, this far apart
        // >= 0: the Content-Length sent, whatever the body's size; the body
        // then goes in chunked transfer coding, which frames it instead.
        qint64 declared_length = -1;
    };

    HttpTestServer() {
        // No port is given, so the system picks a free one, which url() puts into the address.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Replaces an earlier answer for the path. A response already waiting out its delay keeps the
    // old one, since read() takes a copy.
    void answer(const QString& path, const Answer& answer) { answers_[path] = answer; }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QStringList requested() const { return requested_; }

private:
    void read(QTcpSocket* socket) {
        buffers_[socket] += socket->readAll();
        const QByteArray& request = buffers_[socket];
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        // "GET /feed HTTP/1.1" gives "/feed"; a query string would stay part of the key. The path
        // must be taken before the next line, which removes the buffer that request refers to.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        buffers_.remove(socket);
        requested_.append(path);
        const Answer answer = answers_.value(path, Answer{404, "not here"});
        // With the socket as context, the call is dropped if the socket is deleted during the
        // delay.
        QTimer::singleShot(answer.delay_ms, socket, [socket, answer] {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
            if (answer.declared_length >= 0) {
                head += "Content-Length: " + QByteArray::number(answer.declared_length) +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
                for (qsizetype at = 0; at < answer.body.size(); at += 65536) {
                    const QByteArray piece = answer.body.mid(at, 65536);
                    // Each piece follows its size in hex: a body of 70000 bytes goes as 10000
                    // (65536) and 1170 (4464), and the zero chunk below ends it.
                    head += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                }
                socket->write(head + "0\r\n\r\n");
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            if (answer.content_length) {
                head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
            if (answer.trickle_ms <= 0) {
                socket->write(head + answer.body);
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            socket->write(head);
            // A child of the socket, so it stops when the client leaves early.
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, answer, sent, timer] {
                // A body of 150000 bytes takes three ticks: 65536, 65536 and 18928. An empty one
                // is closed at the first tick.
                const QByteArray piece = answer.body.mid(*sent, 64 * 1024);
                *sent += piece.size();
                socket->write(piece);
                if (*sent >= answer.body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(answer.trickle_ms);
        });
    }

    QTcpServer server_;
    QMap<QString, Answer> answers_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QStringList requested_;
};

} // namespace TestSupport
