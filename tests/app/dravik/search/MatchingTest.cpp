#include <gtest/gtest.h>
#include "base/StringUtil.h"

#include "app/dravik/search/SearchRegex.h"
#include "app/dravik/search/SearchTypes.h"

namespace {

SearchParameters params(SearchMode mode, SearchOperation op, const std::string& find, bool matchCase = false,
                        bool wholeWord = false) {
    SearchParameters p;
    p.mode = mode;
    p.operation = op;
    p.findText = find;
    p.matchCase = matchCase;
    p.wholeWord = wholeWord;
    return p;
}

// What the engine searches: the text lower-cased unless case matters or the mode is a regex.
std::string searched(const SearchParameters& p, std::string text) {
    if (!p.matchCase && p.mode != RegularExpression) StringUtil::toLower(text);
    return text;
}

std::vector<int> positions(const SearchParameters& p, const std::string& text) {
    std::vector<SearchMatch> m;
    std::string s = searched(p, text);
    if (p.operation == FindInFiles || p.operation == ReplaceAll)
        p.findAll(s, m);
    else if (p.operation == FindPrevious)
        p.findPrevious(s, m);
    else
        p.findNext(s, m);
    std::vector<int> out;
    for (auto& x : m) out.push_back(x.position);
    return out;
}

}  // namespace

TEST(SearchUtil, UnescapeRule) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\tb", "a\tb"},  {"\\\\t", "\\t"},   {"\\x", "\\x"}, {"end\\", "end\\"}, {"\\0", std::string(1, '\0')},
        {"\\n\\r", "\n\r"}, {"plain", "plain"},
    };
    for (auto& c : cases) EXPECT_EQ(SearchUtil::unescape(c.in), c.out) << c.in;
}

TEST(SearchMatching, NormalIgnoringCaseFindsLowerCasedCopies) {
    auto p = params(Normal, FindInFiles, "Vehicle");
    std::vector<SearchMatch> m;
    p.findAll(searched(p, "vehicle VEHICLE"), m);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].position, 0);
    EXPECT_EQ(m[1].position, 8);
    EXPECT_EQ(m[1].matchedText, "vehicle");
}

TEST(SearchMatching, PlainCaseTable) {
    struct Case {
        const char* name;
        SearchParameters p;
        std::string text;
        std::vector<int> expected;
    };
    auto withSel = [](SearchParameters p, int start, int end) {
        p.selectionStart = start;
        p.selectionEnd = end;
        return p;
    };
    auto inRange = [](SearchParameters p, int start, int end) {
        p.inSelection = true;
        p.rangeStart = start;
        p.rangeEnd = end;
        return p;
    };
    Case cases[] = {
        {"extended tab", params(Extended, FindInFiles, "\\t"), "a\tb\t", {1, 3}},
        {"extended backslash t", params(Extended, FindInFiles, "\\\\t"), "x\\ty\t", {1}},
        {"extended backslash x", params(Extended, FindInFiles, "\\x"), "a\\xb", {1}},
        {"whole word bounded by paren", params(Normal, FindInFiles, "foo", false, true), "a = foo(bar)", {}},
        {"whole word before newline", params(Normal, FindInFiles, "foo", false, true), "x foo\n", {2}},
        {"whole word whole text", params(Normal, FindInFiles, "foo", false, true), "foo", {0}},
        {"whole word with punctuation in needle", params(Normal, FindInFiles, "foo;", false, true), "foo;", {0}},
        {"no overlap", params(Normal, FindInFiles, "aa"), "aaaa", {0, 2}},
        {"next wraps to first", withSel(params(Normal, FindNext, "ab"), 9, 9), "ab ab ab x", {0}},
        {"next single match again", withSel(params(Normal, FindNext, "ab"), 5, 5), "x ab x", {2}},
        {"next forward", withSel(params(Normal, FindNext, "ab"), 1, 1), "ab ab", {3}},
        {"previous from range end", withSel(params(Normal, FindPrevious, "ab"), 0, 0), "ab ab ab", {6}},
        {"previous on a match gives the one before",
         withSel(params(Normal, FindPrevious, "ab"), 3, 5),
         "ab ab ab",
         {0}},
        {"previous on the first match wraps", withSel(params(Normal, FindPrevious, "ab"), 0 + 2, 4), "x ab ab", {5}},
        {"previous wrap finds later match", withSel(params(Normal, FindPrevious, "xyz"), 2, 2), "0123456789xyz", {10}},
        {"in selection must end by range end", inRange(params(Normal, FindInFiles, "abc"), 5, 8), "0123456abc", {}},
        {"in selection fits", inRange(params(Normal, FindInFiles, "abc"), 5, 8), "01234abc", {5}},
    };
    for (auto& c : cases) EXPECT_EQ(positions(c.p, c.text), c.expected) << c.name;
}

