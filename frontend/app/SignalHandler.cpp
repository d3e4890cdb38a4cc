#include "app/SignalHandler.h"

#include "app/PidFile.h"
#include "model/Trace.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace SignalHandler {

namespace {

const char* pid_file = nullptr;
bool trace_on = false;

void handle(int signal_number) {
    if (trace_on) {
        char line[64] = "Ombrix: Received signal: ";
        size_t length = std::strlen(line);
        char digits[12];
        int count = 0;
        int value = signal_number;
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

} // namespace

void install() {
    pid_file = PidFile::pidFilePathForSignals();
    trace_on = Trace::enabled();
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGTRAP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

} // namespace SignalHandler
