#pragma once
// Which part of "changelog.txt" the user has already seen: the file's MD5 digest and its number
// of line feeds are remembered in the settings; a new digest means the file changed, and the old
// part starts at the line feed that was the last of the old count, counted from the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ChangelogState {
// The stored "dravik.changelog.line_count": a decimal number used only when the text after it is
// empty or begins with '.'; otherwise (missing, empty, foreign) 0.
int32_t parseLineCount(const std::string& text);

// Byte position where the seen part starts: the (seenLineCount + 1)-th line feed from the end;
// 0 (nothing seen) when the file has fewer.
size_t seenPartStart(std::string_view bytes, int32_t seenLineCount);
int32_t countLineFeeds(std::string_view bytes);

struct Result {
    bool changed = false;
    size_t seenStart = 0;  // 0: nothing marked
};
// Compares the file's digest with seenDigest; on a change updates seenDigest and seenLineCount.
Result evaluate(std::string_view bytes, std::string& seenDigest, int32_t& seenLineCount);
}  // namespace ChangelogState
