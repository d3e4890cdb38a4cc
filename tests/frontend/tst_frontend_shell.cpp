// The front end's shell without a back end: command line, pid file, the
// probe's listing, running shell commands.

#include "TestSupport.h"
#include "app/OmbrixCommandLine.h"
#include "app/PidFile.h"
#include "app/Supervision.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <unistd.h>

using namespace TestSupport;

// Calls the front end's helpers directly and compares what they return. Qt Test runs the slots in
// the order declared, and a slot ending in _data fills the table for which the slot of the same
// name is run once per row. Tests of the pid file make a TempHome first and ask for the path
// afterwards, because the path is expected to lie under that home.
class TestFrontendShell : public QObject {
    Q_OBJECT
private slots:
    void command_line_data();
    void command_line();
    void help_and_version_texts();
    void probe_listing_data();
    void probe_listing();
    void execute_results();
    void pid_file_create_and_remove();
    void stale_pid_file_data();
    void stale_pid_file();
};

// The expected action is stored as an int, and command_line() casts the parsed one the same way
// before comparing.
void TestFrontendShell::command_line_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("passed");
    using A = OmbrixCommandLine::Action;
    QTest::newRow("nothing") << QStringList() << int(A::Run) << QStringList();
    // The recognised options come out as --clear-recent, --refresh, --welcome, whatever order they
    // were typed in.
    QTest::newRow("fixed order, not typed order")
        << QStringList({"--refresh", "--clear-recent"}) << int(A::Run)
        << QStringList({"--clear-recent", "--refresh"});
    QTest::newRow("all three") << QStringList({"--welcome", "--refresh", "--clear-recent"})
                               << int(A::Run)
                               << QStringList({"--clear-recent", "--refresh", "--welcome"});
    QTest::newRow("short help") << QStringList({"-h"}) << int(A::Help) << QStringList();
    // Help wins even when --version was typed first, and nothing is passed on.
    QTest::newRow("help before version")
        << QStringList({"--version", "--help"}) << int(A::Help) << QStringList();
    QTest::newRow("version") << QStringList({"--version"}) << int(A::Version) << QStringList();
    // An unknown option and a bare word are both dropped, and neither changes the action from Run.
    QTest::newRow("unknown ignored") << QStringList({"--bogus", "stray", "--welcome"})
                                     << int(A::Run) << QStringList({"--welcome"});
}

void TestFrontendShell::command_line() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QStringList, passed);
    const auto result = OmbrixCommandLine::parse(args);
    QCOMPARE(int(result.action), action);
    QCOMPARE(result.backend_arguments, passed);
}

void TestFrontendShell::help_and_version_texts() {
    const QString help = OmbrixCommandLine::help("Ombrix");
    QVERIFY(help.startsWith("Ombrix for Mac: the customizable app launcher for "
                            "macOS\n\n\x1b[1musage:\x1b[0m Ombrix [options]"));
    QVERIFY(help.contains("\x1b[1moptions:\x1b[0m\n  --clear-recent"));
    const QStringList order{"--clear-recent", "--refresh", "--welcome", "-h, --help", "--version"};
    // Starting at -1 lets one comparison catch two faults: an option that is absent gives
    // indexOf() -1, and one out of order gives a smaller position, so neither is greater than
    // last.
    qsizetype last = -1;
    for (const QString& option : order) {
        const qsizetype at = help.indexOf("  " + option);
        QVERIFY2(at > last, qPrintable(option));
        last = at;
    }
    QVERIFY(help.contains("show this help message and exit"));
    // An empty version still leaves the space after the word "version".
    QCOMPARE(OmbrixCommandLine::version_line(""), QString("Ombrix for Mac version "));
}

