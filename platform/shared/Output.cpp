/*
 * Gives SIGPIPE a handler that does nothing, replacing the default action, which would end the
 * process.
 */
#include "platform/Output.h"

#include <csignal>

namespace Platform {

namespace {

void ignore_broken_pipe(int) {}

} // namespace

void survive_closed_output() {
    struct sigaction action {};
    action.sa_handler = ignore_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace Platform
