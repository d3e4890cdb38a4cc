#pragma once

#include <QObject>
#include <functional>

// SIGINT, SIGTERM and SIGTRAP remove the pid file and end the front end with
// status 1; from then on SIGUSR1 is kept for onShowRequested. The handlers
// do only async-signal-safe work.
namespace SignalHandler {

void install();
// SIGUSR1 (sent by "Ombrix --show") asks the running front end to open its
// menu: show runs on the main thread each time (the handler only writes a
// byte to a pipe), also for a request that came before it was called.
void onShowRequested(QObject* context, std::function<void()> show);

} // namespace SignalHandler
