#pragma once
// Text helpers shared by both programs. Text is UTF-8 in std::string or zero-terminated byte
// strings; UTF-16 is char16_t. Nothing here looks at the locale: case-blind helpers fold the
// ASCII letters only, as file names, XML names and keywords need; other bytes compare as they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace StringUtil {

// Copy without leading and trailing space, tab, LF and CR (vertical tab and form feed stay).
std::string trim(std::string_view text);

// Appends the parts of text between occurrences of separator (empty parts included) and returns
// their number. Without any occurrence the whole text is appended and the result is 1 when the
// first element of parts is non-empty, else 0. With skipLeadingSeparator a separator at the very
// start is no split point (it stays in the first part). An empty separator never occurs.
uint32_t split(std::string_view text, std::string_view separator, std::vector<std::string>& parts, bool trimParts,
               bool skipLeadingSeparator);

// Like split, but a trailing separator adds no empty last part and an empty text appends
// nothing. Returns parts.size() afterwards. separator must not be empty.
size_t splitCString(const char* text, const char* separator, std::vector<std::string>& parts);

// Entity escaping for XML written by hand: & LF CR " < > (the apostrophe stays).
void escapeXml(std::string& text);
// The reverse, one entity kind at a time; "&amp;lt;" becomes "&lt;", not "<".
void unescapeXml(std::string& text);

// \t \n \v \f \r become their control characters; every other character is copied.
std::string unescapeControlChars(std::string_view text);

// Text from outside (a peer's names, file contents) made fit for one log line: a backslash,
// control bytes and bytes that are not UTF-8 become escapes (\\, \0, \t, \n, \r, \xHH), and
// a text longer than maxBytes is cut after that many of its bytes, followed by
// "... (N bytes)" with its whole length.
std::string escapeForLog(std::string_view text, size_t maxBytes = 240);

// Reads [spaces][-]digits[.digits][e[+-]digits] without reading past end; '+' and 'E' are not
// accepted. Returns the position after what was used.
const char* parseDouble(const char* begin, const char* end, double& out);
// Reads [-][0b|0o|0x]digits from a zero-terminated text in 32 bits (wrapping). Returns the
// position of the first character not used; with no digit out is 0.
const char* parseInt(const char* text, int32_t& out);
const char* parseUnsigned(const char* text, uint32_t& out);

// Case-blind helpers, ASCII letters only. The one set the program uses.
constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// First occurrence of word in text; null when there is none or either is null; text itself for an
// empty word.
const char* findNoCase(const char* text, const char* word);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);
// -1, 0 or 1; bytes after folding compare as unsigned, a proper prefix comes first.
int compareNoCase(std::string_view a, std::string_view b);
void toLower(std::string& text);
std::string toLowerCopy(std::string_view text);

// Latin-1 (bytes 01..FF of a zero-terminated text) to UTF-8; returns out's byte count.
uint32_t latin1ToUtf8(const char* text, std::string& out);
// UTF-8 to Latin-1; characters above U+00FF are dropped, a byte that cannot start a sequence or
// a cut-off sequence ends the conversion. With out null only the length is returned; otherwise
// out (length + 1 bytes) is zero-terminated.
uint32_t utf8ToLatin1(const char* text, char* out);
// One code point as 1 to 4 bytes; 0 (nothing written) above 0x1FFFFF.
uint32_t encodeUtf8(uint32_t codePoint, char* out);
// UTF-8 into a UTF-16 buffer of capacity units, always zero-terminated (when capacity > 0);
// stops when fewer than 3 units are left, so a pair and the terminator fit. Surrogate code points
// are dropped; each byte of a malformed sequence becomes U+FFFD, and the bytes after it are kept.
void utf8ToUtf16(const char* text, char16_t* out, uint32_t capacity);
// The whole text as a new zero-terminated UTF-16 array of 2 * bytes + 1 units (delete[] it).
// Malformed sequences become U+FFFD.
char16_t* utf8ToNewWideString(const char* text);
// UTF-8 to UTF-16; code points D800..DFFF are dropped, malformed sequences become U+FFFD.
void utf8ToWide(std::string_view text, std::u16string& out);
// UTF-16 to UTF-8; a high surrogate followed by a low one is one code point, every other unit
// is one code point of its own.
void utf16ToUtf8(std::u16string_view text, std::string& out);
constexpr uint32_t utf16ToUtf8BufferSize = 260;
// As utf16ToUtf8 from a zero-terminated text into out[utf16ToUtf8BufferSize]; stops as soon as
// fewer than 5 bytes are left and always writes the terminating zero.
void utf16ToUtf8Buffer(const char16_t* text, char* out);

// Length (1 to 4) of the well-formed UTF-8 sequence at position, 0 when it is not well formed.
uint32_t getUtf8CharLength(const char* position);
// Length of the well-formed UTF-8 prefix of text (size when it is all UTF-8); ASCII runs are
// skipped eight bytes at a time. The text is zero-terminated right after size bytes.
size_t validUtf8Length(const char* text, size_t size);

// Jaro similarity of two byte strings, 0 to 1.
float getJaroSimilarity(std::string_view first, std::string_view second);

// printf into a new character array the caller deletes with delete[]; null on an encoding error.
char* formatNew(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace StringUtil
