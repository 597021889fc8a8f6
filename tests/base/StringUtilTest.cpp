/*
 * Checks the text helpers: trimming, splitting, escaping, number parsing, case-blind comparison,
 * conversion between Latin-1, UTF-8 and UTF-16, similarity and formatting. Most tests run a table
 * of inputs through one function and compare both the output and the returned count or end
 * pointer. The conversions differ in how they treat bad input, so their tables spell out what is
 * dropped, replaced or kept. One test switches the process-wide locale and puts it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/StringUtil.h"

using Parts = std::vector<std::string>;

TEST(StringUtil, TrimRemovesOnlySpaceTabLfCr) {
    EXPECT_EQ(StringUtil::trim(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(StringUtil::trim(" \t \r\n"), "");
    // Vertical tab and form feed count as white space for isspace but are kept here.
    EXPECT_EQ(StringUtil::trim("\va\f"), "\va\f");
}

TEST(StringUtil, Split) {
    struct Case {
        const char* text;
        const char* sep;
        bool trimParts, skipLeading;
        uint32_t count;
        Parts parts;
    };
    // The separator is matched as a whole string, and an empty one never matches. With
    // skipLeading, a separator at the very start is taken as text: ";a;b" gives ";a" and "b". A
    // text that is empty, or empty after trimming, returns 0 although one empty part is appended,
    // so the returned count and the size of the list can differ.
    const Case cases[] = {
        {"a;b;", ";", false, true, 3, {"a", "b", ""}},
        {"", ";", false, true, 0, {""}},
        {"abc", ";", false, true, 1, {"abc"}},
        {" a ; b ", ";", true, true, 2, {"a", "b"}},
        {" a ; b ", ";", false, true, 2, {" a ", " b "}},
        {";a;b", ";", false, true, 2, {";a", "b"}},
        {";a;b", ";", false, false, 3, {"", "a", "b"}},
        {"a::b::::c", "::", false, true, 4, {"a", "b", "", "c"}},
        {"::a::b", "::", false, true, 2, {"::a", "b"}},
        {"  ", ";", true, true, 0, {""}},
        {"a;b", "", false, true, 1, {"a;b"}},
    };
    for (const Case& c : cases) {
        Parts parts;
        EXPECT_EQ(StringUtil::split(c.text, c.sep, parts, c.trimParts, c.skipLeading), c.count) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
    // Earlier content of the list stays, and decides the count of a text without separator.
    Parts parts{"kept"};
    EXPECT_EQ(StringUtil::split("", ";", parts, false, true), 1u);
    EXPECT_EQ(parts, (Parts{"kept", ""}));
}

TEST(StringUtil, SplitCString) {
    struct Case {
        const char* text;
        Parts parts;
    };
    // Here a separator ends a part, and the rest after the last one is added only if it is not
    // empty. So "a;;b;" gives three parts, ";" gives one empty part and "" gives none. split would
    // report an empty last part for "a;b;" instead.
    const Case cases[] = {
        {"a;;b;", {"a", "", "b"}}, {"", {}}, {";", {""}}, {"a", {"a"}}, {";a", {"", "a"}},
    };
    for (const Case& c : cases) {
        Parts parts;
        EXPECT_EQ(StringUtil::splitCString(c.text, ";", parts), c.parts.size()) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
}

TEST(StringUtil, XmlEscapingRoundTrips) {
    // Includes an existing &amp;, whose ampersand must be escaped again for the round trip to
    // hold. The apostrophe is left as it is when escaping, though unescaping understands &apos;.
    std::string s = "a & b\nc\r\"<x>' &amp;";
    std::string e = s;
    StringUtil::escapeXml(e);
    EXPECT_EQ(e, "a &amp; b&#xA;c&#xD;&quot;&lt;x&gt;' &amp;amp;");
    StringUtil::unescapeXml(e);
    EXPECT_EQ(e, s);

    // The result of a replacement must not be read again: &amp;lt; becomes the text &lt; and not a
    // less-than sign.
    std::string once = "&amp;lt;&apos;";
    StringUtil::unescapeXml(once);
    EXPECT_EQ(once, "&lt;'");
}

TEST(StringUtil, UnescapeControlChars) {
    EXPECT_EQ(StringUtil::unescapeControlChars("a\\tb\\nc\\vd\\fe\\rf"), "a\tb\nc\vd\fe\rf");
    EXPECT_EQ(StringUtil::unescapeControlChars("line\\n"), "line\n");
    // A doubled backslash is not an escape. The first one is copied, and the second forms a line
    // break with the n after it. An unknown escape and a lone backslash at the end stay unchanged.
    EXPECT_EQ(StringUtil::unescapeControlChars("\\x\\\\n\\"), "\\x\\\n\\");
}

TEST(StringUtil, ParseIntAndUnsigned) {
    struct Case {
        const char* text;
        int32_t value;
        size_t used;
    };
    // The prefixes 0x, 0b and 0o select the base, while a plain leading zero does not mean octal:
    // "08" is 8. Parsing stops at the first digit outside the base, so "0b102" reads binary 10 and
    // uses 4 characters. Values wrap modulo 2^32, which turns 4294967295 into -1. Leading spaces
    // are not skipped, and a lone sign or prefix is consumed with the value 0.
    const Case cases[] = {
        {"-0x1F", -31, 5}, {"08", 8, 2},           {"0b102", 2, 4},       {"0o17", 15, 4},
        {"0X10g", 16, 4},  {"12ab", 12, 2},        {"-", 0, 1},           {"0x", 0, 2},
        {"abc", 0, 0},     {"4294967295", -1, 10}, {"4294967296", 0, 10}, {"-2147483648", INT32_MIN, 11},
        {" 1", 0, 0},
    };
    for (const Case& c : cases) {
        // A start value other than 0 shows that the output is set even when no digit is found.
        int32_t v = 123;
        const char* end = StringUtil::parseInt(c.text, v);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
    }
    uint32_t u = 0;
    const char* text = "0xFFFFFFFF";
    EXPECT_EQ(StringUtil::parseUnsigned(text, u), text + 10);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    text = "-1";
    // The unsigned parser accepts no sign: it consumes nothing and still sets the value to 0,
    // replacing the one from the call before.
    EXPECT_EQ(StringUtil::parseUnsigned(text, u), text);
    EXPECT_EQ(u, 0u);
}

TEST(StringUtil, ParseDouble) {
    struct Case {
        const char* text;
        double value;
        size_t used;
    };
    // Leading spaces are skipped here, unlike in parseInt. Just a small e starts an exponent, and
    // it is consumed only if digits follow: "3e" uses 1 character, "3e+2" all 4. A leading plus is
    // not accepted.
    const Case cases[] = {
        {"  -1.5e2", -150.0, 8}, {"2E3", 2.0, 1},    {"+1", 0.0, 0},   {"1.", 1.0, 2}, {"0.25x", 0.25, 4},
        {"3e", 3.0, 1},          {"3e+2", 300.0, 4}, {"5e-1", 0.5, 4}, {"-", 0.0, 1},  {"1e17", 1e17, 4},
    };
    for (const Case& c : cases) {
        double v = 99;
        const char* end = StringUtil::parseDouble(c.text, c.text + std::strlen(c.text), v);
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
    }
    // Never past end.
    const char* t = "12345";
    double v;
    EXPECT_EQ(StringUtil::parseDouble(t, t + 2, v), t + 2);
    EXPECT_EQ(v, 12.0);
    // A huge exponent saturates instead of looping for ever.
    t = "1e4000000000";
    StringUtil::parseDouble(t, t + std::strlen(t), v);
    EXPECT_TRUE(std::isinf(v));
}

TEST(StringUtil, CaseInsensitiveSearch) {
    EXPECT_STREQ(StringUtil::findNoCase("Hello World", "WORLD"), "World");
    EXPECT_EQ(StringUtil::findNoCase("abc", "abcd"), nullptr);
    EXPECT_EQ(StringUtil::findNoCase(nullptr, "a"), nullptr);
    const char* text = "abc";
    EXPECT_EQ(StringUtil::findNoCase(text, ""), text);
    // The match at index 0 fails on its third letter, and the search must resume at index 1, not
    // behind the letters already compared.
    EXPECT_STREQ(StringUtil::findNoCase("aaab", "AAB"), "aab");
    EXPECT_TRUE(StringUtil::endsWithNoCase("Script.LUA", ".lua"));
    EXPECT_TRUE(StringUtil::endsWithNoCase("x", ""));
    EXPECT_FALSE(StringUtil::endsWithNoCase("a", "ba"));
    std::string s = "MiXeD 1";
    StringUtil::toLower(s);
    EXPECT_EQ(s, "mixed 1");
}

// One set of case-blind helpers: ASCII letters fold, every other byte compares as it is, whatever
// the locale (GTK sets the user's locale at start-up).
TEST(StringUtil, CaseBlindHelpersFoldAsciiOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The pairs [ and {, and @ and `, differ by 0x20 just as A and a do, so folding by that bit
    // without a range check would make them equal.
    const Case cases[] = {
        {"Script.LUA", "script.lua", true},
        {"My Games", "MY GAMES", true},
        {"", "", true},
        {"\xC9t\xE9", "\xE9T\xE9", false},  // Latin-1 letters are not folded
        {"\xC3\x89", "\xC3\xA9", false},    // nor UTF-8 ones
        {"[", "{", false},
        {"@", "`", false},  // neighbours of the letter ranges
        {"abc", "abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::equalsNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(StringUtil::compareNoCase(c.a, c.b) == 0, c.equal) << c.a << " " << c.b;
    }
    EXPECT_TRUE(StringUtil::startsWithNoCase("%GameUserProfile%/x", "%gameuserprofile%/"));
    EXPECT_FALSE(StringUtil::startsWithNoCase("%game", "%gameuserprofile%/"));
    EXPECT_TRUE(StringUtil::endsWithNoCase("/X64/", "/x64/"));
    EXPECT_EQ(StringUtil::toLowerCopy("A\xC9Z"), "a\xC9z");
    EXPECT_LT(StringUtil::compareNoCase("abc", "ABCD"), 0);
    EXPECT_GT(StringUtil::compareNoCase("b", "A"), 0);
    // As signed char, 0xE9 would be negative and sort before Z.
    EXPECT_GT(StringUtil::compareNoCase("\xE9", "Z"), 0);  // bytes compare unsigned

    // The C library's strcasecmp in the "C" locale folds the same letters: the order agrees on
    // random texts over every non-zero byte.
    const char* before = setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = before ? before : "C";
    setlocale(LC_CTYPE, "C");
    // A fixed seed gives the same texts in each run, so the round number printed on failure can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string a, b;
        // Adding 1 to a remainder of 255 gives 1 to 255. A zero byte would end the text early for
        // strcasecmp, but not for a std::string.
        for (size_t n = next() % 4; n > 0; --n) a += char(1 + (next() >> 16) % 255);
        // b starts as a copy and gets at most two changed bytes. Independent random texts would
        // nearly always differ at once and seldom test the folding.
        b = a;
        for (size_t n = next() % 3; n > 0; --n) {
            if (b.empty()) break;
            char& c = b[(next() >> 8) % b.size()];
            // The cast matters: toupper is undefined for negative values other than EOF, which a
            // plain char above 0x7F could produce.
            c = (next() & 1) ? char(std::toupper(static_cast<unsigned char>(c))) : char(1 + (next() >> 16) % 255);
        }
        int expected = strcasecmp(a.c_str(), b.c_str());
        // strcasecmp promises only the sign of its result, while compareNoCase is expected to
        // return exactly -1, 0 or 1.
        expected = expected < 0 ? -1 : (expected > 0 ? 1 : 0);
        ASSERT_EQ(StringUtil::compareNoCase(a, b), expected) << round;
    }
    setlocale(LC_CTYPE, saved.c_str());
}

TEST(StringUtil, Latin1AndUtf8) {
    std::string out;
    // Returns the number of UTF-8 bytes: one for the a and two for each byte above 0x7F.
    EXPECT_EQ(StringUtil::latin1ToUtf8("a\xFF\xE9", out), 5u);
    EXPECT_EQ(out, "a\xC3\xBF\xC3\xA9");

    char buffer[16];
    // A null target just counts the characters, without the terminator, so callers must allocate
    // one more.
    EXPECT_EQ(StringUtil::utf8ToLatin1("\xC3\xBF", nullptr), 1u);
    EXPECT_EQ(StringUtil::utf8ToLatin1("\xC3\xBF", buffer), 1u);
    EXPECT_STREQ(buffer, "\xFF");
    // U+20AC is dropped; the rest stays.
    EXPECT_EQ(StringUtil::utf8ToLatin1("a\xE2\x82\xAC"
                                       "b",
                                       buffer),
              2u);
    EXPECT_STREQ(buffer, "ab");
    // Round trip of every Latin-1 byte.
    std::string all;
    // Starts at 1 because both conversions take zero-terminated text.
    for (int c = 1; c < 256; ++c) all += char(c);
    StringUtil::latin1ToUtf8(all.c_str(), out);
    std::vector<char> back(StringUtil::utf8ToLatin1(out.c_str(), nullptr) + 1);
    StringUtil::utf8ToLatin1(out.c_str(), back.data());
    EXPECT_EQ(std::string(back.data()), all);
    // A byte that cannot start a sequence, a cut-off sequence and an encoded zero end it.
    EXPECT_EQ(StringUtil::utf8ToLatin1("ab\x80"
                                       "cd",
                                       buffer),
              2u);
    EXPECT_EQ(StringUtil::utf8ToLatin1("ab\xC3", buffer), 2u);
    EXPECT_EQ(StringUtil::utf8ToLatin1("ab\xC0\x80"
                                       "cd",
                                       buffer),
              2u);
    EXPECT_STREQ(buffer, "ab");
}

TEST(StringUtil, EncodeUtf8) {
    struct Case {
        uint32_t code;
        const char* bytes;
    };
    // The encoder does not judge the code point: the surrogate 0xD800 gets its three bytes, and
    // values beyond Unicode are accepted up to 0x1FFFFF, the most that the 21 payload bits of four
    // bytes can hold.
    const Case cases[] = {{0x41, "A"},
                          {0xE9, "\xC3\xA9"},
                          {0x20AC, "\xE2\x82\xAC"},
                          {0xD800, "\xED\xA0\x80"},
                          {0x1F600, "\xF0\x9F\x98\x80"},
                          {0x1FFFFF, "\xF7\xBF\xBF\xBF"}};
    for (const Case& c : cases) {
        char out[4];
        uint32_t n = StringUtil::encodeUtf8(c.code, out);
        // Built from pointer and count because the encoder writes no terminator.
        EXPECT_EQ(std::string(out, n), c.bytes) << c.code;
    }
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(StringUtil::encodeUtf8(0x200000, out), 0u);
    EXPECT_EQ(out[0], 'x');
}

TEST(StringUtil, Utf8ToUtf16Buffer) {
    char16_t out[8];
    // The conversion stops with two units left, one of them for the terminator. A size of 4
    // therefore holds "ab", and the size of 2 used below holds nothing but the terminator.
    StringUtil::utf8ToUtf16("abcd", out, 4);
    EXPECT_EQ(std::u16string(out), u"ab");
    StringUtil::utf8ToUtf16(
        "a\xF0\x9F\x98\x80\xED\xA0\x80"
        "b",
        out, 8);
    EXPECT_EQ(std::u16string(out), u"a\U0001F600b");  // the surrogate code point is dropped
    out[0] = u'x';
    StringUtil::utf8ToUtf16("abc", out, 2);
    EXPECT_EQ(out[0], 0);

    // Malformed bytes become U+FFFD one by one and take none of the bytes after them.
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    // After a bad byte, decoding resumes at the very next one. In "a\xE2\x82z" the two bytes of
    // the unfinished sequence give one replacement each and the z survives.
    const Case cases[] = {
        {"/opt/d\xE9j\xE0/bin", u"/opt/d\uFFFDj\uFFFD/bin"},  // Latin-1 letters
        {"a\xE9", u"a\uFFFD"},
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},  // cut off by the end of the text
        {"a\xE2\x82z", u"a\uFFFD\uFFFDz"},
        {"\xC0\xAF/", u"\uFFFD\uFFFD/"},  // overlong
        {"\x80\xBF\"", u"\uFFFD\uFFFD\""},
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        char16_t wide[64];
        StringUtil::utf8ToUtf16(c.utf8, wide, 64);
        EXPECT_EQ(std::u16string(wide), c.utf16) << c.utf8;
    }
}

TEST(StringUtil, WideConversionsRoundTripAndReplaceInvalidInput) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // UTF-8 after the round trip
    };
    // Encoded surrogates are treated differently from utf8ToUtf16: there they are dropped, here
    // each of their three bytes becomes U+FFFD. A replaced byte comes back as EF BF BD, so the
    // round trip restores valid text only.
    const Case cases[] = {
        {"plain", u"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\x80"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},                                                                            // stray continuation byte
        {"a\xE2\x82", u"a\uFFFD\uFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                     // cut off at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::u16string wide;
        StringUtil::utf8ToWide(c.utf8, wide);
        EXPECT_EQ(wide, c.utf16) << c.utf8;
        // The caller owns the returned array, which must be released with delete[]; the array form
        // of unique_ptr does that.
        std::unique_ptr<char16_t[]> newWide(StringUtil::utf8ToNewWideString(c.utf8.c_str()));
        EXPECT_EQ(std::u16string(newWide.get()), c.utf16) << c.utf8;
        std::string back;
        StringUtil::utf16ToUtf8(wide, back);
        EXPECT_EQ(back, c.back) << c.utf8;
    }
    // Unpaired surrogates in UTF-16 are kept as code points of their own.
    std::string out;
    // The a between them keeps the two surrogates from touching. Their encoded forms are not valid
    // UTF-8, so utf8ToWide would not turn them back into surrogates.
    StringUtil::utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"a" + std::u16string(1, char16_t(0xD800)), out);
    EXPECT_EQ(out,
              "\xED\xB0\x80"
              "a\xED\xA0\x80");
}

TEST(StringUtil, Utf16ToUtf8BufferStopsWithFiveBytesLeft) {
    char out[StringUtil::utf16ToUtf8BufferSize + 8];
    // The 8 extra bytes lie behind the space the function may use and show any write past it.
    std::memset(out, 'X', sizeof out);
    std::u16string longText(300, u'\u20AC');  // three bytes each
    StringUtil::utf16ToUtf8Buffer(longText.c_str(), out);
    // 86 characters fill 258 bytes; then fewer than 5 are left.
    EXPECT_EQ(std::strlen(out), 258u);
    EXPECT_EQ(out[StringUtil::utf16ToUtf8BufferSize], 'X');

    std::u16string ascii(300, u'a');
    StringUtil::utf16ToUtf8Buffer(ascii.c_str(), out);
    // Together with the 258 above this fits a size of 260. After 255 bytes 5 are left, enough for
    // the longest character of 4 bytes and the terminator, so one more character is written. After
    // 256 just 4 are left and the loop ends, even though another a would fit.
    EXPECT_EQ(std::strlen(out), 256u);

    StringUtil::utf16ToUtf8Buffer(u"C:\\Win\U0001F600", out);
    EXPECT_STREQ(out, "C:\\Win\xF0\x9F\x98\x80");
}

TEST(StringUtil, Utf8CharLength) {
    struct Case {
        const char* bytes;
        uint32_t length;
    };
    // Returns 0 for anything that is not valid UTF-8, and the rows sit on both sides of the
    // limits: E0 9F is overlong while E0 A0 is the first valid form, ED A0 starts the surrogates,
    // and F4 90 lies above U+10FFFF. In a sequence that is cut short, the terminator counts as a
    // bad continuation byte.
    const Case cases[] = {
        {"a", 1},
        {"\xC2\x80", 2},
        {"\xC1\xBF", 0},
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\x80", 0},
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},
        {"\xF0\x90\x80\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\xE1\x80", 0},
        {"\x80", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::getUtf8CharLength(c.bytes), c.length) << int((unsigned char)c.bytes[0]);
}

TEST(StringUtil, JaroSimilarity) {
    EXPECT_FLOAT_EQ(StringUtil::getJaroSimilarity("same", "same"), 1.0f);
    // All 6 letters match, and the swapped T and H count as one transposition: (6/6 + 6/6 + 5/6) /
    // 3 = 0.944.
    EXPECT_NEAR(StringUtil::getJaroSimilarity("MARTHA", "MARHTA"), 0.944f, 0.001f);
    // D, I, O and N match, but the two X are too far apart: (4/5 + 4/8 + 4/4) / 3 = 0.767.
    EXPECT_NEAR(StringUtil::getJaroSimilarity("DIXON", "DICKSONX"), 0.767f, 0.001f);
    EXPECT_EQ(StringUtil::getJaroSimilarity("", "abc"), 0.0f);
    EXPECT_EQ(StringUtil::getJaroSimilarity("abc", "xyz"), 0.0f);
    // Long strings give the same result as the short path would; an unmatched first character
    // does not make it 0.
    std::string a = "#" + std::string(70, 'a');
    std::string b = std::string(70, 'a');
    // Of the 71 characters of a, 70 match, as do all 70 of b, and none is out of order, hence the
    // final 1.
    float expected = (70.0f / 71 + 70.0f / 70 + 1.0f) / 3;
    EXPECT_NEAR(StringUtil::getJaroSimilarity(a, b), expected, 1e-5f);
    std::string l1 = std::string(100, 'x') + "abc", l2 = std::string(100, 'x') + "abc";
    EXPECT_FLOAT_EQ(StringUtil::getJaroSimilarity(l1, l2), 1.0f);
}

TEST(StringUtil, FormatNew) {
    // The result is a new array that belongs to the caller, sized to the text: 403 characters and
    // the terminator here.
    std::unique_ptr<char[]> s(StringUtil::formatNew("%s-%d", std::string(400, 'a').c_str(), 42));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(s.get()), std::string(400, 'a') + "-42");
}

TEST(StringUtil, EscapeForLogShowsEveryByteOnOneLineAndCutsLongTexts) {
    // The limit counts bytes of the input, not of the escaped output, and a text of exactly that
    // length gets no suffix. Backslashes are doubled so that an escape can be told from the same
    // characters in the input. Valid UTF-8 passes through, while stray bytes are shown in hex. The
    // text with a zero byte needs its explicit length of 29, or the string would end at the zero.
    const struct {
        std::string text;
        size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"scripts/main.lua", 240, "scripts/main.lua"},
        {std::string("scripts/main.lua\0../../secret", 29), 240, "scripts/main.lua\\0../../secret"},
        {"a\r\nError: forged\tline", 240, "a\\r\\nError: forged\\tline"},
        {"back\\slash", 240, "back\\\\slash"},
        {"\x01\x1b[31m\x7f", 240, "\\x01\\x1B[31m\\x7F"},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", 240, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad \xff\xc3 \x80 \xe2\x82", 240, "bad \\xFF\\xC3 \\x80 \\xE2\\x82"},
        {"abcdef", 3, "abc... (6 bytes)"},
        {"ab\xc3\xbc", 3, "ab\\xC3... (4 bytes)"},  // a sequence cut by the limit is not copied half
        {"abc", 3, "abc"},
        {"", 240, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StringUtil::escapeForLog(c.text, c.maxBytes), c.expected) << c.text;
    // Without an argument the limit is 240 bytes. The suffix comes on top of it and gives the full
    // length.
    const std::string cut = StringUtil::escapeForLog(std::string(4000, 'n'));
    EXPECT_EQ(cut, std::string(240, 'n') + "... (4000 bytes)");
}
