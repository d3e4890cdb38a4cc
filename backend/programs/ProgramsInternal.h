#pragma once

// Pieces of the Programs module shared between its source files.
namespace Programs::internal {

// Stops the icon worker and drops the set-up window and the signal set.
void reset_scan_state();

} // namespace Programs::internal
