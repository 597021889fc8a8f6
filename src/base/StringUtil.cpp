/*
 * Splits, searches, compares, escapes and converts byte strings, and reads numbers from them. The
 * UTF-8 readers share two decoders: the lenient one serves the Latin-1 conversion and ends it at a
 * bad sequence, while the strict one consults wellFormedLength and uses up a single byte when that
 * fails, so loops built on it keep moving forward. UTF-16 output passes through one emitter that
 * hands units to a callable, so fixed buffers, new arrays and strings share the surrogate
 * arithmetic. No function keeps state between calls; results leave through the return value or the
 * caller's own storage.
 */
#include "base/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace StringUtil {

namespace {

// Bytes from 0x80 up never match, so trimming cannot cut into a multi-byte character.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decodes one sequence by its lead byte, taking the continuation bytes as they come. Returns the
// sequence length, or 0 when the lead byte cannot start a sequence or a needed byte is zero.
uint32_t decodeLoose(const unsigned char* p, uint32_t& codePoint) {
    unsigned char b = p[0];
    uint32_t len;
    if (b < 0x80) {
        codePoint = b;
        // The terminator reports length 0, which is what stops a caller's loop at the end of the
        // text.
        return b ? 1 : 0;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        codePoint = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        codePoint = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        codePoint = b & 0x07;
    } else {
        return 0;
    }
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Testing for zero before using a byte keeps the reads
    // inside a zero-terminated text even when the last sequence is cut off.
    for (uint32_t k = 1; k < len; ++k) {
        if (p[k] == 0) return 0;
        codePoint = (codePoint << 6) | (p[k] & 0x3F);
    }
    return len;
}

// Length of the well-formed sequence at p looking at no more than avail bytes, 0 when there is
// none (Unicode's table of well-formed byte sequences).
uint32_t wellFormedLength(const unsigned char* p, size_t avail) {
    if (avail == 0) return 0;
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    // The index is tested before the byte is read, so a sequence cut off by avail fails without
    // touching memory behind it.
    auto in = [&](size_t i, unsigned lo, unsigned hi) { return i < avail && p[i] >= lo && p[i] <= hi; };
    // C0 and C1 are absent because they could only encode values below 0x80, which have a one-byte
    // form.
    if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    // The second byte starts at A0 because E0 A0 80 is U+0800, the first value that needs three
    // bytes; anything lower would be an overlong form.
    if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    // ED A0 80 would be U+D800, so stopping at 9F keeps the surrogate range out.
    if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    // F0 90 80 80 is U+10000, the first value that needs four bytes.
    if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    // F4 8F BF BF is U+10FFFF, the last code point, hence the upper bound of 8F.
    if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Decodes one well-formed sequence, or yields U+FFFD for one byte of a malformed one.
uint32_t decodeStrict(const unsigned char* p, size_t avail, uint32_t& codePoint) {
    uint32_t len = wellFormedLength(p, avail);
    if (len == 0) {
        codePoint = 0xFFFD;
        // Callers must have at least one byte left: the result is 1 even for avail 0, and they add
        // it to their position unchecked.
        return 1;
    }
    // Indexed by sequence length; entry 0 is a filler, since length 0 has already returned.
    static const unsigned char leadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    codePoint = p[0] & leadMask[len];
    for (uint32_t k = 1; k < len; ++k) codePoint = (codePoint << 6) | (p[k] & 0x3F);
    return len;
}

// Calls put once for a code point below 0x10000 and twice above it, so a caller with a fixed
// buffer needs room for two units before each call.
template <class Out>
void appendUtf16(uint32_t c, Out&& put) {
    if (c >= 0xD800 && c <= 0xDFFF) return;
    if (c < 0x10000) {
        put(char16_t(c));
    } else {
        // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200.
        // Subtracting 0x10000 does not change those low bits, so the second unit can be taken from
        // c directly.
        put(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        put(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

// Next code point of UTF-16 text at units[i]; advances i.
uint32_t nextUtf16(const char16_t* units, size_t size, size_t& i) {
    // Requires i < size on entry.
    uint32_t u = units[i++];
    // The bound is tested again because i has already moved on; a high surrogate in last place is
    // returned as it stands.
    if (u >= 0xD800 && u <= 0xDBFF && i < size && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
        uint32_t low = units[i++];
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return u;
}

}  // namespace

std::string trim(std::string_view text) {
    // The end never moves below b, so a text of blanks alone gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

uint32_t split(std::string_view text, std::string_view separator, std::vector<std::string>& parts, bool trimParts,
               bool skipLeadingSeparator) {
    auto append = [&](std::string_view part) { parts.push_back(trimParts ? trim(part) : std::string(part)); };
    if (separator.empty() || text.find(separator) == std::string_view::npos) {
        append(text);
        return parts.front().empty() ? 0 : 1;
    }
    // The text "a;;b" gives "a", "" and "b", result 3. With the leading separator skipped, ";a;b"
    // gives ";a" and "b", result 2. Parts already in the vector stay and are not counted here.
    size_t start = 0;
    // Skipping the leading separator ignores an occurrence at position 0 only, so that a longer
    // separator right after the first character still splits.
    size_t searchFrom = skipLeadingSeparator ? 1 : 0;
    uint32_t count = 0;
    for (;;) {
        size_t found = text.find(separator, searchFrom);
        if (found == std::string_view::npos) break;
        append(text.substr(start, found - start));
        ++count;
        start = found + separator.size();
        // Matches do not overlap, since the search resumes behind the separator: "aaa" split at
        // "aa" gives "" and "a".
        searchFrom = start;
    }
    append(text.substr(start));
    return count + 1;
}

size_t splitCString(const char* text, const char* separator, std::vector<std::string>& parts) {
    if (!text || !separator || !*separator) return parts.size();
    size_t sepLen = std::strlen(separator);
    const char* start = text;
    const char* p = text;
    while (*p) {
        // strncmp stops at the terminator, so a separator longer than the remaining text causes no
        // read beyond it.
        if (std::strncmp(p, separator, sepLen) == 0) {
            parts.emplace_back(start, p);
            p += sepLen;
            start = p;
        } else {
            ++p;
        }
    }
    // After a trailing separator p equals start, so "a,b," gives two parts; an empty text ends
    // here in the same state.
    if (p != start) parts.emplace_back(start, p);
    return parts.size();
}

namespace {
// The searched text must not be empty: it would match at each position, and a non-empty
// replacement would make the text grow without end.
void replaceAll(std::string& text, std::string_view what, std::string_view with, bool continueBehindReplacement) {
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Either step passes a one-character replacement completely, so a character produced by
        // unescaping is not examined again in the same pass.
        pos += continueBehindReplacement ? with.size() : 1;
    }
}
}  // namespace

void escapeXml(std::string& text) {
    // The ampersand goes first, because the later replacements insert ampersands of their own;
    // done last, it would turn "&lt;" into "&amp;lt;".
    replaceAll(text, "&", "&amp;", true);
    replaceAll(text, "\n", "&#xA;", true);
    replaceAll(text, "\r", "&#xD;", true);
    replaceAll(text, "\"", "&quot;", true);
    replaceAll(text, "<", "&lt;", true);
    replaceAll(text, ">", "&gt;", true);
}

void unescapeXml(std::string& text) {
    replaceAll(text, "&#xA;", "\n", false);
    replaceAll(text, "&#xD;", "\r", false);
    replaceAll(text, "&quot;", "\"", false);
    replaceAll(text, "&apos;", "'", false);
    replaceAll(text, "&lt;", "<", false);
    replaceAll(text, "&gt;", ">", false);
    // The ampersand goes last, so that one it produces cannot join the following text into an
    // entity that an earlier pass would have replaced.
    replaceAll(text, "&amp;", "&", false);
}

std::string escapeForLog(std::string_view text, size_t maxBytes) {
    static const char hex[] = "0123456789ABCDEF";
    // The limit counts input bytes; escapes can make the result up to four times as long, before
    // the length note.
    const size_t end = std::min(text.size(), maxBytes);
    std::string out;
    out.reserve(end + 16);
    for (size_t i = 0; i < end;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A whole UTF-8 sequence within the kept part is copied; any other high byte is escaped.
            const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                                  : c >= 0xE0 && c <= 0xEF ? 3
                                  : c >= 0xF0 && c <= 0xF4 ? 4
                                                           : 0;
            // A character that straddles the limit is not copied: C3 A9 with maxBytes 1 gives
            // "\xC3... (2 bytes)".
            bool whole = length != 0 && i + length <= end;
            for (size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (whole) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\0': out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
        }
        ++i;
    }
    if (text.size() > end) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string unescapeControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = 0;
            switch (text[i + 1]) {
                case 't': c = '\t'; break;
                case 'n': c = '\n'; break;
                case 'v': c = '\v'; break;
                case 'f': c = '\f'; break;
                case 'r': c = '\r'; break;
                default: break;
            }
            // With any other letter the backslash is copied alone and the next character is
            // examined by itself, so two backslashes and an n give a backslash and a line feed. A
            // backslash at the very end is copied too.
            if (c) {
                out += c;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

const char* parseDouble(const char* begin, const char* end, double& out) {
    const char* p = begin;
    while (p < end && *p == ' ') ++p;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    auto isDigit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
    // At least one digit must come before the point: ".5" gives 0 and returns the position of the
    // point. Spaces and a minus sign count as used even then.
    if (!isDigit(p)) {
        out = 0;
        return p;
    }
    uint32_t integer = 0;
    while (isDigit(p)) integer = integer * 10u + uint32_t(*p++ - '0');
    double value = double(integer);
    if (p < end && *p == '.') {
        // The point is used up even when no digit follows, so "3." is read to its end as 3.
        ++p;
        double f = 0.1;
        while (isDigit(p)) {
            value += double(*p++ - '0') * f;
            f *= 0.1;
        }
    }
    if (p < end && *p == 'e') {
        // The exponent is scanned with a separate pointer, and p moves only once a digit is found:
        // "2em" gives 2 and returns the position of the "e".
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '-' || *q == '+')) negativeExponent = *q++ == '-';
        if (isDigit(q)) {
            uint32_t exponent = 0;
            while (isDigit(q)) exponent = exponent * 10u + uint32_t(*q++ - '0');
            // Exponent 19 takes two steps of 1e8 and three of 10. A negative exponent divides by
            // the finished factor, so one too large to represent gives 0.
            double factor = 1.0;
            // Past about 40 steps the factor is infinite; stop there instead of looping on.
            for (uint32_t e = exponent; e >= 8 && !std::isinf(factor); e -= 8) factor *= 1e8;
            for (uint32_t r = exponent % 8; r > 0 && !std::isinf(factor); --r) factor *= 10.0;
            value = negativeExponent ? value / factor : value * factor;
            p = q;
        }
    }
    out = negative ? -value : value;
    return p;
}

namespace {
const char* parseNumber(const char* text, uint32_t& value) {
    const char* p = text;
    uint32_t base = 10;
    if (p[0] == '0') {
        // Setting bit 0x20 folds the prefix letter to lower case. Reading p[1] stays inside the
        // text because p[0] is not the terminator. A leading zero alone does not mean octal: "019"
        // is 19.
        char c = char(p[1] | 0x20);
        if (c == 'b')
            base = 2;
        else if (c == 'o')
            base = 8;
        else if (c == 'x')
            base = 16;
        // The prefix counts as used even without digits behind it, so "0x" gives 0 and returns the
        // position after the x.
        if (base != 10) p += 2;
    }
    value = 0;
    for (;; ++p) {
        char c = *p;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'Z')
            digit = uint32_t(c - 'A') + 10;
        else if (c >= 'a' && c <= 'z')
            digit = uint32_t(c - 'a') + 10;
        else
            break;
        // A digit too large for the base ends the number: "0b12" gives 1 and returns the position
        // of the 2.
        if (digit >= base) break;
        value = value * base + digit;
    }
    return p;
}
}  // namespace

const char* parseInt(const char* text, int32_t& out) {
    bool negative = *text == '-';
    uint32_t value;
    const char* p = parseNumber(text + (negative ? 1 : 0), value);
    // Negating as unsigned avoids signed overflow: "-2147483648" has the magnitude 0x80000000,
    // whose negation is the same bit pattern and so the smallest int32_t.
    out = int32_t(negative ? 0u - value : value);
    return p;
}

// No sign is accepted: "-5" gives 0 and returns text itself.
const char* parseUnsigned(const char* text, uint32_t& out) { return parseNumber(text, out); }

const char* findNoCase(const char* text, const char* word) {
    if (!text || !word) return nullptr;
    if (!*word) return text;
    for (const char* t = text; *t; ++t) {
        const char* a = t;
        const char* b = word;
        while (*a && *b && toLowerAscii(*a) == toLowerAscii(*b)) ++a, ++b;
        // The end of word is tested first, because a match at the very end of text runs out of
        // both together.
        if (!*b) return t;
        // Once text ends inside a partial match, later starts have even fewer characters left, so
        // the search can stop.
        if (!*a) return nullptr;
    }
    return nullptr;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

int compareNoCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Folding goes to lower case, which decides the order against the signs between the two
        // alphabets: "A" sorts after "_", although its own byte is smaller. The unsigned cast puts
        // bytes from 0x80 up after ASCII.
        const auto x = static_cast<unsigned char>(toLowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(toLowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void toLower(std::string& text) {
    for (char& c : text) c = toLowerAscii(c);
}

std::string toLowerCopy(std::string_view text) {
    std::string out(text);
    toLower(out);
    return out;
}

uint32_t latin1ToUtf8(const char* text, std::string& out) {
    // text must not point into out, which is emptied before the first byte is read.
    out.clear();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            out += char(*p);
        } else {
            // E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29. Two bytes are enough for any value up
            // to FF.
            out += char(0xC0 | (*p >> 6));
            out += char(0x80 | (*p & 0x3F));
        }
    }
    return uint32_t(out.size());
}

uint32_t utf8ToLatin1(const char* text, char* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t n = 0;
    for (;;) {
        uint32_t c;
        uint32_t len = decodeLoose(p, c);
        // A code point of 0 can also come from the two bytes C0 80; stopping there keeps a zero
        // out of the middle of the result.
        if (len == 0 || c == 0) break;
        p += len;
        if (c <= 0xFF) {
            if (out) out[n] = char(c);
            // Counted with or without a buffer, so a first call with null gives the size for the
            // second. The count never exceeds the bytes read.
            ++n;
        }
    }
    if (out) out[n] = '\0';
    return n;
}

uint32_t encodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // U+20AC becomes E2 82 AC. Surrogate values are encoded here like any other, so callers
        // that must not emit them filter beforehand.
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    // Four bytes carry 3 + 6 + 6 + 6 = 21 bits, which sets this limit.
    if (c <= 0x1FFFFF) {
        out[0] = char(0xF0 | (c >> 18));
        out[1] = char(0x80 | ((c >> 12) & 0x3F));
        out[2] = char(0x80 | ((c >> 6) & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

void utf8ToUtf16(const char* text, char16_t* out, uint32_t capacity) {
    // With no units at all there is no room even for the terminator. A capacity of 1 or 2 gives an
    // empty text.
    if (capacity == 0) return;
    uint32_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Allocates nothing: the crash hand-off calls it inside a signal handler.
    while (capacity - n >= 3 && *p) {
        size_t avail = 1;
        while (avail < 4 && p[avail] != 0) ++avail;  // never look past the terminator
        uint32_t c;
        // Without this case the strict decoder would reject the three bytes one after another and
        // leave three U+FFFD.
        if (wellFormedLength(p, avail) == 0 && avail >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF &&
            p[2] >= 0x80 && p[2] <= 0xBF) {
            p += 3;  // an encoded surrogate code point is dropped
            continue;
        }
        // A malformed byte (a Latin-1 letter, a cut-off sequence) becomes U+FFFD on its own, so
        // the bytes after it are kept.
        p += decodeStrict(p, avail, c);
        appendUtf16(c, [&](char16_t u) { out[n++] = u; });
    }
    out[n] = 0;
}

char16_t* utf8ToNewWideString(const char* text) {
    size_t bytes = std::strlen(text);
    // Each input byte produces at most one unit, as a four-byte sequence gives two and a malformed
    // byte one, so the array cannot overflow.
    char16_t* out = new char16_t[2 * bytes + 1];
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + bytes;
    while (p < end) {
        uint32_t c;
        p += decodeStrict(p, size_t(end - p), c);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        appendUtf16(c, [&](char16_t u) { out[n++] = u; });
    }
    out[n] = 0;
    return out;
}

void utf8ToWide(std::string_view text, std::u16string& out) {
    out.clear();
    // There are never more units than bytes, so the appends below do not reallocate. The loop runs
    // by length, so zero bytes inside text are converted too.
    out.reserve(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        uint32_t c;
        p += decodeStrict(p, size_t(end - p), c);
        appendUtf16(c, [&](char16_t u) { out += u; });
    }
}

void utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    char bytes[4];
    for (size_t i = 0; i < text.size();) {
        uint32_t c = nextUtf16(text.data(), text.size(), i);
        // The bytes are written while the arguments are evaluated, before append reads them.
        // Values from nextUtf16 stay at or below 0x10FFFF, so the length is never 0.
        out.append(bytes, encodeUtf8(c, bytes));
    }
}

void utf16ToUtf8Buffer(const char16_t* text, char* out) {
    size_t size = 0;
    while (text[size]) ++size;
    uint32_t n = 0;
    // Five bytes are the longest character plus the terminator, so a character is never cut: long
    // ASCII text stops at 256 bytes, and no result exceeds 259.
    for (size_t i = 0; i < size && utf16ToUtf8BufferSize - n >= 5;) {
        uint32_t c = nextUtf16(text, size, i);
        n += encodeUtf8(c, out + n);
    }
    out[n] = '\0';
}

uint32_t getUtf8CharLength(const char* position) {
    // The caller guarantees the bytes exist; a zero byte fails the continuation test, so never
    // look past one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    // The first byte is counted even when it is zero, so a terminator at position reports length
    // 1; callers detect the end themselves.
    size_t avail = 0;
    while (avail < 4 && (avail == 0 || p[avail] != 0)) ++avail;
    return wellFormedLength(p, avail);
}

size_t validUtf8Length(const char* text, size_t size) {
    size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            uint64_t word;
            // memcpy allows the read at any alignment. The mask picks the top bit of each of the
            // eight bytes, so one non-ASCII byte sends the loop to the single-character path.
            std::memcpy(&word, text + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        uint32_t length = getUtf8CharLength(text + i);
        // For "ab" followed by a lone C3 the result is 2. The size test rejects a sequence that
        // would reach beyond the given length.
        if (length == 0 || i + length > size) return i;
        i += length;
    }
    return size;
}

float getJaroSimilarity(std::string_view first, std::string_view second) {
    const size_t len1 = first.size(), len2 = second.size();
    if (len1 == 0 || len2 == 0) return 0.0f;
    const size_t longer = len1 > len2 ? len1 : len2;
    // Equal bytes count as a match only when their positions differ by at most w; for two strings
    // of length 6 that is 2. The test avoids wrapping below zero for a longer length of 1.
    const size_t w = longer / 2 >= 1 ? longer / 2 - 1 : 0;

    // Short strings keep their marks in one word each; long ones in arrays.
    uint64_t mask1 = 0, mask2 = 0;
    std::vector<uint32_t> bits1, bits2;
    const bool small = len1 < 64 && len2 < 64;
    if (!small) {
        bits1.assign((len1 + 31) / 32, 0);
        bits2.assign((len2 + 31) / 32, 0);
    }
    auto marked2 = [&](size_t j) { return small ? (mask2 >> j) & 1 : (bits2[j / 32] >> (j % 32)) & 1; };
    auto mark = [&](size_t i, size_t j) {
        if (small) {
            mask1 |= uint64_t(1) << i;
            mask2 |= uint64_t(1) << j;
        } else {
            bits1[i / 32] |= uint32_t(1) << (i % 32);
            bits2[j / 32] |= uint32_t(1) << (j % 32);
        }
    };
    auto marked1 = [&](size_t i) { return small ? (mask1 >> i) & 1 : (bits1[i / 32] >> (i % 32)) & 1; };

    size_t m = 0;
    for (size_t i = 0; i < len1; ++i) {
        size_t lo = i > w ? i - w : 0;
        // The window start only grows with i, so no later byte of first can find a partner either.
        if (lo >= len2) break;
        size_t hi = i + w + 1 < len2 ? i + w + 1 : len2;
        for (size_t j = lo; j < hi; ++j) {
            // Taking the first unmarked equal byte and marking it lets each byte of second match
            // once, so repeated letters are not counted twice.
            if (!marked2(j) && second[j] == first[i]) {
                mark(i, j);
                ++m;
                break;
            }
        }
    }
    // Without a match the final formula would divide by zero.
    if (m == 0) return 0.0f;

    size_t differing = 0;
    // Walks the matched bytes of both strings in order. Both sides carry the same number of marks,
    // so the inner search for the next mark in second ends before its length.
    for (size_t i = 0, j = 0; i < len1; ++i) {
        if (!marked1(i)) continue;
        while (!marked2(j)) ++j;
        if (first[i] != second[j]) ++differing;
        ++j;
    }
    const size_t t = differing / 2;
    const float k = 0.33333334f;
    const float fm = float(m);
    // For "MARTHA" and "MARHTA" m is 6, two matched bytes differ and t is 1: (1/18 + 1/18) * 6 +
    // 5/18 = 0.944.
    return (k / float(len2) + k / float(len1)) * fm + float(m - t) * k / fm;
}

char* formatNew(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call uses up args, so the writing call needs a copy taken beforehand.
    va_copy(again, args);
    // A null buffer of size 0 only measures: "%d" with 42 gives 2, and three characters are then
    // allocated to hold the terminator.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char* out = nullptr;
    if (n >= 0) {
        out = new char[size_t(n) + 1];
        std::vsnprintf(out, size_t(n) + 1, format, again);
    }
    va_end(again);
    return out;
}

}  // namespace StringUtil
