#pragma once

// How a thread of the programs shares the processor.
namespace Platform {

// Puts the calling thread behind the others of the programs when the
// processor is busy: it gets about a tenth of a normal thread's share, and is
// never starved. On macOS its QoS class becomes "utility"; on Linux its
// niceness becomes 10 (Linux keeps one per thread); elsewhere nothing
// changes.
void lower_thread_priority();

} // namespace Platform