TEST(SearchMatching, RegexReplacementUsesEcmaScriptFormat) {
    auto p = params(RegularExpression, ReplaceAll, "a(b)c", true);
    p.replaceText = "$1-$&";
    std::vector<SearchMatch> m;
    p.findAll("xabcx", m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position, 1);
    EXPECT_EQ(m[0].length, 3);
    EXPECT_EQ(m[0].replacement, "b-abc");

    p.replaceText = "[$$|$`|$'|$2]";
    m.clear();
    p.findAll("xabcx", m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].replacement, "[$|||$2]");  // before/after within the matched bytes are empty
}

TEST(SearchMatching, RegexModesAndFailures) {
    auto bad = params(RegularExpression, FindInFiles, "(");
    std::vector<SearchMatch> m;
    bad.findAll("(((", m);
    EXPECT_TRUE(m.empty());

    auto icase = params(RegularExpression, FindInFiles, "Foo");
    icase.findAll("foo FOO", m);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].replacement.empty());

    // In selection, the expression sees rangeEnd - rangeStart + 1 bytes.
    auto sel = params(RegularExpression, FindInFiles, "....$");
    sel.inSelection = true;
    sel.rangeStart = 5;
    sel.rangeEnd = 8;
    m.clear();
    sel.findAll("01234abcdXYZ", m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position, 5);
    EXPECT_EQ(m[0].matchedText, "abcd");

    auto next = params(RegularExpression, FindNext, "a+");
    next.selectionEnd = 6;
    m.clear();
    next.findNext("aa b aa", m);  // the last match starts at 5, before the caret
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position, 0);  // wrap-around to the first

    auto prev = params(RegularExpression, FindPrevious, "a");
    prev.selectionStart = 4;
    m.clear();
    prev.findPrevious("a a a a", m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position, 2);
}

TEST(SearchMatching, RunawayRegexOnLargeTextDoesNotThrowOut) {
    // Catastrophic backtracking over a long line: the library gives up with its own error.
    auto p = params(RegularExpression, FindInFiles, "(a*)*b", true);
    std::string text(200000, 'a');
    std::vector<SearchMatch> m;
    EXPECT_NO_THROW(p.findAll(text, m));
    EXPECT_TRUE(m.empty());
    auto dot = params(RegularExpression, FindInFiles, "x.*y", true);
    std::string big = "x" + std::string(4 << 20, 'z') + "y";
    m.clear();
    EXPECT_NO_THROW(dot.findAll(big, m));
    EXPECT_EQ(m.size(), 1u);
}

TEST(SearchUtil, LinesAndMatchCompletion) {
    std::vector<LineRecord> lines;
    SearchUtil::splitLines("", lines);
    ASSERT_EQ(lines.size(), 1u);
    lines.clear();
    SearchUtil::splitLines("a\r\nbc\n", lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "a\r");
    EXPECT_EQ(lines[1].start, 3);
    EXPECT_EQ(lines[2].start, lines[2].end);

    std::string text = "one\ntwo two\n";
    auto p = params(Extended, FindInFiles, "\\n");
    std::vector<SearchMatch> m;
    p.findAll(text, m);
    auto q = params(Normal, FindInFiles, "two");
    q.findAll(text, m);
    SearchUtil::completeMatches("f.lua", Lua, text, m, 0);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].line, 0);  // a match that starts on a line break
    EXPECT_EQ(m[0].column, 3);
    EXPECT_EQ(m[2].line, 2);
    EXPECT_EQ(m[3].column, 4);
    EXPECT_EQ(m[3].lineText, "two two");
    EXPECT_EQ(m[3].path, "f.lua");
}

TEST(SearchUtil, FileKinds) {
    EXPECT_EQ(SearchUtil::getFileKind("a/B.LUA"), Lua);
    EXPECT_EQ(SearchUtil::getFileKind("x.Xml"), Xml);
    EXPECT_EQ(SearchUtil::getFileKind("s.scena"), Scena);
    EXPECT_EQ(SearchUtil::getFileKind("d.zip"), Zip);
    EXPECT_EQ(SearchUtil::getFileKind("folder.lua/readme"), 0);
    EXPECT_EQ(SearchUtil::getFileKind("noext"), 0);
}

