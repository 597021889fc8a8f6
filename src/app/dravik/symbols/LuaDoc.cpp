/*
 * Reads LuaDoc blocks, function definitions and class declarations out of raw Lua bytes, and
 * writes a function's block back as text. LuaDoc::parse makes a Scanner whose run() walks the
 * lines: scanBlock() gathers a block, tries definition() on what follows and hands a found
 * function to attach(). The block's texts also wait in pending_ until a class declaration line
 * takes them. A function joins a class by name if that class is already in the result, so the
 * declaration has to come first in the text. parseBlockBefore() finds the start of one block and
 * parses from there.
 */
#include "app/dravik/symbols/LuaDoc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/StringUtil.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// strchr also finds the terminating zero of its string, so a NUL byte is ruled out first. '.', ':'
// and '(' are not in the set, which makes a name run stop at a class separator or a parameter
// list.
bool isNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'*+-^_|~`", c) != nullptr;
}

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

const char* skipSpacesTabs(const char* p, const char* end) {
    while (p < end && isSpaceOrTab(*p)) ++p;
    return p;
}

const char* nameRunEnd(const char* p, const char* end) {
    while (p < end && isNameChar(*p)) ++p;
    return p;
}

const char* lineEndOf(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

bool startsWith(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

bool startsWithNoCase(const char* p, const char* end, const char* word) {
    return StringUtil::startsWithNoCase(std::string_view(p, size_t(end - p)), word);
}

// Exactly three '-' not followed by a fourth.
bool isOpener(const char* p, const char* end) {
    // The test for exactly three bytes left comes before p[3], which would otherwise be read past
    // the end of the text.
    return end - p >= 3 && p[0] == '-' && p[1] == '-' && p[2] == '-' && (end - p == 3 || p[3] != '-');
}

// Just past the next "]]" at or after p, or the end.
const char* pastClosingBrackets(const char* p, const char* end) {
    // Without a closing "]]" the rest of the text counts as comment.
    for (; end - p >= 2; ++p)
        if (p[0] == ']' && p[1] == ']') return p + 2;
    return end;
}

const char* findIn(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    for (; size_t(end - p) >= n; ++p)
        if (std::memcmp(p, word, n) == 0) return p;
    return nullptr;
}

// Texts of the latest block, held until a class declaration line takes them.
struct ClassDoc {
    std::string description;
    std::string note;
    std::string category;
    std::vector<LuaDocXmlConfig> xmlConfigs;
};

// Keeps pointers into the caller's text and a reference to the caller's result, so both must
// outlive it.
class Scanner {
public:
    Scanner(const char* text, size_t length, LuaDocScan& result) : begin_(text), end_(text + length), result_(result) {
        lineStarts_.reserve(10000);
        lineStarts_.push_back(0);
        for (const char* p = begin_; p < end_; ++p) {
            // A CR LF pair is one break: p moves on to the LF, so a single start is stored behind
            // it. "a\r\nb" gives the starts 0 and 3.
            if (*p == '\r' && p + 1 < end_ && p[1] == '\n') ++p;
            if (*p == '\r' || *p == '\n') lineStarts_.push_back(uint32_t(p + 1 - begin_));
        }
    }

    void run() {
        const char* pos = begin_;
        while (pos < end_) {
            const char* lineEnd = lineEndOf(pos, end_);
            const char* next = skipLine(pos);
            const char* f = skipSpacesTabs(pos, lineEnd);
            // The order of the tests matters: an opener and "--[[" both begin with "--" too, so
            // the plain comment test has to come after them.
            if (isOpener(f, end_)) {
                // scanBlock() stops before the text that ended the block, so a class declaration
                // below it is met here in the next round, with pending_ already filled.
                pos = scanBlock(f);
            } else if (startsWith(f, end_, "--[[")) {
                // Scanning goes on right behind the "]]", and what is left of that line is treated
                // like the start of a line.
                pos = pastClosingBrackets(f + 4, end_);
            } else if (startsWith(f, end_, "--")) {
                pos = next;
            } else {
                if (startsWithNoCase(f, end_, "local")) classDeclaration(f + 5, lineEnd);
                pos = next;
            }
        }
    }

private:
    enum class Section { None, Parameter, Return, XmlConfig, Note };

    const char* skipLine(const char* p) const {
        p = lineEndOf(p, end_);
        if (p < end_ && *p == '\r') {
            ++p;
            if (p < end_ && *p == '\n') ++p;
        } else if (p < end_ && *p == '\n') {
            ++p;
        }
        return p;
    }

    uint32_t offsetOf(const char* p) const { return uint32_t(p - begin_); }

    uint32_t lineNumberOf(const char* p) const {
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offsetOf(p));
        return uint32_t(it - lineStarts_.begin());
    }

    static void appendLine(std::string& target, const char* b, const char* e) {
        if (!target.empty()) target += '\n';
        target.append(b, e);
    }

    // A doc block opened at p; returns where scanning goes on (the line that ended the block).
    const char* scanBlock(const char* opener) {
        const char* lineEnd = lineEndOf(opener, end_);
        const char* rest = skipSpacesTabs(opener + 3, lineEnd);
        // Text behind the three dashes is already the first line of the description; it may be
        // empty.
        std::string description(rest, lineEnd);
        bool descriptionMode = true;
        Section section = Section::None;
        bool includeCode = false, isPublic = false, intern = false;
        std::vector<LuaDocParam> params, returns;
        std::vector<LuaDocXmlConfig> xmlConfigs;
        std::string note, category;

        const char* p = skipBlanks(lineEnd, end_);
        while (true) {
            // Anything but a line comment ends the block, as does the end of the text. A further
            // opener ends it too, and run() then starts a new block there.
            if (end_ - p < 2 || p[0] != '-' || p[1] != '-') break;
            if (isOpener(p, end_)) break;
            if (startsWith(p, end_, "--[[")) {
                // The next round tests the byte right behind "]]", so a line break there ends the
                // block. definition() skips blanks itself and can still find the function.
                p = pastClosingBrackets(p + 4, end_);
                continue;
            }
            const char* lineStop = lineEndOf(p, end_);
            const char* q = p;
            while (q < lineStop && *q == '-') ++q;
            // The whole run of dashes is dropped, then spaces and tabs: "--text", "-- text" and
            // "----- text" all leave "text".
            q = skipSpacesTabs(q, lineStop);
            if (q < lineStop && *q == '@') {
                // The first tag ends the description for good; later free text belongs to the open
                // section or is dropped.
                descriptionMode = false;
                tagLine(q, lineStop, section, params, returns, xmlConfigs, note, category, includeCode, isPublic,
                        intern);
            } else if (descriptionMode) {
                // This branch comes before the test for an empty line, so a bare "--" inside the
                // description stays as an empty line. After a tag the same line closes the section
                // instead.
                if (!description.empty()) description += '\n';
                description.append(q, lineStop);
            } else if (q == lineStop) {
                section = Section::None;
            } else {
                switch (section) {
                    case Section::Parameter:
                        // Continuation lines go to the entry added last, which is the one that
                        // opened the section.
                        if (!params.empty()) appendLine(params.back().description, q, lineStop);
                        break;
                    case Section::Return:
                        if (!returns.empty()) appendLine(returns.back().description, q, lineStop);
                        break;
                    case Section::XmlConfig:
                        if (!xmlConfigs.empty()) appendLine(xmlConfigs.back().description, q, lineStop);
                        break;
                    case Section::Note: appendLine(note, q, lineStop); break;
                    case Section::None: break;
                }
            }
            // Blanks up to the next line, in steps; a step that is not exactly a CR LF ends the
            // section (indentation, a bare LF or CR blank line).
            p = skipLine(p);
            bool counted = false;
            // A step consumes at least the blank that let it in, so the loop ends. Spaces followed
            // by CR LF are one exact step and keep the section open; two spaces before a "--" are
            // a step without a break, so an indented line is not joined to the entry above.
            while (p < end_ && isBlank(*p)) {
                p = skipSpacesTabs(p, end_);
                bool cr = p < end_ && *p == '\r';
                if (cr) ++p;
                bool lf = p < end_ && *p == '\n';
                if (lf) ++p;
                if (!(cr && lf)) counted = true;
            }
            if (counted) section = Section::None;
        }

        // Copied, not moved, because description and note may go to a function below as well. This
        // happens whether or not a function follows, and replaces what an earlier block left here.
        pending_.description = description;
        pending_.note = note;
        pending_.category = category;
        pending_.xmlConfigs = xmlConfigs;

        LuaDocFunction function;
        std::string classPart;
        const char* definitionStart = nullptr;
        if (definition(p, function, classPart, definitionStart)) {
            function.description = description;
            function.note = note;
            function.params = std::move(params);
            function.returns = std::move(returns);
            // @intern wins over @public and @includeCode in whatever order they appear.
            function.isPublic = isPublic && !intern;
            // definitionStart lies behind a leading "local", so that word is not part of the
            // stored code.
            if (includeCode) function.code = includedCode(definitionStart);
            attach(std::move(function), classPart);
        }
        // The definition itself is not consumed: run() goes through its lines next and finds
        // blocks further down.
        return p;
    }

    void tagLine(const char* q, const char* lineStop, Section& section, std::vector<LuaDocParam>& params,
                 std::vector<LuaDocParam>& returns, std::vector<LuaDocXmlConfig>& xmlConfigs, std::string& note,
                 std::string& category, bool& includeCode, bool& isPublic, bool& intern) {
        // On a match q moves behind the tag's name, so the branches below read from the tag's
        // arguments. A tag that matches none of them leaves the section as it was, and the lines
        // after it still continue that section.
        auto tag = [&](const char* name) {
            if (!startsWithNoCase(q, lineStop, name)) return false;
            q += std::strlen(name);
            return true;
        };
        if (tag("@return")) {
            returns.push_back(parseEntry(q, lineStop));
            section = Section::Return;
        } else if (tag("@param")) {
            params.push_back(parseEntry(q, lineStop));
            section = Section::Parameter;
        } else if (tag("@xmlConfig")) {
            q = skipSpacesTabs(q, lineStop);
            // A space ends the key, a tab does not. "@xmlConfig a.b  text" gives the key "a.b" and
            // the description "text".
            const char* space = std::find(q, lineStop, ' ');
            LuaDocXmlConfig entry;
            entry.key.assign(q, space);
            if (space < lineStop) entry.description.assign(skipSpacesTabs(space + 1, lineStop), lineStop);
            xmlConfigs.push_back(std::move(entry));
            section = Section::XmlConfig;
        } else if (tag("@includeCode")) {
            // Including the code also makes the function public, without a separate @public.
            includeCode = isPublic = true;
            section = Section::None;
        } else if (tag("@intern")) {
            intern = true;
            section = Section::None;
        } else if (tag("@public")) {
            isPublic = true;
            section = Section::None;
        } else if (tag("@note")) {
            // A second @note replaces the first, while continuation lines are appended to the
            // current one.
            note.assign(skipSpacesTabs(q, lineStop), lineStop);
            section = Section::Note;
        } else if (tag("@category")) {
            category.assign(skipSpacesTabs(q, lineStop), lineStop);
            section = Section::None;
        }
    }

    // Splits off two words and keeps the rest: "@param integer id the key" gives type "integer",
    // name "id" and description "the key". Missing parts stay empty, so "@return boolean" fills
    // the type alone.
    LuaDocParam parseEntry(const char* q, const char* lineStop) const {
        LuaDocParam entry;
        q = skipSpacesTabs(q, lineStop);
        entry.offset = offsetOf(q);
        const char* space = std::find(q, lineStop, ' ');
        entry.type.assign(q, space);
        if (space == lineStop) return entry;
        q = skipSpacesTabs(space + 1, lineStop);
        space = std::find(q, lineStop, ' ');
        entry.name.assign(q, space);
        if (space == lineStop) return entry;
        entry.description.assign(skipSpacesTabs(space + 1, lineStop), lineStop);
        return entry;
    }

    // The definition at p: "function [Class(.|:)]name(" or "[Class(.|:)]name = function".
    bool definition(const char* p, LuaDocFunction& function, std::string& classPart, const char*& start) const {
        p = skipBlanks(p, end_);
        if (startsWith(p, end_, "local")) p += 5;
        p = skipBlanks(p, end_);
        start = p;
        const char* wordEnd = nameRunEnd(p, end_);
        if (wordEnd == p) return false;
        const char* nameStart = p;
        const char* nameEnd = wordEnd;
        if (std::string_view(p, size_t(wordEnd - p)) == "function") {
            const char* n1 = skipBlanks(wordEnd, end_);
            const char* lineStop = lineEndOf(n1, end_);
            // The parenthesis must stand on the line of the name, otherwise this is no definition.
            const char* paren = std::find(n1, lineStop, '(');
            if (paren == lineStop) return false;
            const char* n1End = nameRunEnd(n1, paren);
            nameStart = n1;
            nameEnd = n1End;
            // For "function Foo:bar(x)" the first run ends at ':', so classPart becomes "Foo", and
            // the name and its offset start at "bar".
            if (n1End < paren && (*n1End == ':' || *n1End == '.')) {
                classPart.assign(n1, n1End);
                nameStart = n1End + 1;
                nameEnd = nameRunEnd(nameStart, paren);
            }
        } else {
            const char* q = wordEnd;
            if (q < end_ && (*q == ':' || *q == '.')) {
                classPart.assign(p, wordEnd);
                const char* runEnd = nameRunEnd(q + 1, end_);
                // With no name behind the separator q stays on it, and the test for '=' below
                // fails.
                if (runEnd != q + 1) {
                    nameStart = q + 1;
                    nameEnd = runEnd;
                    q = runEnd;
                }
            }
            q = skipBlanks(q, end_);
            if (q >= end_ || *q != '=') return false;
            ++q;
            // At most one blank may stand between '=' and "function".
            if (q < end_ && isBlank(*q)) ++q;
            if (!startsWith(q, end_, "function")) return false;
        }
        // Written once the form is certain: when the result is false, function is as the caller
        // passed it, though classPart and start may have been set.
        function.name.assign(nameStart, nameEnd);
        function.offset = offsetOf(nameStart);
        function.lineNumber = lineNumberOf(nameStart);
        return true;
    }

    std::string includedCode(const char* start) const {
        const char* stop = scanFunctionExtent(start);
        std::string code(start, stop);
        std::string unified;
        unified.reserve(code.size());
        for (size_t i = 0; i < code.size(); ++i) {
            // Drops the CR of a CR LF pair, so the stored code has plain LF breaks there; a lone
            // CR stays.
            if (code[i] == '\r' && i + 1 < code.size() && code[i + 1] == '\n') continue;
            unified += code[i];
        }
        return StringUtil::trim(unified);
    }

    // Counts block words until the one at p is closed. "function f() if x then end end" goes 1, 2,
    // 1, 0 and stops behind the last "end". Loops with for and while count through their "do", and
    // "elseif" is a single name run, so it does not count as "if". A function that is never closed
    // reaches to the end of the text.
    const char* scanFunctionExtent(const char* p) const {
        int depth = 0;
        while (true) {
            p = skipBlanks(p, end_);
            if (p >= end_) return end_;
            if (startsWith(p, end_, "--[[")) {
                p = pastClosingBrackets(p + 4, end_);
            } else if (startsWith(p, end_, "--")) {
                p = skipLine(p);
            } else if (*p == '"' || *p == '\'') {
                // Strings are skipped whole so that an "end" inside them does not count. A
                // backslash takes the next byte along, which keeps an escaped quote from closing
                // the string; the bound stops the double step from passing the end.
                const char quote = *p++;
                while (p < end_ && *p != quote) p += (*p == '\\' && p + 1 < end_) ? 2 : 1;
                if (p < end_) ++p;
            } else if (isNameChar(*p)) {
                const char* runEnd = nameRunEnd(p, end_);
                std::string_view word(p, size_t(runEnd - p));
                if (word == "end")
                    --depth;
                else if (word == "if" || word == "do" || word == "function")
                    ++depth;
                p = runEnd;
            } else {
                ++p;
            }
            if (depth <= 0) return p;
        }
    }

    // The first class with exactly this name gets the function. Without a match the class part is
    // dropped and the function goes to the free list.
    void attach(LuaDocFunction&& function, const std::string& classPart) {
        if (!classPart.empty())
            for (LuaDocClass& cls : result_.classes)
                if (cls.name == classPart) {
                    cls.functions.push_back(std::move(function));
                    return;
                }
        result_.functions.push_back(std::move(function));
    }

    // "local ... Class(Name, Parent)" after the "local" at p.
    void classDeclaration(const char* p, const char* lineEnd) {
        // The first "Class" may sit inside the variable's name, which does no harm as the search
        // goes on to the next '('. "local MyClass = Class(MyClass, Base)" gives the name "MyClass"
        // and the parent "Base".
        const char* word = findIn(p, lineEnd, "Class");
        if (!word) return;
        const char* paren = std::find(word + 5, lineEnd, '(');
        if (paren == lineEnd) return;
        const char* nameEnd = nameRunEnd(paren + 1, lineEnd);
        if (nameEnd == paren + 1) return;
        LuaDocClass cls;
        cls.name.assign(paren + 1, nameEnd);
        const char* comma = std::find(nameEnd, lineEnd, ',');
        if (comma != lineEnd) {
            const char* parent = skipBlanks(comma + 1, lineEnd);
            cls.parentName.assign(parent, nameRunEnd(parent, lineEnd));
        }
        cls.description = pending_.description;
        // A description that opens with the class name loses it: for class Door, "Door opens a
        // gate" becomes "opens a gate".
        if (cls.description.compare(0, cls.name.size(), cls.name) == 0)
            cls.description = StringUtil::trim(std::string_view(cls.description).substr(cls.name.size()));
        cls.category = pending_.category;
        cls.note = pending_.note;
        cls.xmlConfigs = pending_.xmlConfigs;
        // Emptied so that a following class without a block of its own does not inherit these
        // texts.
        pending_ = ClassDoc();
        result_.classes.push_back(std::move(cls));
    }

    const char* begin_;
    const char* end_;
    LuaDocScan& result_;
    std::vector<uint32_t> lineStarts_;
    ClassDoc pending_;
};

}  // namespace

