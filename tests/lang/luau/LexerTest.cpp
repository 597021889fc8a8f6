/*
 * Runs the Luau lexer over short texts and checks the kinds, positions and contents of the tokens,
 * the decoding of escapes, and the mapping from positions back to byte offsets. Most tests go
 * through one helper that collects tokens up to and including the end marker, and a second helper
 * reduces those to plain type numbers for comparison. Lexemes point into the text they were read
 * from, so a test that looks at raw token data keeps its text alive, while names stay readable
 * through a shared name table.
 */
#include "lang/luau/Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Luau;

namespace {

// The returned lexemes may outlive the text, as when a caller passes a temporary. Types, locations
// and names can still be read then, but the data pointer cannot.
std::vector<Lexeme> tokenize(const std::string& text, bool skipComments = true) {
    // names stay valid after the call: the table lives as long as the test binary
    static Allocator namesAllocator;
    // Has to come after the allocator it is built on: statics are destroyed in reverse order, so
    // the table goes first.
    static AstNameTable names(namesAllocator);
    Lexer lexer(text.data(), text.size(), names);
    lexer.setSkipComments(skipComments);
    std::vector<Lexeme> result;
    // The bound turns a lexer that never reaches the end into a failed comparison instead of a
    // hang, because the result then lacks the final Eof.
    for (int guard = 0; guard < 1000; ++guard) {
        const Lexeme& l = lexer.next();
        result.push_back(l);
        if (l.type == Lexeme::Eof) break;
    }
    return result;
}

// Plain ints let named kinds and single characters share one list, since a token such as '?' has
// its character code as its type.
std::vector<int> types(const std::string& text) {
    std::vector<int> result;
    for (const Lexeme& l : tokenize(text)) result.push_back(int(l.type));
    return result;
}

}  // namespace

TEST(LuauLexer, TokenKindsOfLuaAndLuauOperators) {
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // Some rows fix where a token ends. In 0x10..y the number stops before the two dots. In `{ {1}
    // }` the inner braces pair up as tokens, and only the outer closing brace resumes the string.
    // An unfinished quoted string ends at the line break, so the x after it is a Name, while an
    // unclosed long string runs to the end of the text. The word continue is an ordinary Name.
    const Case cases[] = {
        {"a // b", {Lexeme::Name, Lexeme::FloorDiv, Lexeme::Name, Lexeme::Eof}},
        {"a += 1 a -= 1 a *= 1 a /= 1 a //= 1 a %= 1 a ^= 1 a ..= 'x'",
         {Lexeme::Name,      Lexeme::AddAssign, Lexeme::Number,       Lexeme::Name,           Lexeme::SubAssign,
          Lexeme::Number,    Lexeme::Name,      Lexeme::MulAssign,    Lexeme::Number,         Lexeme::Name,
          Lexeme::DivAssign, Lexeme::Number,    Lexeme::Name,         Lexeme::FloorDivAssign, Lexeme::Number,
          Lexeme::Name,      Lexeme::ModAssign, Lexeme::Number,       Lexeme::Name,           Lexeme::PowAssign,
          Lexeme::Number,    Lexeme::Name,      Lexeme::ConcatAssign, Lexeme::QuotedString,   Lexeme::Eof}},
        {"-> :: ? | & ...", {Lexeme::SkinnyArrow, Lexeme::DoubleColon, '?', '|', '&', Lexeme::Dot3, Lexeme::Eof}},
        {"== ~= <= >= .. ~",
         {Lexeme::Equal, Lexeme::NotEqual, Lexeme::LessEqual, Lexeme::GreaterEqual, Lexeme::Dot2, '~', Lexeme::Eof}},
        {"0b1010 1_000_000 0xFF .5 5. 1e-3 0x1p4",
         {Lexeme::Number, Lexeme::Number, Lexeme::Number, Lexeme::Number, Lexeme::Number, Lexeme::Number,
          Lexeme::Number, Lexeme::Eof}},
        {"0x10..y", {Lexeme::Number, Lexeme::Dot2, Lexeme::Name, Lexeme::Eof}},
        {"[[long]] [==[a]]b]==]", {Lexeme::RawString, Lexeme::RawString, Lexeme::Eof}},
        {"'a\\'b' \"\\z\n  c\"", {Lexeme::QuotedString, Lexeme::QuotedString, Lexeme::Eof}},
        {"`a{b}c{d}e`",
         {Lexeme::InterpStringBegin, Lexeme::Name, Lexeme::InterpStringMid, Lexeme::Name, Lexeme::InterpStringEnd,
          Lexeme::Eof}},
        {"`plain` `{ {1} }`",
         {Lexeme::InterpStringSimple, Lexeme::InterpStringBegin, '{', Lexeme::Number, '}', Lexeme::InterpStringEnd,
          Lexeme::Eof}},
        {"continue and or not local function end",
         {Lexeme::Name, Lexeme::ReservedAnd, Lexeme::ReservedOr, Lexeme::ReservedNot, Lexeme::ReservedLocal,
          Lexeme::ReservedFunction, Lexeme::ReservedEnd, Lexeme::Eof}},
        {"\"unfinished\nx", {Lexeme::BrokenString, Lexeme::Name, Lexeme::Eof}},
        {"[[never closed", {Lexeme::BrokenString, Lexeme::Eof}},
        {"[=x", {Lexeme::Malformed, Lexeme::Name, Lexeme::Eof}},
        {"[[a [[b]]", {Lexeme::Malformed, Lexeme::Eof}},
        {"x\x80", {Lexeme::Name, Lexeme::Error, Lexeme::Eof}},
    };
    for (const Case& c : cases) EXPECT_EQ(types(c.text), c.expected) << c.text;
}

