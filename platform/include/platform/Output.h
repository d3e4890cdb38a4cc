#pragma once

// What the programs' own output may do to them.
namespace Platform {

// A write to standard output or error whose reader has gone (the pipe of a
// front end that ended, a terminal's pager that quit) fails with EPIPE
// instead of ending the program: a log line never ends it. The signal is
// caught rather than ignored, so the programs it starts get it at its
// default again.
void survive_closed_output();

} // namespace Platform