void LuaDoc::parse(const char* text, size_t length, LuaDocScan& result) {
    if (!text) return;
    Scanner(text, length, result).run();
}

void LuaDoc::parseBlockBefore(const char* text, size_t length, LuaDocScan& result, int& blockStart) {
    if (!text || length == 0) return;
    const char* end = text + length;
    // Line starts; a break at the very end starts no further line.
    std::vector<const char*> starts{text};
    for (const char* p = text; p < end; ++p) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        if ((*p == '\r' || *p == '\n') && p + 1 < end) starts.push_back(p + 1);
    }
    // A single line has nothing above it that could hold a block.
    if (starts.size() < 2) return;
    size_t candidate = 0;
    // Starts at the line above the last one and walks up while lines begin with "--" in their
    // first column. With the lines "x", "--- doc" and "function f()" it stops at "x" and picks
    // line index 1. If the walk reaches the top, candidate stays 0.
    for (size_t line = starts.size() - 1; line-- > 0;) {
        if (!startsWith(starts[line], end, "--")) {
            candidate = line + 1;
            break;
        }
    }
    // The opener has to be the topmost line of the comment run. With no comment above, candidate
    // is the definition line itself and this test turns it away.
    if (!isOpener(starts[candidate], end)) return;
    blockStart = int(starts[candidate] - text);
    parse(starts[candidate], size_t(end - starts[candidate]), result);
}

