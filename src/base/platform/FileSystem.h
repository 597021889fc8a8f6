#pragma once
// The file system under the program's path conventions: paths come cleaned ('/' separators, a
// network path's two leading backslashes), file names are matched without regard to case when
// the exact name is missing (projects written on Windows rely on it), and times go out as
// Windows file times where other programs read them.

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// The path the system is asked about: a network prefix "\\" becomes "//"; when nothing exists
// under the exact name, each missing component is matched against its folder's entries without
// regard to ASCII case (the exact name wins, then the first in sorted order). Components that
// match nothing are kept as given, so a path to be created resolves its existing parents.
// caseChanged (optional) tells whether a component was taken with another letter case.
std::string nativePath(std::string_view path, bool* caseChanged = nullptr);

// Unix time (seconds, nanoseconds) as a Windows file time: 100 ns ticks since 1601-01-01 UTC.
uint64_t toWindowsFileTime(int64_t seconds, int64_t nanoseconds);

// Order of listings: by name without regard to ASCII case, then by bytes.
bool nameLess(std::string_view a, std::string_view b);

}  // namespace Platform
