/*
 * Text helpers shared by the search code: they turn escapes into bytes, build match records, name
 * file kinds, place matches on their lines and expand replacement patterns. Matchers first produce
 * records that know only position, length and text; completeMatches then adds path, kind, line and
 * column in one forward walk over the same text. Positions are byte offsets into the searched text
 * throughout. The functions keep no state between calls, so several threads may run them at once
 * on their own data.
 */
#include <algorithm>
#include <cstring>

#include "app/dravik/search/SearchTypes.h"
#include "base/StringUtil.h"

namespace SearchUtil {

// Reads left to right and consumes a backslash together with the character after it, so an escaped
// backslash followed by n gives a backslash and an n, not a line break. An unknown pair such as \q
// stays as written, and so does a lone backslash at the end.
std::string unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        switch (next) {
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default:
                out += '\\';
                out += next;
                break;
        }
        ++i;
    }
    return out;
}

// A position outside the text leaves matchedText empty but still records position and length. A
// length that runs past the end is cut by substr, and a negative one counts as 0.
SearchMatch makeMatch(int position, int length, const std::string& text) {
    SearchMatch m;
    m.position = position;
    m.length = length;
    if (position >= 0 && size_t(position) <= text.size())
        m.matchedText = text.substr(size_t(position), size_t(std::max(0, length)));
    return m;
}

SearchMatch makeReplaceMatch(int position, int length, const std::string& text, const std::string& replacement) {
    SearchMatch m = makeMatch(position, length, text);
    m.replacement = replacement;
    return m;
}

// There is one record more than there are '\n' characters: an empty text gives one empty line, and
// "a\n" gives [0,1) and [2,2). A '\r' before the break stays in the line's text.
void splitLines(const std::string& text, std::vector<LineRecord>& lines) {
    size_t start = 0;
    int number = 1;
    for (;;) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        lines.push_back({number++, int(start), int(end), text.substr(start, end - start)});
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

bool getFileKind(const std::string& path, int& kind) {
    kind = 0;
    // The last dot of the whole path is taken, folders included: "mods.v2/readme" yields
    // "v2/readme", which matches no kind.
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = path.substr(dot + 1);
        StringUtil::toLower(ext);
        if (ext == "lua")
            kind = Lua;
        else if (ext == "xml")
            kind = Xml;
        else if (ext == "scena")
            kind = Scena;
        else if (ext == "zip")
            kind = Zip;
    }
    return kind != 0;
}

int getFileKind(const std::string& path) {
    int kind = 0;
    getFileKind(path, kind);
    return kind;
}

void completeMatches(const std::string& path, int fileKind, const std::string& text, std::vector<SearchMatch>& matches,
                     size_t first) {
    // The lines of splitLines, walked along with the matches (which come in text order) instead of
    // being copied out: a line is [start, end) with end at its '\n' or the text's end.
    size_t lineStart = 0;
    int lineNumber = 1;
    auto lineEndFrom = [&](size_t start) {
        const void* nl = std::memchr(text.data() + start, '\n', text.size() - start);
        return nl ? size_t(static_cast<const char*>(nl) - text.data()) : text.size();
    };
    size_t lineEnd = lineEndFrom(0);
    // Entries before first belong to earlier work and are left untouched.
    for (size_t i = first; i < matches.size(); ++i) {
        SearchMatch& m = matches[i];
        m.path = path;
        m.fileKind = fileKind;
        const size_t pos = size_t(std::max(0, m.position));
        if (pos < lineStart) {
            lineStart = 0;
            lineNumber = 1;
            lineEnd = lineEndFrom(0);
        }
        while (pos > lineEnd && lineEnd < text.size()) {
            lineStart = lineEnd + 1;
            ++lineNumber;
            lineEnd = lineEndFrom(lineStart);
        }
        if (pos < lineEnd) {
            m.line = lineNumber;
            m.lineText.assign(text, lineStart, lineEnd - lineStart);
            m.column = m.position - int(lineStart);
        } else {
            // The match starts on a '\n' (or at the very end): no line holds it.
            m.line = 0;
            m.lineText.clear();
            m.column = m.position;
        }
    }
}

std::string formatReplacement(const std::string& pattern, const std::string& subject, size_t matchStart,
                              size_t matchLength, const std::vector<std::pair<size_t, size_t>>& groups) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '$' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        char n = pattern[i + 1];
        if (n == '$') {
            out += '$';
            ++i;
        } else if (n == '&') {
            out.append(subject, matchStart, matchLength);
            ++i;
        } else if (n == '`') {
            out.append(subject, 0, matchStart);
            ++i;
        } else if (n == '\'') {
            // The start is held to the subject's size because append throws when it begins beyond
            // the end.
            out.append(subject, std::min(subject.size(), matchStart + matchLength), std::string::npos);
            ++i;
        } else if (n >= '0' && n <= '9') {
            // Two digits when they name an existing group, else one; group 0 is not a reference.
            size_t index = size_t(n - '0');
            size_t used = 1;
            if (i + 2 < pattern.size() && pattern[i + 2] >= '0' && pattern[i + 2] <= '9') {
                size_t two = index * 10 + size_t(pattern[i + 2] - '0');
                if (two >= 1 && two <= groups.size()) {
                    index = two;
                    used = 2;
                }
            }
            // With three groups, "$12" cannot mean group 12, so it gives group 1 followed by a
            // plain 2, while "$03" gives group 3. The pairs are position and length, with group 1
            // at index 0.
            if (index >= 1 && index <= groups.size()) {
                const auto& g = groups[index - 1];
                // A group that took no part in the match has npos as its position and adds
                // nothing.
                if (g.first != std::string::npos) out.append(subject, g.first, g.second);
                i += used;
            } else {
                // Only the '$' is written here; the digit follows as an ordinary character on the
                // next pass, so "$0" comes out unchanged.
                out += '$';
            }
        } else {
            out += '$';
        }
    }
    return out;
}

}  // namespace SearchUtil
