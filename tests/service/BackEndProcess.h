#pragma once

// The real ombrixsrv for the back-end process tests: started with a private
// home folder and a copy of the sample applications, driven over its port as
// the front end drives it. The test that uses it defines OMBRIXSRV.

#include "TestSupport.h"
#include "wire/Protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace BackEndProcess {

using namespace TestSupport;

// One connection to the back end, speaking the request/response frames.
class Client {
public:
    explicit Client(quint16 port) : port_(port) {}

    bool connect_to(const QByteArray& token, int timeout_ms = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout_ms) {
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(500)) {
                if (!token.isNull()) {
                    send(R"({"id": "hello", "token": ")" + token + R"("})");
                }
                return true;
            }
            socket.abort();
            QThread::msleep(20);
        }
        return false;
    }
    void send_raw(const QByteArray& bytes) {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
    }
    void send(const QByteArray& body) { send_raw(Protocol::request_frame(body)); }
    QByteArray read_exactly(qint64 n, int timeout_ms = 10000) {
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        while (data.size() < n && timer.elapsed() < timeout_ms) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)) {
                if (socket.state() != QAbstractSocket::ConnectedState) {
                    break;
                }
                continue;
            }
            data += socket.read(n - data.size());
        }
        return data;
    }
    QByteArray response() {
        const QByteArray header = read_exactly(Protocol::RESPONSE_HEADER_SIZE);
        if (header.size() != Protocol::RESPONSE_HEADER_SIZE) {
            return {};
        }
        return read_exactly(Protocol::response_length(header.constData()));
    }
    QJsonValue request(const QByteArray& body) {
        send(body);
        const QByteArray answer = response();
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    // Open as far as can be seen now: the peer has not closed it (a close
    // that came before is in this side's buffers already).
    bool still_open() {
        socket.waitForReadyRead(0);
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    bool closed_by_peer(int ms = 3000) {
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            return true;
        }
        socket.waitForReadyRead(ms);
        return socket.state() == QAbstractSocket::UnconnectedState ||
               socket.waitForDisconnected(ms);
    }
    QTcpSocket socket;

private:
    quint16 port_;
};

// A back end of its own: home folder, a copy of the sample applications,
// fake tools, a port.
class BackEnd : public TestMachine {
public:
    BackEnd() : TestMachine(Apps::Copy) {}
    ~BackEnd() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // What the program prints goes to a file in its home folder, where a
    // failing check can show it; a test that reads what it prints for the
    // user (help, errors) asks for the pipes.
    enum class Output { File, Pipes };
    void start(const QStringList& args = {}, Output output = Output::File) {
        process.setProcessEnvironment(environment());
        if (output == Output::File) {
            process.setStandardOutputFile(home("ombrixsrv.out"), QIODevice::Append);
            process.setStandardErrorFile(home("ombrixsrv.out"), QIODevice::Append);
        }
        process.start(OMBRIXSRV, args);
        QVERIFY(process.waitForStarted());
    }
    QByteArray token() const { return read_file(appdata("ipc.token")).trimmed(); }
    // Connects and says hello once the token file is there.
    bool connect(Client& client) {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(appdata("ipc.token")) && timer.elapsed() < 15000) {
            if (process.state() == QProcess::NotRunning) {
                return false;
            }
            QThread::msleep(10);
        }
        return client.connect_to(token());
    }
    // Whether anything accepts connections on the back end's port now.
    bool listening() const {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port());
        return probe.waitForConnected(5000);
    }
    Client client() const { return Client(port()); }
    // An ordinary start on a machine that has run Ombrix before, connected.
    bool startSeeded(Client& client) {
        start();
        return connect(client);
    }

    QProcess process;
};

inline QStringList names(const QJsonValue& list) {
    QStringList result;
    for (const auto& item : list.toArray()) {
        result.append(item.toObject().value("name").toString());
    }
    return result;
}

inline QJsonObject find_app(const QJsonValue& list, const QString& name) {
    for (const auto& item : list.toArray()) {
        if (item.toObject().value("name").toString() == name) {
            return item.toObject();
        }
    }
    return {};
}

// The names of a process's threads (a QThread is named after its class).
inline QStringList thread_names(qint64 pid) {
    QStringList result;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        result.append(QString::fromUtf8(read_file(tasks + "/" + task + "/comm")).trimmed());
    }
    return result;
}

inline const QByteArray STATUS = R"({"id": "get-menu-data-modified-status"})";

// Waits until the status tells of no change several times in a row over
// half a second: the icons made in the background after a start are
// announced at moments of their own, and a slow machine (a sanitizer build)
// makes them in more than one batch.
inline bool settled(Client& client) {
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    while (timer.elapsed() < 30000) {
        const QJsonObject status = client.request(STATUS).toObject();
        const bool nothing = !status.isEmpty() && !status.value("appFolderModified").toBool() &&
                             !status.value("recentAppsModified").toBool() &&
                             !status.value("appcatsModified").toBool() &&
                             !status.value("pinnedAppsModified").toBool();
        quiet = nothing ? quiet + 1 : 0;
        if (quiet >= 5) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace BackEndProcess
