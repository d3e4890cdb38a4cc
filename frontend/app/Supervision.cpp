/*
 * Launches the back end as a child process and watches it until it owns its port. The launch
 * returns a process id, which the wait uses twice: to notice that the child has ended, and to tell
 * its listener from another program's. The wait blocks the calling thread, running lsof through
 * the shell in each round and reading the process ids from its listing. The token travels
 * separately, in a pipe filled before the child exists.
 */
#include "app/Supervision.h"

#include "model/Trace.h"
#include "wire/Socket.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Supervision {

CommandResult execute(const QString& command) {
    CommandResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForStarted()) {
        // exit_status keeps its 0 here and for invalidData, so a caller must look at error before
        // it trusts the status.
        result.error = CommandError::cannotStart;
        return result;
    }
    // There is no time limit: a command that hangs holds up the caller, and with it the wait for
    // the back end.
    process.waitForFinished(-1);
    const QByteArray bytes = process.readAllStandardOutput();
    QStringDecoder decoder(QStringDecoder::Utf8);
    result.output = decoder.decode(bytes);
    if (decoder.hasError()) {
        result.error = CommandError::invalidData;
        return result;
    }
    // A shell ended by a signal has no exit code; it gets -1 and so counts as commandFailed.
    result.exit_status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (result.exit_status != 0) {
        result.error = CommandError::commandFailed;
    }
    return result;
}

pid_t launchOmbrixRT(const QString& executable, const QStringList& arguments, QByteArray* token) {
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.isFile() || !info.isExecutable()) {
        Trace::line(QStringLiteral("Ombrix: Cannot start Ombrix/RT: no executable at '%1'")
                        .arg(executable));
        return -1;
    }
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(executable));
    for (const QString& argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    // The token waits in a pipe (far below its capacity) that only the
    // child inherits, as TOKEN_FD; this end is closed once it has started.
    int pipe_ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (token && !token->isEmpty()) {
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0 ||
            ::write(pipe_ends[1], token->constData(), size_t(token->size())) != token->size()) {
            Trace::line(QStringLiteral("Ombrix: Cannot hand Ombrix/RT its token: %1")
                            .arg(Wire::error_text(errno)));
            // The launch goes on without the option. The emptied token makes
            // OmbrixApp::backEndToken read the back end's token file instead.
            token->clear();
        } else {
            if (pipe_ends[0] == TOKEN_FD) {
                // A dup2 onto itself would keep close-on-exec: moved first.
                const int moved = ::fcntl(pipe_ends[0], F_DUPFD_CLOEXEC, TOKEN_FD + 1);
                ::close(pipe_ends[0]);
                pipe_ends[0] = moved;
            }
            ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], TOKEN_FD);
            // Both pipe ends are close-on-exec, so the child keeps only the copy made as TOKEN_FD,
            // whose number this option tells it.
            storage.push_back(QByteArrayLiteral("--ipc-token-fd=") + QByteArray::number(TOKEN_FD));
        }
        if (pipe_ends[1] >= 0) {
            ::close(pipe_ends[1]); // the back end reads to the end
        }
    }
    std::vector<char*> argv;
    // The pointers lead into storage, so they are taken once it is complete, and it must outlive
    // the spawn.
    for (QByteArray& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as a path as it stands; PATH is not searched. The error is the return value,
    // not errno.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[0] >= 0) {
        ::close(pipe_ends[0]);
    }
    if (error != 0) {
        Trace::line(QStringLiteral("Ombrix: Cannot start Ombrix/RT '%1': %2")
                        .arg(executable, Wire::error_text(error)));
        return -1;
    }
    return pid;
}

QList<qint64> listening_pids(const QString& lsof_output) {
    QList<qint64> pids;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& line : lsof_output.split(QLatin1Char('\n'))) {
        // This drops the heading and connections in other states, such as those ending in
        // "(ESTABLISHED)".
        if (!line.trimmed().endsWith(QLatin1String("(LISTEN)"))) {
            continue;
        }
        const QStringList fields = line.split(spaces, Qt::SkipEmptyParts);
        bool ok = false;
        // The second column is the process id: "Ombrix 812 ..." gives 812. A line without a number
        // there is passed over.
        const qint64 pid = fields.value(1).toLongLong(&ok);
        if (ok) {
            pids.append(pid);
        }
    }
    return pids;
}

WaitOutcome waitForRTStartup(const OmbrixRT& srv, pid_t backend_pid) {
    const QString probe = QStringLiteral("lsof -i @%1:%2").arg(srv.address).arg(srv.port);
    QElapsedTimer timer;
    timer.start();
    qint64 next_progress = 2000;
    for (;;) {
        int status = 0;
        // The child is checked before the port, so an early end is reported as such and not as a
        // foreign listener. WNOHANG keeps this from blocking, and a child that has ended is reaped
        // here.
        if (::waitpid(backend_pid, &status, WNOHANG) == backend_pid) {
            // A signal is reported the way a shell does it: exit status 3 stays 3, while signal 9
            // becomes 137.
            return {WaitResult::BackEndExited,
                    WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
        }
        const CommandResult result = execute(probe);
        // A shell that cannot find or run lsof (126, 127) is a probe that
        // cannot be carried out, not an empty listing.
        const bool cannot_probe = (result.error && *result.error != CommandError::commandFailed) ||
                                  result.exit_status == 126 || result.exit_status == 127;
        if (cannot_probe) {
            return {WaitResult::ProbeFailed};
        }
        // lsof also ends with a non-zero status when it finds nothing, so commandFailed just means
        // another round.
        if (!result.error) {
            const QList<qint64> pids = listening_pids(result.output);
            // The back end's own id is looked for first: if it is among several listeners,
            // start-up has succeeded.
            if (pids.contains(backend_pid)) {
                Trace::trace("Ombrix/RT is running");
                return {WaitResult::Listening};
            }
            if (!pids.isEmpty()) {
                return {WaitResult::ForeignListener};
            }
        }
        if (timer.elapsed() >= next_progress) {
            Trace::line(QStringLiteral("Ombrix: Ombrix/RT is still setting up (%1 s)")
                            .arg(timer.elapsed() / 1000));
            next_progress *= 2;
        }
        QThread::msleep(100);
    }
}

} // namespace Supervision
