// libs: dravik_search
// Regular expressions of the text search, run two ways on the same text: through the engine that
// is used (PCRE2's JIT where it reads the expression as Boost does, Boost behind its fixed-start
// filter otherwise) and through Boost alone on every text. Any difference in the matches aborts.
// Input: a mode byte (bit 0 match case, bit 1 in selection), the expression up to the first
// NUL, then the text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dravik/search/SearchRegex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t restSize = size - 1;
    const void* nul = std::memchr(rest, 0, restSize);
    if (!nul) return 0;
    const size_t patternSize = size_t(static_cast<const char*>(nul) - rest);
    if (patternSize == 0 || patternSize > 64) return 0;
    SearchParameters p;
    p.mode = RegularExpression;
    p.operation = FindInFiles;
    p.matchCase = flags & 1;
    p.findText.assign(rest, patternSize);
    const std::string text(rest + patternSize + 1, restSize - patternSize - 1);
    size_t offset = 0, count = text.size();
    if (flags & 2) {
        offset = text.size() / 3;
        count = text.size() - offset - text.size() / 4;
    }
    SearchRegex used(p), present(p, false, false);
    if (used.valid() != present.valid()) std::abort();
    std::vector<RegexHit> a, b;
    const auto outcomeA = used.hits(text, offset, count, a);
    const auto outcomeB = present.hits(text, offset, count, b);
    // A bound reached by one engine and not the other is no difference in meaning.
    if (outcomeA != SearchRegex::Outcome::Done || outcomeB != SearchRegex::Outcome::Done) return 0;
    if (a.size() != b.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].length != b[i].length) std::abort();
    return 0;
}