// Replaces what out held. lineCount starts at 1 for the opener and grows with each break written:
// a one-line description and one parameter with a two-line description make 3.
std::string& LuaDoc::format(std::string& out, const LuaDocFunction& function, int& lineCount) {
    lineCount = 1;
    auto parts = [](const std::string& text) {
        std::string unified;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) unified += text[i];
        std::vector<std::string> split;
        StringUtil::splitCString(unified.c_str(), "\n", split);
        return split;
    };
    // First part on the current line, every further one on a line of its own.
    auto lines = [&](const std::vector<std::string>& split, bool separated) {
        for (size_t i = 0; i < split.size(); ++i) {
            if (i == 0) {
                if (separated) out += ' ';
                out += split[0];
            } else {
                out += "\n-- ";
                out += split[i];
                ++lineCount;
            }
        }
    };
    out = "---";
    lines(parts(function.description), false);
    auto entries = [&](const std::vector<LuaDocParam>& list, const char* tag) {
        for (const LuaDocParam& entry : list) {
            out += "\n-- ";
            out += tag;
            out += ' ';
            // On reading, the first word is the type, so an empty one is written as "any"; left
            // out, the name would be read back as the type.
            out += entry.type.empty() ? std::string("any") : entry.type;
            ++lineCount;
            if (!entry.name.empty()) {
                out += ' ';
                out += entry.name;
            }
            if (!entry.description.empty()) lines(parts(entry.description), true);
        }
    };
    entries(function.params, "@param");
    entries(function.returns, "@return");
    if (!function.note.empty()) {
        out += "\n-- @note";
        ++lineCount;
        lines(parts(function.note), true);
    }
    // The struct has no flag for this tag; stored code is the sign that the block had it.
    if (!function.code.empty()) {
        out += "\n-- @includeCode";
        ++lineCount;
    }
    return out;
}
