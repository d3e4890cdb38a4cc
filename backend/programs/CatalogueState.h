#pragma once

#include "programs/Catalogue.h"

// The record in memory, shared by the file part and the operations of the
// catalogue within this library.
namespace Programs::internal {

// The record itself, to read or change; a change is followed by mark_changed().
AppData& record();
// The record may now differ from the file: the next save writes it, and a
// reload does not read the file over it.
void mark_changed();

} // namespace Programs::internal