TEST(LuauLexer, PositionsCountLinesByLineFeedAndColumnsInBytes) {
    // The carriage return adds no line of its own. The two bytes of é take indexes 1 and 2 and the
    // comment is skipped, which puts b at index 3.
    std::vector<Lexeme> l = tokenize("a\r\n  \xC3\xA9--x\n\tb = [[\nz]] c");
    // a | é is no name: error bytes | b | = | [[...]] | c
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[0].location, Location(Position(0, 0), Position(0, 1)));
    EXPECT_EQ(l[1].type, Lexeme::Error);
    EXPECT_EQ(l[1].location.begin, Position(1, 2));
    EXPECT_EQ(l[3].location.begin, Position(2, 1));  // b after the tab
    EXPECT_EQ(l[5].type, Lexeme::RawString);
    EXPECT_EQ(l[5].location, Location(Position(2, 5), Position(3, 3)));
    EXPECT_EQ(l[6].location.begin, Position(3, 4));
}

TEST(LuauLexer, CommentsAreTokensWhenNotSkipped) {
    static const std::string text = "-- line\n--[==[ block\n]==] --[[ open";  // lexemes point into it
    std::vector<Lexeme> l = tokenize(text, false);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].type, Lexeme::Comment);
    // The data starts after the two dashes, so the space that follows them is kept.
    EXPECT_EQ(std::string(l[0].data, l[0].getLength()), " line");
    EXPECT_EQ(l[1].type, Lexeme::BlockComment);
    EXPECT_EQ(l[1].location, Location(Position(1, 0), Position(2, 4)));
    EXPECT_EQ(l[2].type, Lexeme::BrokenComment);
    EXPECT_EQ(l[3].type, Lexeme::Eof);
}

TEST(LuauLexer, TokenizesAnArbitraryTailOfText) {
    // what the call tip does: the last bytes before the caret, cut anywhere
    std::string text = "local s = \"abc\" foo(bar(1), {2, 3}, ";
    // Some cuts fall inside the string literal, so its closing quote looks like an opening one.
    // Whatever the tail, the token list has to end with Eof.
    for (size_t cut = 0; cut < text.size(); ++cut) {
        std::vector<Lexeme> l = tokenize(text.substr(cut));
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back().type, Lexeme::Eof);
    }
    std::vector<Lexeme> tail = tokenize("foo(bar(1), {2, 3}, ");
    EXPECT_EQ(tail[0].type, Lexeme::Name);
    EXPECT_EQ(std::string(tail[0].name), "foo");
    EXPECT_EQ(tail[1].type, '(');
    EXPECT_EQ(tail[1].location.begin.column, 3u);
}

TEST(LuauLexer, DecodesEscapes) {
    struct Case {
        std::string in;
        std::string out;
        bool ok;
    };
    const Case cases[] = {
        {"a\\nb", "a\nb", true},     {"\\65\\066", "AB", true}, {"\\x41\\u{48}\\u{20AC}", "AH\xE2\x82\xAC", true},
        {"a\\z  \n  b", "ab", true}, {"\\q", "q", true},  // Lua 5.1 reads unknown escapes as the character
        {"\\xZZ", "xZZ", true},      {"\\256", "", false},      {"\\\n", "\n", true},
    };
    for (const Case& c : cases) {
        // Decoding rewrites the string in place, so each row works on a copy. After a failure the
        // contents are not compared.
        std::string s = c.in;
        EXPECT_EQ(Lexer::fixupQuotedString(s), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(s, c.out) << c.in;
        }
    }
}

TEST(LuauLexer, MapsTokenPositionsBackToByteOffsets) {
    // a call tip tokenises a window that starts mid-line: positions count from the window's start
    static const std::string text = "x = 1\nfoo(a,\n  b(";
    static Allocator allocator;
    static AstNameTable names(allocator);
    Lexer lexer(text.data(), text.size(), names);
    std::vector<std::pair<int, size_t>> opens;
    // next() returns a reference, so the pointer is taken afresh on each turn before the type is
    // tested.
    for (const Lexeme* l = &lexer.next(); l->type != Lexeme::Eof; l = &lexer.next())
        if (l->type == '(') opens.push_back({l->type, lexer.offsetOf(l->location.begin)});
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].second, text.find('('));
    EXPECT_EQ(opens[1].second, text.rfind('('));

    Lexer shifted(text.data() + 6, text.size() - 6, names, Position(1, 0));
    const Lexeme& foo = shifted.next();
    EXPECT_EQ(foo.location.begin, Position(1, 0));
    EXPECT_EQ(shifted.offsetOf(Position(2, 3)), text.rfind('(') - 6);
}
