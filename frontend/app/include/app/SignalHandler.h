#pragma once

#include <QObject>
#include <functional>

// SIGINT, SIGTERM and SIGTRAP remove the pid file and end the front end with
// status 1. The handler does only async-signal-safe work.
namespace SignalHandler {

void install();
// SIGUSR1 (sent by "Ombrix --show") asks the running front end to open its
// menu: show runs on the main thread each time (the handler only writes a
// byte to a pipe).
void onShowRequested(QObject* context, std::function<void()> show);

} // namespace SignalHandler
