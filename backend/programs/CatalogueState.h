#pragma once

#include "programs/Catalogue.h"

#include <functional>

// The record in memory, shared by the file part and the operations of the
// catalogue within this library.
namespace Programs::internal {

// The record itself, to read or change; a change is followed by mark_changed().
AppData& record();
// The record may now differ from the file: the next save writes it, and a
// reload does not read the file over it.
void mark_changed();
// An entry's launch options changed: the journal carries the entry until
// "menu.dat" holds it.
void mark_entry_changed(const QString& appkey);
// Counts the times the record was replaced whole (read from its file, made
// anew, emptied): what a scan brought it up to holds while this stays.
quint64 record_epoch();
// Runs the call once "menu.dat" holds the record as it is now: at once when
// it does, else after the write under way (or, when it fails, a later one).
void when_saved(std::function<void()> call);
// Writes the scan's index now when its write is pending (finish_saves()).
void finish_index_write();
// Forgets the application folders' time seen by this process and the
// index of the last scan (reset()).
void reset_scan();

} // namespace Programs::internal
