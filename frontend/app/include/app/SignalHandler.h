#pragma once

// SIGINT, SIGTERM and SIGTRAP remove the pid file and end the front end with
// status 1. The handler does only async-signal-safe work.
namespace SignalHandler {

void install();

} // namespace SignalHandler
