#pragma once

#include <ctime>
#include <sys/stat.h>

// The times of a file's stat() record, which each system names in its own
// way.
namespace Platform {

struct FileTimes {
    timespec modified{}; // the last change of the content
    timespec changed{};  // the last change of the content or of the record (the inode)
};

FileTimes file_times(const struct stat& info);

} // namespace Platform
