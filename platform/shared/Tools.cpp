#include "platform/Tools.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Platform {

namespace {

// Both ends close on exec; the child gets only the copies it is given.
bool make_pipe(int fds[2]) {
#ifdef __APPLE__
    if (::pipe(fds) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    }
    return true;
#else
    return ::pipe2(fds, O_CLOEXEC) == 0;
#endif
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads what the pipe holds now, without waiting; closes it at its end.
void drain(int& fd, QByteArray& into) {
    char buffer[16384];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close_fd(fd);
            }
            return;
        }
    }
}

// Collects the tool's output until it ends; its status then (-1 when a
// signal ended it), or -2 when the deadline passed first. The tool's end, not
// its pipes' end, counts: something it started may keep them open (an app
// that "open" launched).
int collect(pid_t pid, int exit_fd, int& out_fd, int& err_fd, ToolResult& result,
            const QDeadlineTimer& deadline) {
    for (;;) {
        drain(out_fd, result.out);
        drain(err_fd, result.err);
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            drain(out_fd, result.out);
            drain(err_fd, result.err);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1; // reaped elsewhere: nothing more to learn
        }
        if (deadline.hasExpired()) {
            return -2;
        }
        // Woken by output, by the pipes' end or by the tool's end (where the
        // system tells it); otherwise a short wait, to see the tool end while
        // something else holds its pipes.
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {exit_fd, POLLIN, 0}};
        const qint64 remaining = deadline.remainingTime();
        const int longest = exit_fd >= 0 ? 1000 : (out_fd >= 0 || err_fd >= 0) ? 10 : 1;
        ::poll(fds, 3, int(remaining < 0 ? longest : qMin<qint64>(remaining, longest)));
    }
}

} // namespace

// posix_spawn, not fork: the child runs no code of this program before the
// tool starts, so a lock another thread holds at that moment (an allocator,
// a logger) cannot stop it, and a large process is not copied for it.
ToolResult run_tool(const QString& name, const QStringList& arguments, int timeout_ms) {
    ToolResult result;
    const QByteArray path = QFile::encodeName(tool_path(name));
    std::vector<QByteArray> items{path};
    for (const QString& argument : arguments) {
        items.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& item : items) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!make_pipe(out) || !make_pipe(err)) {
        result.err = QByteArray("cannot make a pipe: ") + std::strerror(errno);
        close_fd(out[0]);
        close_fd(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The tool starts with every signal at its default and none blocked,
    // whatever this program does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(out[1]);
    close_fd(err[1]);
    if (spawned != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        result.err = QByteArray(std::strerror(spawned));
        return result;
    }
    result.started = true;

    for (int fd : {out[0], err[0]}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    const QDeadlineTimer deadline(timeout_ms);
#ifdef SYS_pidfd_open
    int exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); // readable once it ends
#else
    int exit_fd = -1;
#endif
    const int status = collect(pid, exit_fd, out[0], err[0], result, deadline);
    close_fd(exit_fd);
    close_fd(out[0]);
    close_fd(err[0]);
    if (status == -2) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        result.err = QByteArrayLiteral("timed out");
        result.exit_code = -1;
        return result;
    }
    result.exit_code = status;
    return result;
}

} // namespace Platform
