// The real pair: the front end starts the back end from its bundle, in a
// private home folder with the sample applications.

#include "FrontEndProcess.h"
#include "TestSupport.h"
#include "app/OmbrixApp.h"
#include "app/PidFile.h"
#include "app/Supervision.h"
#include "plist/PropertyList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/wait.h>

using namespace TestSupport;

namespace {

// A machine of its own, and this test process on it.
class Machine : public TestMachine {
public:
    Machine() : qpa("QT_QPA_PLATFORM", "offscreen") { enter(); }
    QString pid_file() const { return home("Library/Caches/Ombrix4Mac/ombrix.pid"); }

private:
    ScopedEnv qpa;
};

// A process that runs and is not ending: not a zombie, its exit not begun
// (one whose other threads are still being torn down shows as running for a
// moment, with nothing pending any more), and no signal that ends it waiting.
bool alive(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    const QByteArray stat = read_file(QString("/proc/%1/stat").arg(pid));
    if (stat.isEmpty()) {
        return !QFileInfo::exists("/proc/self/stat"); // gone since, or no /proc to look further
    }
    // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may
    // hold anything, so the fields are counted from its last parenthesis.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const QByteArray state = fields.value(0);
    constexpr quint64 EXITING = 0x4; // the kernel's mark of a task in its exit
    if (state == "Z" || state == "X" || state == "x" || (fields.value(6).toULongLong() & EXITING)) {
        return false;
    }
    const QString status = QString::fromLatin1(read_file(QString("/proc/%1/status").arg(pid)));
    const quint64 fatal = (1ull << (SIGTERM - 1)) | (1ull << (SIGKILL - 1));
    for (const char* pending : {"ShdPnd:", "SigPnd:"}) {
        const QRegularExpression mask(QString(pending) + "\\s+([0-9a-f]+)");
        if (mask.match(status).captured(1).toULongLong(nullptr, 16) & fatal) {
            return false;
        }
    }
    return true;
}

// Whether the process is seen ending within the time. The first sighting
// counts: a process on its way out is not asked again.
bool ends_within(qint64 pid, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (alive(pid)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// Ends a back end found listening; a lookup that found none gives -1, which
// kill() would take for every process there is.
void kill_back_end(qint64 pid) {
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

// Whether the process holds an open connection to the loopback port.
bool holds_connection_to(qint64 pid, quint16 port) {
    QProcess lsof;
    lsof.start("lsof", {"-nP", "-a", "-p", QString::number(pid),
                        QString("-iTCP@127.0.0.1:%1").arg(port), "-sTCP:ESTABLISHED", "-Fn"});
    lsof.waitForFinished(10000);
    // One name line per connection: "n<its address>-><peer address>".
    return lsof.readAllStandardOutput().contains("->127.0.0.1:" + QByteArray::number(port) + "\n");
}

// A front end started in this process's environment: on the machine it
// has entered.
class FrontEnd : public FrontEndProcess {
public:
    explicit FrontEnd(const QStringList& args = {}, const QString& program = OMBRIX_FRONTEND)
        : FrontEndProcess(program, args, qEnvironmentVariableIntValue("OMBRIX_PORT"),
                          QProcessEnvironment::systemEnvironment()) {}
    // Connected to the back end it started: the front end connects once
    // the back end listens, and builds its menus over that connection.
    bool connected(quint16 port, int timeout_ms = 30000) {
        QElapsedTimer timer;
        timer.start();
        process.waitForStarted(timeout_ms);
        while (timer.elapsed() < timeout_ms && process.state() == QProcess::Running) {
            if (holds_connection_to(process.processId(), port)) {
                return true;
            }
            output(); // a full pipe would stop it
        }
        return false;
    }
};

} // namespace

class TestFrontendProcess : public QObject {
    Q_OBJECT
private slots:
    void view_model_builds_and_quit_ends_both();
    void sigterm_removes_pid_file_and_the_back_end_ends_alone();
    void back_end_that_dies_is_started_again_a_few_times();
    void stale_pid_file_does_not_block();
    void foreign_listener_makes_front_end_give_up();
    void help_version_and_missing_back_end();
    void back_end_that_ends_early_is_reported();
    void slow_back_end_is_waited_for_while_it_lives();
    void show_asks_the_running_front_end();
    void show_never_signals_a_stranger();
    void show_while_starting_opens_the_menu_once_ready();
    void full_disk_at_start_still_serves();
};

void TestFrontendProcess::view_model_builds_and_quit_ends_both() {
    Machine machine;
    OmbrixApp app;
    QVERIFY(!app.startBackEnd(OMBRIXSRV, {}).has_value());
    QVERIFY(QFileInfo::exists(machine.pid_file()));
    OmbrixViewModel* vm = app.viewModel();
    QVERIFY(vm->isReady());
    QVERIFY(vm->allAppsMenuData().size() > 20);
    QVERIFY(vm->myAppsTreeData().size() > 5);
    QVERIFY(vm->recentAppsMenuData().isEmpty()); // nothing launched yet
    QVERIFY(vm->appsAppcats().value("Safari#com.apple.Safari").contains("Internet"));
    QCOMPARE(vm->prefs()->menuDensity, 0);

    QTimer::singleShot(0, &app, &OmbrixApp::quit);
    QCoreApplication::exec();
    int status = -1;
    QCOMPARE(::waitpid(app.backendPid(), &status, 0), app.backendPid());
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFileInfo::exists(machine.pid_file()));
}

void TestFrontendProcess::back_end_that_dies_is_started_again_a_few_times() {
    Machine machine;
    OmbrixApp app;
    QVERIFY(!app.startBackEnd(OMBRIXSRV, {}).has_value());
    OmbrixViewModel* vm = app.viewModel();
    app.superviseBackEnd(0);
    QSignalSpy restarting(&app, &OmbrixApp::backEndRestarting);
    QSignalSpy told(&app, &OmbrixApp::notificationRequested);
    QSignalSpy exit(&app, &OmbrixApp::exitRequested);
    for (int round = 1; round <= OmbrixApp::MAX_BACK_END_RESTARTS; ++round) {
        const pid_t crashed = app.backendPid();
        ::kill(crashed, SIGKILL);
        // Noticed, told, started anew, connected, and the menus built again.
        QTRY_COMPARE_WITH_TIMEOUT(restarting.size(), round, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app.backendPid() > 0 && app.backendPid() != crashed, 30000);
        QVERIFY(alive(app.backendPid()));
        QCOMPARE(told.size(), round);
        QCOMPARE(told.last().value(0).toString(), QString("Ombrix Restarted"));
        QVERIFY(vm->isReady());
        QVERIFY(vm->allAppsMenuData().size() > 20);
        QVERIFY(!vm->isConnectionBroken());
        QVERIFY(exit.isEmpty());
    }
    // Once too often: the front end gives up and asks to end.
    ::kill(app.backendPid(), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(exit.size(), 1, 30000);
    QCOMPARE(exit.first().value(0).toInt(), 1);
    QCOMPARE(told.last().value(0).toString(), QString("Ombrix Stopped"));
    QCOMPARE(app.backEndRestarts(), OmbrixApp::MAX_BACK_END_RESTARTS);
    QCOMPARE(app.backendPid(), -1);
    QVERIFY(!QFileInfo::exists(machine.pid_file()));
}

void TestFrontendProcess::sigterm_removes_pid_file_and_the_back_end_ends_alone() {
    Machine machine;
    FrontEnd front;
    QVERIFY(front.connected(machine.port()));
    QVERIFY(QFileInfo::exists(machine.pid_file()));
    QCOMPARE(read_file(machine.pid_file()), QByteArray::number(front.process.processId()));
    const qint64 backend = listener_pid(machine.port());
    QVERIFY(alive(backend));

    // A second start while it runs asks it for its menu and ends: the
    // first one stays the one Ombrix.
    FrontEnd second;
    QVERIFY(second.process.waitForFinished(10000));
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(read_file(machine.pid_file()), QByteArray::number(front.process.processId()));
    QCOMPARE(listener_pid(machine.port()), backend);

    ::kill(static_cast<pid_t>(front.process.processId()), SIGTERM);
    QVERIFY(front.process.waitForFinished(5000));
    QCOMPARE(front.process.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(machine.pid_file()));
    // The back end, which nothing can reach any more and which has no window
    // open, ends by itself.
    QVERIFY(ends_within(backend, 30000));
}

void TestFrontendProcess::stale_pid_file_does_not_block() {
    Machine machine;
    QProcess gone;
    gone.start("true");
    gone.waitForFinished();
    write_file(machine.pid_file(), QByteArray::number(gone.processId()));
    FrontEnd front;
    QVERIFY(front.connected(machine.port()));
    QCOMPARE(read_file(machine.pid_file()), QByteArray::number(front.process.processId()));
    const qint64 backend = listener_pid(machine.port());
    QVERIFY(backend > 0); // the back end holds its port while it serves
    ::kill(static_cast<pid_t>(front.process.processId()), SIGTERM);
    QVERIFY(front.process.waitForFinished(5000));
    kill_back_end(backend);
    QTRY_VERIFY(listener_pid(machine.port()) != backend);
}

// "Ombrix --show" with Ombrix running: the running one opens its menu, the
// new start ends at once; a front end started with it opens its own menu. A
// second start without it asks the same.
void TestFrontendProcess::show_asks_the_running_front_end() {
    Machine machine;
    FrontEnd running({"--show"});
    QVERIFY(running.connected(machine.port()));
    const QByteArray opening = "Ombrix: opening the menu";
    QTRY_VERIFY_WITH_TIMEOUT(running.output().count(opening) == 1, 10000);

    FrontEnd asking({"--show"});
    QVERIFY(asking.process.waitForFinished(10000));
    QCOMPARE(asking.process.exitCode(), 0);
    QVERIFY(!asking.output().contains("already running"));
    QTRY_VERIFY_WITH_TIMEOUT(running.output().count(opening) == 2, 10000);
    QVERIFY(alive(running.process.processId())); // asked, not ended

    FrontEnd plain;
    QVERIFY(plain.process.waitForFinished(10000));
    QCOMPARE(plain.process.exitCode(), 0);
    QVERIFY(!plain.output().contains("already running"));
    QTRY_VERIFY_WITH_TIMEOUT(running.output().count(opening) == 3, 10000);
    QVERIFY(alive(running.process.processId()));

    const qint64 backend = listener_pid(machine.port());
    QVERIFY(backend > 0); // the back end holds its port while it serves
    ::kill(static_cast<pid_t>(running.process.processId()), SIGTERM);
    QVERIFY(running.process.waitForFinished(5000));
    kill_back_end(backend);
}

// A pid file left behind whose number now belongs to another program of the
// user: that program gets no signal, and --show starts Ombrix itself.
void TestFrontendProcess::show_never_signals_a_stranger() {
    Machine machine;
    QProcess stranger;
    stranger.start("sleep", {"60"});
    QVERIFY(stranger.waitForStarted());
    write_file(machine.pid_file(), QByteArray::number(stranger.processId()));
    FrontEnd front({"--show"});
    QVERIFY(front.connected(machine.port()));
    QVERIFY(alive(stranger.processId())); // SIGUSR1 would have ended it
    QCOMPARE(read_file(machine.pid_file()), QByteArray::number(front.process.processId()));
    QTRY_VERIFY_WITH_TIMEOUT(front.output().contains("Ombrix: opening the menu"), 10000);
    stranger.kill();
    stranger.waitForFinished();
    const qint64 backend = listener_pid(machine.port());
    QVERIFY(backend > 0); // the back end holds its port while it serves
    ::kill(static_cast<pid_t>(front.process.processId()), SIGTERM);
    QVERIFY(front.process.waitForFinished(5000));
    kill_back_end(backend);
}

void TestFrontendProcess::foreign_listener_makes_front_end_give_up() {
    Machine machine;
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, machine.port()));
    FrontEnd front;
    QVERIFY(front.process.waitForFinished(30000));
    QCOMPARE(front.process.exitCode(), 1);
    QVERIFY(front.output().contains(
        QString("Ombrix: port %1 is in use by another program").arg(machine.port()).toUtf8()));
    QVERIFY(!squatter.hasPendingConnections());
    QVERIFY(
        !squatter.waitForNewConnection(0)); // the front end has ended: a connection would be there
    QVERIFY(!QFileInfo::exists(machine.pid_file()));
}

void TestFrontendProcess::help_version_and_missing_back_end() {
    Machine machine;
    {
        FrontEnd version({"--version"});
        QVERIFY(version.process.waitForFinished(5000));
        QCOMPARE(version.process.exitCode(), 0);
        QCOMPARE(version.output().trimmed(), QByteArray("Ombrix for Mac version 1.0"));
        FrontEnd help({"--help", "--version"});
        QVERIFY(help.process.waitForFinished(5000));
        QVERIFY(help.output().startsWith(
            "Ombrix for Mac: the customizable app launcher for macOS\n\n"));
    }
    QVERIFY(!QFileInfo::exists(machine.home("Library/Application Support"))); // no back end ran

    // A copy of the front end outside its bundle has no back end to start.
    QTemporaryDir elsewhere;
    const QString lonely = elsewhere.filePath("Ombrix.app/Contents/MacOS/Ombrix");
    QDir().mkpath(QFileInfo(lonely).absolutePath());
    QVERIFY(QFile::copy(OMBRIX_FRONTEND, lonely));
    FrontEnd front({}, lonely);
    QVERIFY(front.process.waitForFinished(10000));
    QCOMPARE(front.process.exitCode(), 1);
    QVERIFY(front.output().contains("Ombrix: Cannot start Ombrix/RT: no executable at"));
}

void TestFrontendProcess::back_end_that_ends_early_is_reported() {
    Machine machine;
    // A bundle whose back end ends at once with status 3.
    QTemporaryDir elsewhere;
    const QString front = elsewhere.filePath("Ombrix.app/Contents/MacOS/Ombrix");
    const QString back =
        elsewhere.filePath("Ombrix.app/Contents/Resources/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
    QDir().mkpath(QFileInfo(front).absolutePath());
    QVERIFY(QFile::copy(OMBRIX_FRONTEND, front));
    write_script(back, "exit 3\n");
    FrontEnd frontend({}, front);
    QVERIFY(frontend.process.waitForFinished(10000));
    QCOMPARE(frontend.process.exitCode(), 1);
    QVERIFY(
        frontend.output().contains("Ombrix: Ombrix/RT ended before it listened (exit status 3)"));
    QVERIFY(!QFileInfo::exists(machine.pid_file()));
}

void TestFrontendProcess::slow_back_end_is_waited_for_while_it_lives() {
    // A first run over a large folder takes minutes before the back end
    // listens: the front end waits as long as it lives, and says so.
    Machine machine;
    QTemporaryDir elsewhere;
    const QString front = elsewhere.filePath("Ombrix.app/Contents/MacOS/Ombrix");
    const QString back =
        elsewhere.filePath("Ombrix.app/Contents/Resources/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
    QDir().mkpath(QFileInfo(front).absolutePath());
    QVERIFY(QFile::copy(OMBRIX_FRONTEND, front));
    write_script(back, "sleep 3\nexec '" + QByteArray(OMBRIXSRV) + "' \"$@\"\n");
    FrontEnd frontend({}, front);
    QVERIFY(frontend.connected(machine.port()));
    QVERIFY(frontend.output().contains("Ombrix: Ombrix/RT is still setting up (2 s)"));
    QCOMPARE(frontend.process.state(), QProcess::Running);
}

// "Ombrix --show" (a desktop's shortcut, its entry's action) reaches a
// front end as soon as the pid file names it, while its back end is still
// starting: the front end lives on and opens the menu once it is ready.
void TestFrontendProcess::show_while_starting_opens_the_menu_once_ready() {
    Machine machine;
    QTemporaryDir elsewhere;
    const QString front = elsewhere.filePath("Ombrix.app/Contents/MacOS/Ombrix");
    const QString back =
        elsewhere.filePath("Ombrix.app/Contents/Resources/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
    QDir().mkpath(QFileInfo(front).absolutePath());
    QVERIFY(QFile::copy(OMBRIX_FRONTEND, front));
    write_script(back, "sleep 2\nexec '" + QByteArray(OMBRIXSRV) + "' \"$@\"\n");
    FrontEnd frontend({}, front);
    QTRY_VERIFY_WITH_TIMEOUT(
        read_file(machine.pid_file()) == QByteArray::number(frontend.process.processId()), 10000);
    FrontEnd asking({"--show"}, front);
    QVERIFY(asking.process.waitForFinished(10000));
    QCOMPARE(asking.process.exitCode(), 0);
    QVERIFY(alive(frontend.process.processId()));
    QVERIFY(frontend.connected(machine.port()));
    const QByteArray opening = "Ombrix: opening the menu";
    QTRY_VERIFY_WITH_TIMEOUT(frontend.output().count(opening) == 1, 10000);
    QCOMPARE(frontend.process.state(), QProcess::Running);

    const qint64 backend = listener_pid(machine.port());
    ::kill(static_cast<pid_t>(frontend.process.processId()), SIGTERM);
    QVERIFY(frontend.process.waitForFinished(5000));
    kill_back_end(backend);
}

// A disk with no room at start: the back end cannot write a single byte of
// a file (its limit is this process's, inherited), yet it listens, and the
// front end connects with the token it handed over and builds its menus.
void TestFrontendProcess::full_disk_at_start_still_serves() {
    Machine machine;
    OmbrixApp app;
    {
        FileSizeLimit full(0);
        QVERIFY(!app.startBackEnd(OMBRIXSRV, {}).has_value());
    }
    OmbrixViewModel* vm = app.viewModel();
    QVERIFY(vm->isReady());
    QVERIFY(vm->allAppsMenuData().size() > 20);
    QVERIFY(!QFileInfo::exists(machine.home("Library/Application Support/Ombrix4Mac/ipc.token")));
    QVERIFY(!QFileInfo::exists(machine.home("Library/Application Support/Ombrix4Mac/menu.dat")));
    QTimer::singleShot(0, &app, &OmbrixApp::quit);
    QCoreApplication::exec();
    int status = -1;
    QCOMPARE(::waitpid(app.backendPid(), &status, 0), app.backendPid());
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

QTEST_GUILESS_MAIN(TestFrontendProcess)
#include "tst_frontend_process.moc"
