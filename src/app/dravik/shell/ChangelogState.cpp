/*
 * Detects a changed changelog by its digest and finds where the already seen text begins. The
 * caller owns the remembered digest and count, which evaluate updates together and only on a
 * change.
 */
#include "app/dravik/shell/ChangelogState.h"

#include "base/HashUtil.h"
#include "base/StringUtil.h"

namespace ChangelogState {
int32_t parseLineCount(const std::string& text) {
    if (text.empty()) return 0;
    uint32_t value = 0;
    const char* end = StringUtil::parseUnsigned(text.c_str(), value);
    // "12.5" gives 12, while "12x" gives 0.
    if (*end != '\0' && *end != '.') return 0;
    return static_cast<int32_t>(value);
}

size_t seenPartStart(std::string_view bytes, int32_t seenLineCount) {
    // A negative count (a hand-edited file) counts as none seen before.
    int64_t wanted = static_cast<int64_t>(seenLineCount < 0 ? 0 : seenLineCount) + 1;
    // With "new\na\nb\n" and 2 lines seen, wanted starts at 3 and reaches 0 at the line feed at
    // index 3.
    for (size_t i = bytes.size(); i-- > 0;) {
        if (bytes[i] == '\n' && --wanted == 0) return i;
    }
    return 0;
}

int32_t countLineFeeds(std::string_view bytes) {
    int32_t count = 0;
    for (char c : bytes) count += c == '\n';
    return count;
}

Result evaluate(std::string_view bytes, std::string& seenDigest, int32_t& seenLineCount) {
    uint8_t digest[16];
    char hex[33] = {};
    HashUtil::computeMD5(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
    HashUtil::digestToHex(digest, hex);
    Result result;
    if (seenDigest == std::string_view(hex, 32)) return result;
    result.changed = true;
    seenDigest.assign(hex, 32);
    // Must run before the next line, which overwrites the old count it needs.
    result.seenStart = seenPartStart(bytes, seenLineCount);
    seenLineCount = countLineFeeds(bytes);
    return result;
}

}  // namespace ChangelogState
