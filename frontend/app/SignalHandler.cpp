#include "app/SignalHandler.h"

#include "app/PidFile.h"
#include "model/Trace.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SignalHandler {

namespace {

const char* pid_file = nullptr;
bool trace_on = false;

// _exit skips OmbrixApp::applicationWillTerminate, so the pid file has to be unlinked here.
void handle(int signal_number) {
    if (trace_on) {
        char line[64] = "Ombrix: Received signal: ";
        size_t length = std::strlen(line);
        char digits[12];
        int count = 0;
        int value = signal_number;
        // Digits come out last first and are copied back in reverse: 15 is stored as '5', '1' and
        // written as "15".
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 11);
        while (count > 0) {
            line[length++] = digits[--count];
        }
        line[length++] = '\n';
        (void)!::write(STDOUT_FILENO, line, length);
    }
    if (pid_file && pid_file[0] != '\0') {
        ::unlink(pid_file);
    }
    ::_exit(1);
}

int show_pipe[2] = {-1, -1};

void handle_show(int) {
    const char byte = 's';
    (void)!::write(show_pipe[1], &byte, 1);
}

// Requests to open the menu wait in the pipe until the menu is there to
// open: "Ombrix --show" may come as soon as the pid file names this process,
// while the back end is still starting, and must not end it.
bool catch_show_requests() {
    if (show_pipe[0] < 0 && ::pipe2(show_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = handle_show;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    return true;
}

} // namespace

void onShowRequested(QObject* context, std::function<void()> show) {
    if (!catch_show_requests()) {
        return;
    }
    auto* notifier = new QSocketNotifier(show_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [show = std::move(show)] {
        char bytes[64];
        while (::read(show_pipe[0], bytes, sizeof bytes) > 0) {
        }
        show();
    });
}

void install() {
    pid_file = PidFile::pidFilePathForSignals();
    trace_on = Trace::enabled();
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGTRAP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
    catch_show_requests();
}

} // namespace SignalHandler
