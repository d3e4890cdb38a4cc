#pragma once

#include <QString>
#include <functional>

// What the program could not save. A writer whose file cannot be written
// keeps its state in memory and reports here: each failure is logged, and
// the user hears of it once while anything stays unsaved (once every file
// has been saved again, a later failure is news again). A writer that can
// try again (the disk may have room later) leaves a retry, which the
// controller runs every so often until the file is saved.
// Callable from any thread; the handler runs on the thread that reports.
namespace SaveFailures {

using Handler = std::function<void(const QString& path, const QString& reason)>;
using Retry = std::function<void()>;

// Sets who tells the user; a failure reported before is handed over at once.
void set_handler(Handler handler);
// The file could not be written. retry writes it again (it reports again or
// calls saved()); none for a file that must be left as it is.
void report(const QString& path, const QString& reason, Retry retry = {});
// The file has been written.
void saved(const QString& path);

// Called (on the reporting thread) at every failure that leaves a retry:
// whoever runs the retries starts doing so.
void set_retry_wanted(std::function<void()> wanted);
// True while a file that can be tried again is unsaved.
bool has_retries();
// True when the file is unsaved and will be tried again.
bool is_retried(const QString& path);
// Tries every unsaved file once more (on the GUI thread, where the writers
// keep their state).
void retry_unsaved();

// Forgets the handler and what was reported (tests start afresh).
void reset();

} // namespace SaveFailures
