/*
 * Copies modification and status-change times from a stat result, nanoseconds included.
 */
#include "platform/FileTimes.h"

namespace Platform {

FileTimes file_times(const struct stat& info) {
    return FileTimes{info.st_mtim, info.st_ctim};
}

} // namespace Platform
