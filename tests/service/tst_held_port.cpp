// The ports the tests give the programs they start: kept for them from the
// moment they are chosen, so that nothing else on the machine (another test,
// a developer's own Ombrix, an outgoing connection) takes one in between.

#include "HeldPort.h"
#include "TestSupport.h"
#include "wire/Socket.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Binds a socket of its own to the loopback port (0: any); the port it got,
// or -1 with errno set. reuse: SO_REUSEADDR first.
int bind_loopback(quint16 port, bool reuse = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuse) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    int result = -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        result = ntohs(address.sin_port);
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

} // namespace

class TestHeldPort : public QObject {
    Q_OBJECT
private slots:
    void nobody_else_gets_the_port();
    void our_programs_listen_on_it();
    void the_scripts_program_holds_it_while_read();
};

void TestHeldPort::nobody_else_gets_the_port() {
    const HeldPort held;
    QVERIFY(held.isValid());
    QVERIFY(held.port() > 0);
    // Neither a program that asks for this port...
    QCOMPARE(bind_loopback(held.port()), -1);
    QCOMPARE(errno, EADDRINUSE);
    // ...nor the system handing out ports to those that ask for any.
    for (int i = 0; i < 2000; ++i) {
        QVERIFY(bind_loopback(0) != held.port());
    }
    // Nothing listens there: a connection is refused at once.
    const Wire::Socket refused = Wire::Socket::connectTo("127.0.0.1", held.port());
    QVERIFY(!refused.isOpen());
}

void TestHeldPort::our_programs_listen_on_it() {
    const HeldPort held;
    // The listener of the back end, as it listens on its port.
    Wire::Socket listener = Wire::Socket::listenOnLoopback(held.port(), 4);
    QVERIFY(listener.isOpen());
    const Wire::Socket client = Wire::Socket::connectTo("127.0.0.1", held.port());
    QVERIFY(client.isOpen());
    QVERIFY(listener.accept().isOpen());
}

void TestHeldPort::the_scripts_program_holds_it_while_read() {
    // Started as a script starts it: its output into a pipe the script reads.
    int out[2];
    QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(FREE_PORT), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, FREE_PORT, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QCOMPARE(spawned, 0);
    const auto ended = [pid](int timeout_ms) -> std::optional<int> {
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        do {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            QThread::msleep(10);
        } while (timer.elapsed() < timeout_ms);
        return std::nullopt;
    };

    QByteArray line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    bool ok = false;
    const quint16 port = line.toUShort(&ok);
    QVERIFY2(ok && port > 0, line.constData());
    QCOMPARE(bind_loopback(port), -1);              // kept while the script reads it
    QCOMPARE(bind_loopback(port, true), int(port)); // our programs take it
    QVERIFY(!ended(0));

    // The script has gone: so has the program, and the port is free.
    ::close(out[0]);
    const std::optional<int> status = ended(10000);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(bind_loopback(port), int(port));
}

QTEST_GUILESS_MAIN(TestHeldPort)
#include "tst_held_port.moc"
