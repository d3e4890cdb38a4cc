#include "platform/Threads.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Platform {

void lower_thread_priority() {
#ifdef __linux__
    // A niceness of 10: about a tenth of a normal thread's share of a busy
    // processor. The thread's own id names it alone, not the process.
    constexpr int niceness = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
#endif
}

} // namespace Platform
