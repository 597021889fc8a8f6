#pragma once
// Test helper: sets a file's access and modification times to the nanosecond, as a save within
// one second leaves them.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace TestSupport {

[[nodiscard]] inline bool setFileTime(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace TestSupport
