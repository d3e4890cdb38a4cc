#pragma once

#include <QString>
#include <functional>

// What the program could not save. A writer whose file cannot be written
// keeps its state in memory and reports here: each failure is logged, and the
// user hears of a file once (again only after that file has been saved since).
// Callable from any thread; the handler runs on the thread that reports.
namespace SaveFailures {

using Handler = std::function<void(const QString& path, const QString& reason)>;

// Sets who tells the user; failures reported before are handed over at once.
void set_handler(Handler handler);
void report(const QString& path, const QString& reason);
// The file has been written: a later failure is news again.
void saved(const QString& path);

// Forgets the handler and what was reported (tests start afresh).
void reset();

} // namespace SaveFailures
