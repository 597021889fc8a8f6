#pragma once

// Tokeniser for Lua 5.1 and the Luau additions (floor division, compound assignment, `continue`,
// `->`, `::`, `?`, `|`, `&`, back-tick strings with `{}` holes, 0b and '_' in numbers, \z \x \u{}
// escapes). Usable on its own: it needs only a buffer and a name table, never the whole text.

#include "lang/luau/Ast.h"

#include <string>
#include <vector>

namespace Luau {

struct Lexeme {
    enum Type {
        Eof = 0,

        // 1..255: the character itself (parentheses, operators of one character, ...)
        Char_END = 256,

        Equal,
        LessEqual,
        GreaterEqual,
        NotEqual,
        Dot2,
        Dot3,
        SkinnyArrow,
        DoubleColon,
        FloorDiv,

        InterpStringBegin,
        InterpStringMid,
        InterpStringEnd,
        InterpStringSimple,  // `text` without holes

        AddAssign,
        SubAssign,
        MulAssign,
        DivAssign,
        FloorDivAssign,
        ModAssign,
        PowAssign,
        ConcatAssign,

        RawString,     // [[...]], data is the text between the brackets
        QuotedString,  // "..." or '...', data is the undecoded text between the quotes
        Number,
        Name,

        Comment,       // -- to the end of the line, data is the text after "--"
        BlockComment,  // --[[ ... ]]

        BrokenString,   // unterminated string
        BrokenComment,  // unterminated block comment
        BrokenUnicode,
        BrokenInterpDoubleBrace,
        Malformed,  // a construct Lua rejects; data is the message (a static text)
        Error,      // a byte that starts no token; codepoint is the byte

        Reserved_BEGIN,
        ReservedAnd = Reserved_BEGIN,
        ReservedBreak,
        ReservedDo,
        ReservedElse,
        ReservedElseif,
        ReservedEnd,
        ReservedFalse,
        ReservedFor,
        ReservedFunction,
        ReservedIf,
        ReservedIn,
        ReservedLocal,
        ReservedNil,
        ReservedNot,
        ReservedOr,
        ReservedRepeat,
        ReservedReturn,
        ReservedThen,
        ReservedTrue,
        ReservedUntil,
        ReservedWhile,
        Reserved_END
    };

    Type type = Eof;
    Location location;

    union {
        const char* data;  // strings, numbers, comments, Malformed
        const char* name;  // Name (interned) and reserved words
        unsigned int codepoint;
    };

    Lexeme() : data(nullptr), length(0) {}
    Lexeme(const Location& locationArg, Type typeArg)
        : type(typeArg), location(locationArg), data(nullptr), length(0) {}
    Lexeme(const Location& locationArg, char character)
        : type(Type(static_cast<unsigned char>(character))), location(locationArg), data(nullptr), length(0) {}
    Lexeme(const Location& locationArg, Type typeArg, const char* dataArg, size_t size)
        : type(typeArg), location(locationArg), data(dataArg), length(unsigned(size)) {}

    unsigned int getLength() const { return length; }

    // Describes the token for error messages: 'end', '(', <eof>, identifier 'foo', ...
    std::string toString() const;

private:
    unsigned int length;
};

class Lexer {
public:
    Lexer(const char* buffer, size_t bufferSize, AstNameTable& names, Position startPosition = Position());

    void setSkipComments(bool skip) { skipComments = skip; }
    // With names off, Name lexemes carry no interned name (for quick scans without a name table's cost).
    void setReadNames(bool read) { readNames = read; }

    // Skips a first line that starts with '#' (as the stand-alone Lua loader does).
    void skipShebang();

    const Location& previousLocation() const { return prevLocation; }

    const Lexeme& next();
    const Lexeme& next(bool skipComments, bool updatePrevLocation);
    void nextline();

    Lexeme lookahead();

    const Lexeme& current() const { return lexeme; }

    // Byte offset of a position inside the buffer (columns are bytes, lines end at '\n').
    size_t offsetOf(const Position& pos) const;

    static bool isReserved(const std::string& word);

    // Decodes the escapes of a quoted string body in place; false when one is malformed.
    static bool fixupQuotedString(std::string& data);
    // Drops the first line break of a long string, as Lua does.
    static void fixupMultilineString(std::string& data);

private:
    char peekch() const { return offset < bufferSize ? buffer[offset] : 0; }
    char peekch(size_t lookahead) const { return offset + lookahead < bufferSize ? buffer[offset + lookahead] : 0; }
    bool atEnd() const { return offset >= bufferSize; }
    Position position() const { return Position(line, unsigned(offset - lineOffset)); }

    void consume();
    void consumeAny();

    Lexeme readCommentBody();
    int skipLongSeparator();
    Lexeme readLongString(const Position& start, int sep, Lexeme::Type ok, Lexeme::Type broken);
    void readBackslashInString();
    Lexeme readQuotedString();
    Lexeme readInterpolatedStringBegin();
    Lexeme readInterpolatedStringSection(const Position& start, Lexeme::Type formatType, Lexeme::Type endType);
    Lexeme readNumber(const Position& start, size_t startOffset);
    Lexeme readNext();

    const char* buffer;
    size_t bufferSize;
    size_t offset = 0;
    unsigned int line;
    unsigned int startLine;
    unsigned int startColumn;
    size_t lineOffset;  // offset of the current line's first byte (may be "negative" for a start column)

    Lexeme lexeme;
    Location prevLocation;
    AstNameTable& names;
    bool skipComments = false;
    bool readNames = true;

    enum class BraceType { InterpolatedString, Normal };
    std::vector<BraceType> braceStack;
};

inline bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f'; }

}  // namespace Luau