// The JIT engine, and the present engine behind its fixed-start filter, give the present engine's
// matches: anchors and dots per line, empty matches, case folding, classes, groups, look-around
// and selections. An expression outside the shared grammar, and a text with a '\r' or a form
// feed, stay on the present engine.
TEST(SearchMatching, FastEngineGivesThePresentEnginesMatches) {
    const std::string texts[] = {
        "local a = 1\nlocal bb = 22\nreturn a + bb\nend\n",
        "local a = 1\nlocal bb = 22\r\nreturn a + bb\rend\n",
        "\n\nx\n\n",
        "tail without newline\n\nlast",
        "\n\n\r\n\r\r\nx\n",
        "Vehicle vehicle VEHICLE v\xE9hicule\n  indented(  call )\n",
        "",
        "aaa\nbab\nabba\n",
        "form\ffeed line\fend\n",
        "b\r\nloal + retturn\r\n",
        "\xff\xff"
        "n\r\nnn \xC9t\xE9 \xe9\xc9\xff\n\xff"
        "a",
        "\xff\xff"
        "n\nnn \xC9t\xE9 \xe9\xc9\xff\n\xff"
        "a",
        "Z[\\]^_`a\xe0 AZ\n",
        "Z[#\x9e \xff\xff\xff\xff\xff\xff"
        "AZ\n0:@[z{\x7f\n",
    };
    struct Case {
        const char* pattern;
        bool matchCase;
        bool fast;  // runs on the JIT engine
    };
    const Case cases[] = {
        {"^local", true, true},
        {"\\d+$", true, true},
        {"^", true, true},
        {"$", true, true},
        {"^$", true, true},
        {".*", true, true},
        {"a*", true, true},
        {"\\bbb?\\b", true, true},
        {"vehicle", false, true},
        {"[A-Z]+", false, true},
        {"\\s+", true, true},
        {"(\\w)\\1", true, true},
        {"(?:a|b){2,}", true, true},
        {"a(?=b)", true, true},
        {"(?<=b)a", true, true},
        {"x|$", true, true},
        {"[^a-z\\n]+", true, true},
        {"\\(\\s*call", true, true},
        {".", true, true},
        {"a{2}", true, true},
        {"e$|^e", true, true},
        {"[[:alpha:]]+", true, false},
        {"a++", true, false},
        {"\\x41", true, false},
        {"\\Qa\\E", true, false},
        {"(?i)local", true, false},
        {"a{,2}", true, false},
        // A fixed start lets Boost skip texts without it (CRLF texts): repeats, escapes, case.
        {"loc?al", true, true},
        {"local +b", true, true},
        {"re\\.?turn", true, true},
        {"^local", false, true},
        {"VEHICLE|x", false, true},
        {"end\\b", false, true},
        {"a{0}b", true, true},
        {"bb*", true, true},
        {"LOCAL", false, true},
        // A comment between a character and its repeat: the match may be empty.
        {"n(?#)?", true, false},
        {"n(?#c)*x?", false, false},
        // A '[' inside a comment opens no class: the alternative after it still counts.
        {"q(?#[)|x", true, false},
        // "\\K" moves the start past the fixed bytes: matches are empty, after them.
        {"\xff\\K", true, false},
        {"\xff\\Kn", false, false},
        // Bytes of 0x80 and above ignoring case: the two engines fold them differently.
        {"[\xc9\xe9]", false, false},
        {"[\x80-\xff]+", false, false},
        {"\xe9", false, false},
        {"t\xe9", false, false},
        {"[A-\xff]+", false, false},
        {"[Z-\xe0]", false, false},
        {"[\x80-\xff]+", true, true},
        {"[A-\xff]+", true, true},
        // Ranges with a letter at an end reaching past that letter's case block, ignoring case.
        {"[A-\x7f]+", false, false},
        {"[0-Z]", false, false},
        {"[A-z]", false, false},
        {"[\\[-z]", false, false},
        {"[a-f0-9]+", false, true},
        {"[!-/]", false, true},
        {"[A-z]", true, true},
    };
    for (const Case& c : cases) {
        auto p = params(RegularExpression, FindInFiles, c.pattern, c.matchCase);
        SearchRegex fast(p, true), present(p, false, false);
        ASSERT_EQ(fast.valid(), present.valid()) << c.pattern;
        EXPECT_EQ(fast.fast(), c.fast) << c.pattern;
        for (const std::string& text : texts) {
            for (auto [offset, count] :
                 {std::pair<size_t, size_t>{0, text.size()}, {text.size() / 3, text.size() / 2}}) {
                std::vector<RegexHit> a, b;
                EXPECT_EQ(fast.hits(text, offset, count, a) == SearchRegex::Outcome::Done,
                          present.hits(text, offset, count, b) == SearchRegex::Outcome::Done);
                ASSERT_EQ(a.size(), b.size())
                    << c.pattern << " in " << ::testing::PrintToString(text) << " at " << offset;
                for (size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i].position, b[i].position) << c.pattern << " hit " << i;
                    EXPECT_EQ(a[i].length, b[i].length) << c.pattern << " hit " << i;
                }
            }
        }
    }
}

// Expressions on which the present engine's parser never returns are refused like expressions
// that do not compile: no matches, and the call returns.
TEST(SearchMatching, ExpressionsThatHangTheParserAreRefused) {
    for (const char* pattern : {"9?+(?#x)b", "a++(?#)b", "[x]*+(?#c)d", "a{2}+(?#x)b"}) {
        auto p = params(RegularExpression, FindInFiles, pattern, true);
        SearchRegex regex(p);
        EXPECT_FALSE(regex.valid()) << pattern;
        std::vector<SearchMatch> m;
        p.findAll("a9b aab xd", m);
        EXPECT_TRUE(m.empty()) << pattern;
    }
    // A comment or a possessive repeat alone still works; '+' inside a class is no repeat.
    for (const char* pattern : {"a(?#x)b", "a++b", "[+(?#]x"}) {
        SearchRegex regex(params(RegularExpression, FindInFiles, pattern, true));
        EXPECT_TRUE(regex.valid()) << pattern;
    }
}
