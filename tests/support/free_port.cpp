// For the scripts: prints a loopback port kept for a program they start, and
// keeps it until nobody reads this program's standard output any more (the
// script that started it has ended or closed its end):
//
//   exec {held}< <(free_port)
//   read -r port <&"$held"
#include "HeldPort.h"

#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main() {
    const TestSupport::HeldPort held;
    if (!held.isValid()) {
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(held.port()));
    std::fflush(stdout);
    // A pipe's writing end reports an error once its reader has gone.
    pollfd out{STDOUT_FILENO, 0, 0};
    while (::poll(&out, 1, -1) >= 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
    }
    return 0;
}
