#pragma once

#include <QString>
#include <exception>

// The back end's log: one line per call on standard output, written only when
// the debug switch is on. Callable from any thread; lines never interleave.
namespace Application {

void log(const QString& message);
void log(const char* message);
void log(const std::exception& error);

bool is_log_enabled();
// Tests turn the switch to check both sides of it; the program never does.
void set_log_enabled(bool enabled);

} // namespace Application