void TestFrontendShell::probe_listing_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<qint64>>("pids");
    const QString header = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
    QTest::newRow("listening")
        << header + "ombrixsrv 4242 ann    5u  IPv4  98765      0t0  TCP localhost:50818 (LISTEN)\n"
        << QList<qint64>({4242});
    // A client's row names the port too, so only a row marked (LISTEN) may yield a pid.
    QTest::newRow("connected only")
        << header + "Ombrix    4243 ann    4u  IPv4  98766      0t0  TCP "
                    "localhost:40000->localhost:50818 (ESTABLISHED)\n"
        << QList<qint64>();
    // The client's row comes first here, so taking the first pid listed would give 4243 instead of
    // 4242.
    QTest::newRow("both, with a connection first")
        << header + "Ombrix    4243 ann    4u  IPv4 1 0t0 TCP localhost:40000->localhost:50818 "
                    "(ESTABLISHED)\n"
                    "ombrixsrv 4242 ann    5u  IPv4 2 0t0 TCP localhost:50818 (LISTEN)\n"
        << QList<qint64>({4242});
    QTest::newRow("empty") << QString() << QList<qint64>();
}

void TestFrontendShell::probe_listing() {
    QFETCH(QString, listing);
    QFETCH(QList<qint64>, pids);
    QCOMPARE(Supervision::listening_pids(listing), pids);
}

void TestFrontendShell::execute_results() {
    auto ok = Supervision::execute("printf 'hello\\n'");
    QVERIFY(!ok.error);
    QCOMPARE(ok.output, QString("hello\n"));
    // Output written before the failure is kept, next to the error and the exit status.
    auto failed = Supervision::execute("printf 'partial'; exit 3");
    QCOMPARE(failed.error, std::optional(Supervision::CommandError::commandFailed));
    QCOMPARE(failed.output, QString("partial"));
    QCOMPARE(failed.exit_status, 3);
    // The octal escapes give the bytes 0xFF and 0xFE, which never occur in UTF-8. The command
    // itself succeeds, so the error comes from decoding.
    auto binary = Supervision::execute("printf '\\377\\376'");
    QCOMPARE(binary.error, std::optional(Supervision::CommandError::invalidData));
    // 127 is the shell's own status for a command it can't find.
    auto missing = Supervision::execute("no-such-command-for-ombrix 2>/dev/null");
    QCOMPARE(missing.exit_status, 127);
}

void TestFrontendShell::pid_file_create_and_remove() {
    TempHome home;
    PidFile::create();
    QCOMPARE(PidFile::getPidFilePath(), home.file("Library/Caches/Ombrix4Mac/ombrix.pid"));
    // The file holds the bare decimal pid, with no newline after it.
    QCOMPARE(read_file(PidFile::getPidFilePath()), QByteArray::number(qint64(::getpid())));
    QCOMPARE(QString(PidFile::pidFilePathForSignals()), PidFile::getPidFilePath());
    // Our own pid is no other running front end.
    QVERIFY(!PidFile::isHeldByRunningFrontEnd());
    PidFile::remove();
    QVERIFY(!QFileInfo::exists(PidFile::getPidFilePath()));
    PidFile::remove(); // absent: nothing happens
}

void TestFrontendShell::stale_pid_file_data() {
    QTest::addColumn<QString>("content");
    QProcess done;
    done.start("true");
    done.waitForFinished();
    QTest::newRow("process gone") << QString::number(done.processId());
    QTest::newRow("not a number") << QString("garbage");
    QTest::newRow("empty") << QString();
    // The parent process exists, so a pid that merely belongs to some process must not count as a
    // running front end.
    QTest::newRow("a live process that is not Ombrix") << QString::number(::getppid());
}

void TestFrontendShell::stale_pid_file() {
    QFETCH(QString, content);
    TempHome home;
    // Written directly instead of through create(), so the file holds exactly the row's text.
    write_file(PidFile::getPidFilePath(), content.toUtf8());
    QVERIFY(!PidFile::isHeldByRunningFrontEnd());
}

// The guiless main makes only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestFrontendShell)
#include "tst_frontend_shell.moc"
