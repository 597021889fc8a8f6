/*
 * Cuts a text into lexemes on demand. next skips white space and calls readNext, which picks a
 * reader by the first character; the readers advance offset, and line and lineOffset follow at
 * line breaks so that positions can be derived. A stack of open braces tells whether a '}' ends a
 * plain block or resumes an interpolated string. String, number and comment lexemes point into the
 * buffer with escapes still undecoded, so the buffer must outlive them. The two fixup functions
 * turn such raw text into the string's value afterwards.
 */
#include "lang/luau/Lexer.h"

namespace Luau {

namespace {

// The index in this table is added to Reserved_BEGIN to get a lexeme type and subtracted again to
// get the word, so the order here has to match the order of the reserved types in the enum.
const char* const kReserved[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                 "for", "function", "if",     "in",   "local",  "nil",   "not",
                                 "or",  "repeat",   "return", "then", "true",   "until", "while"};

// Setting the bit of ' ' folds upper case onto lower case: 'A' (65) becomes 97, which gives 0
// after the subtraction. Characters below 'a' wrap to huge unsigned values and fail the same
// comparison. '_' maps to 30, outside the 26 letters, and needs its own test.
bool isAlpha(char ch) { return unsigned((ch | ' ') - 'a') < 26 || ch == '_'; }

bool isDigit(char ch) { return unsigned(ch - '0') < 10; }

bool isHexDigit(char ch) { return isDigit(ch) || unsigned((ch | ' ') - 'a') < 6; }

Lexeme::Type reservedType(const char* s, size_t n) {
    // The table runs from "do" (2 letters) to "function" (8), with first letters from 'a' to 'w',
    // so most other names leave here without a search. Testing the length first also keeps s[0]
    // from being read when n is 0.
    if (n < 2 || n > 8 || !(s[0] >= 'a' && s[0] <= 'w')) return Lexeme::Name;
    for (size_t i = 0; i < sizeof(kReserved) / sizeof(kReserved[0]); ++i) {
        const char* k = kReserved[i];
        // s is a slice of the buffer without a terminator, so the lengths are compared before the
        // bytes.
        if (k[0] == s[0] && std::strlen(k) == n && std::memcmp(k, s, n) == 0)
            return Lexeme::Type(Lexeme::Reserved_BEGIN + i);
    }
    return Lexeme::Name;
}

}  // namespace

std::string Lexeme::toString() const {
    switch (type) {
        case Eof: return "<eof>";
        case Equal: return "'=='";
        case LessEqual: return "'<='";
        case GreaterEqual: return "'>='";
        case NotEqual: return "'~='";
        case Dot2: return "'..'";
        case Dot3: return "'...'";
        case SkinnyArrow: return "'->'";
        case DoubleColon: return "'::'";
        case FloorDiv: return "'//'";
        case AddAssign: return "'+='";
        case SubAssign: return "'-='";
        case MulAssign: return "'*='";
        case DivAssign: return "'/='";
        case FloorDivAssign: return "'//='";
        case ModAssign: return "'%='";
        case PowAssign: return "'^='";
        case ConcatAssign: return "'..='";
        case InterpStringBegin:
        case InterpStringMid:
        case InterpStringEnd:
        case InterpStringSimple: return "interpolated string";
        case RawString:
        case QuotedString: return "string";
        // A number of up to 40 characters is quoted in full; a longer one is described by the bare
        // word to keep messages short.
        case Number: return data && length <= 40 ? "'" + std::string(data, length) + "'" : "number";
        // The name is null when the lexer ran with readNames off.
        case Name: return name ? "identifier '" + std::string(name) + "'" : "identifier";
        case Comment:
        case BlockComment: return "comment";
        case BrokenString: return "malformed string";
        case BrokenComment: return "unfinished comment";
        case BrokenUnicode: return "invalid UTF-8 sequence";
        case BrokenInterpDoubleBrace: return "'{{', which is invalid (did you mean '\\{'?)";
        // For this type data holds the message itself rather than a slice of the source.
        case Malformed: return data ? data : "malformed token";
        case Error: {
            char buf[16];
            snprintf(buf, sizeof(buf), "'\\x%02X'", codepoint & 0xff);
            return buf;
        }
        default:
            // Single-character lexemes use the character's code as their type, so '+' prints as
            // itself, while a code outside the printable ASCII range is shown in hexadecimal, such
            // as '\x07'.
            if (type > 0 && type < Char_END) {
                char ch = char(type);
                if (ch >= 32 && ch < 127) return std::string("'") + ch + "'";
                char buf[16];
                snprintf(buf, sizeof(buf), "'\\x%02X'", unsigned(type) & 0xff);
                return buf;
            }
            if (type >= Reserved_BEGIN && type < Reserved_END)
                return std::string("'") + kReserved[type - Reserved_BEGIN] + "'";
            return "<unknown>";
    }
}

// The column is derived by subtracting lineOffset from an offset. With a start column of 5,
// lineOffset wraps around to the unsigned form of -5, and offset 3 gives column 8.
Lexer::Lexer(const char* bufferArg, size_t bufferSizeArg, AstNameTable& namesArg, Position startPosition)
    : buffer(bufferArg),
      bufferSize(bufferSizeArg),
      line(startPosition.line),
      startLine(startPosition.line),
      startColumn(startPosition.column),
      lineOffset(size_t(0) - startPosition.column),
      lexeme(Location(startPosition, 0), Lexeme::Eof),
      names(namesArg) {}

// Works only before anything has been consumed. The line break is left in place so that next
// counts it and the following line gets its right number.
void Lexer::skipShebang() {
    if (offset == 0 && peekch() == '#')
        while (!atEnd() && peekch() != '\n') ++offset;
}

size_t Lexer::offsetOf(const Position& pos) const {
    // Positions count lines from the start position given to the constructor.
    size_t off = 0;
    // Scans from the start of the buffer, so the cost grows with the position. The start column
    // matters on the first line alone: with a start column of 5, column 7 there is offset 2, while
    // on later lines the column is added to the offset where the line begins.
    unsigned l = startLine;
    while (l < pos.line && off < bufferSize) {
        if (buffer[off] == '\n') ++l;
        ++off;
    }
    return l == startLine ? off + pos.column - startColumn : off + pos.column;
}

bool Lexer::isReserved(const std::string& word) { return reservedType(word.data(), word.size()) != Lexeme::Name; }

// Does no line counting, so it must not be used on a '\n'; consumeAny is for characters that may
// be one.
void Lexer::consume() { ++offset; }

void Lexer::consumeAny() {
    if (peekch() == '\n') {
        ++line;
        // The next line begins right after the break, and that offset becomes its column 0.
        lineOffset = offset + 1;
    }
    ++offset;
}

const Lexeme& Lexer::next() { return next(skipComments, true); }

const Lexeme& Lexer::next(bool skip, bool updatePrevLocation) {
    // comments are skipped here (not in readNext) so that callers can still see them
    do {
        while (isSpace(peekch())) consumeAny();
        // lexeme still holds the previous token here. The flag is cleared after the first round,
        // so comments skipped in later rounds do not replace it: after "a --x" and a line with b,
        // prevLocation is that of a. An unfinished comment has its own type and is not skipped.
        if (updatePrevLocation) prevLocation = lexeme.location;
        lexeme = readNext();
        updatePrevLocation = false;
    } while (skip && (lexeme.type == Lexeme::Comment || lexeme.type == Lexeme::BlockComment));
    return lexeme;
}

// Drops the rest of the current line, then reads the first lexeme after it. The break itself is
// left for next, which counts it.
void Lexer::nextline() {
    while (!atEnd() && peekch() != '\n') consume();
    next();
}

// Reads one lexeme ahead and puts the scanning state back. The brace stack belongs to that state,
// because reading a brace or a piece of an interpolated string changes it; without the copy, the
// real read of the same '}' would find its entry already gone.
Lexeme Lexer::lookahead() {
    size_t savedOffset = offset;
    unsigned savedLine = line;
    size_t savedLineOffset = lineOffset;
    Lexeme savedLexeme = lexeme;
    Location savedPrev = prevLocation;
    std::vector<BraceType> savedBraces = braceStack;

    next();
    Lexeme result = lexeme;

    offset = savedOffset;
    line = savedLine;
    lineOffset = savedLineOffset;
    lexeme = savedLexeme;
    prevLocation = savedPrev;
    braceStack = std::move(savedBraces);
    return result;
}

// At '[': counts '=' of a long bracket. Returns the level when a second '[' follows, -1 for a
// lone '[', and -(level)-2 for "[=" not followed by '['. Consumes what it counted.
int Lexer::skipLongSeparator() {
    // The character at the start is remembered, so the same code measures closing brackets. "[==["
    // gives 2, "[" alone gives -1 and "[=" without a second bracket gives -2; a failure is thus
    // negative and cannot equal a level. The second bracket is left unread.
    char start = peekch();
    consume();
    int count = 0;
    while (peekch() == '=') {
        consume();
        ++count;
    }
    return peekch() == start ? count : (-count) - 1;
}

Lexeme Lexer::readLongString(const Position& start, int sep, Lexeme::Type ok, Lexeme::Type broken) {
    // at the second '[' of the opening bracket
    consume();
    size_t startOffset = offset;
    const char* nestedError = nullptr;

    while (!atEnd()) {
        char ch = peekch();
        if (ch == ']') {
            // A bracket of another level is plain content. Its last ']' was not consumed and can
            // open the real end: in "]=]]" at level 0 the first ']' fails with level 1, and the
            // two at the end then close the string.
            if (skipLongSeparator() == sep) {
                // offset is at the second ']', and the first one lies sep + 1 characters before
                // it. For "[=[ab]=]" the content starts at 3 and offset is 7, so endOffset is 5
                // and the length 2.
                size_t endOffset = offset - sep - 1;
                consume();  // the closing ']'
                if (nestedError)
                    return Lexeme(Location(start, position()), Lexeme::Malformed, nestedError,
                                  std::strlen(nestedError));
                return Lexeme(Location(start, position()), ok, buffer + startOffset, endOffset - startOffset);
            }
        } else if (ch == '[' && sep == 0) {
            // Lua 5.1 refuses "[[" inside a level-0 long string or comment
            if (skipLongSeparator() == 0) {
                // The first nesting is remembered and scanning goes on to the closing bracket, so
                // the error covers the whole literal and the next lexeme starts behind it.
                if (!nestedError)
                    nestedError =
                        ok == Lexeme::RawString
                            ? "Nesting of [[...]] in a long string is not allowed in Lua 5.1; use [=[...]=]"
                            : "Nesting of [[...]] in a long comment is not allowed in Lua 5.1; use --[=[...]=]";
                consume();
            }
        } else
            consumeAny();
    }
    // The end of the text came before a matching bracket; this outweighs a nesting error found on
    // the way.
    return Lexeme(Location(start, position()), broken);
}

// Steps over the escape so that an escaped quote, backtick or brace does not end the string.
// Nothing is decoded here. The paths that can meet a '\n' use consumeAny to keep the line count
// right, and a pair of '\r' and '\n' is taken as one break. At the end of the text it stops after
// the backslash, and the caller's loop reports the broken string.
void Lexer::readBackslashInString() {
    consume();  // the backslash
    char ch = peekch();
    if (atEnd()) return;
    if (ch == '\r') {
        consume();
        if (peekch() == '\n') consumeAny();
    } else if (ch == '\n') {
        consumeAny();
        if (peekch() == '\r') consume();
    } else if (ch == 'z') {
        consume();
        while (!atEnd() && isSpace(peekch())) consumeAny();
    } else
        consume();
}

Lexeme Lexer::readQuotedString() {
    Position start = position();
    char delimiter = peekch();
    consume();
    size_t startOffset = offset;

    while (peekch() != delimiter || atEnd()) {
        if (atEnd()) return Lexeme(Location(start, position()), Lexeme::BrokenString);
        char ch = peekch();
        // The break is not consumed, so the next lexeme starts on a new, correctly counted line.
        if (ch == '\n' || ch == '\r') return Lexeme(Location(start, position()), Lexeme::BrokenString);
        if (ch == '\\')
            readBackslashInString();
        else
            consume();
    }
    consume();
    // The closing quote has been consumed already, hence the extra 1: for "ab" at offset 0 the
    // slice starts at 1, offset is 4 and the length is 2.
    return Lexeme(Location(start, position()), Lexeme::QuotedString, buffer + startOffset, offset - startOffset - 1);
}

Lexeme Lexer::readInterpolatedStringBegin() {
    Position start = position();
    consume();  // '`'
    return readInterpolatedStringSection(start, Lexeme::InterpStringBegin, Lexeme::InterpStringSimple);
}

// Reads from behind a '`' or '}' up to the next '{' or '`', and the character that ends the
// section selects the type. `a{x}b` gives InterpStringBegin with a, the name x and InterpStringEnd
// with b; a further '{' after b would make that piece InterpStringMid. The location includes the
// delimiters, the data does not.
Lexeme Lexer::readInterpolatedStringSection(const Position& start, Lexeme::Type formatType, Lexeme::Type endType) {
    size_t startOffset = offset;
    while (peekch() != '`' || atEnd()) {
        if (atEnd()) return Lexeme(Location(start, position()), Lexeme::BrokenString);
        char ch = peekch();
        if (ch == '\n' || ch == '\r') return Lexeme(Location(start, position()), Lexeme::BrokenString);
        if (ch == '\\') {
            // "\{" stands for a literal brace
            readBackslashInString();
            continue;
        }
        if (ch == '{') {
            // A doubled brace is refused before anything is pushed, so the brace stack stays
            // balanced.
            if (peekch(1) == '{') {
                consume();
                consume();
                return Lexeme(Location(start, position()), Lexeme::BrokenInterpDoubleBrace);
            }
            size_t endOffset = offset;
            consume();
            // This entry makes the matching '}' continue the string instead of becoming a lexeme
            // of its own.
            braceStack.push_back(BraceType::InterpolatedString);
            return Lexeme(Location(start, position()), formatType, buffer + startOffset, endOffset - startOffset);
        }
        consume();
    }
    size_t endOffset = offset;
    consume();
    return Lexeme(Location(start, position()), endType, buffer + startOffset, endOffset - startOffset);
}

// The caller must stand on a digit or on a '.' followed by one, since the first character is taken
// unseen. Malformed text such as "1..2" stays a single lexeme.
Lexeme Lexer::readNumber(const Position& start, size_t startOffset) {
    // Greedy like Lua: digits, dots and an exponent sign, then every letter, digit and '_'.
    // Whether the text is a valid number is for the parser to say.
    do consume();
    while (isDigit(peekch()) || peekch() == '.' || peekch() == '_');

    // A sign is taken only when the exponent letter directly follows the digits: "3e-5" is one
    // number, while "0xe-1" stops before the minus, because its 'e' is read by the loop over
    // letters below.
    if ((peekch() | ' ') == 'e') {
        consume();
        if (peekch() == '-' || peekch() == '+') consume();
    }

    while (isAlpha(peekch()) || isDigit(peekch()) || peekch() == '_') consume();

    return Lexeme(Location(start, position()), Lexeme::Number, buffer + startOffset, offset - startOffset);
}

Lexeme Lexer::readCommentBody() {
    Position start = position();
    consume();  // '-'
    consume();  // '-'
    // Taken before the bracket is tried, so a line comment such as "--[= x" keeps "[= x" as its
    // text even though skipLongSeparator has consumed part of it.
    size_t startOffset = offset;

    if (peekch() == '[') {
        int sep = skipLongSeparator();
        if (sep >= 0) return readLongString(start, sep, Lexeme::BlockComment, Lexeme::BrokenComment);
    }

    // a line comment (also "--[" and "--[=" that open no long bracket)
    while (!atEnd() && peekch() != '\n') consume();
    return Lexeme(Location(start, position()), Lexeme::Comment, buffer + startOffset, offset - startOffset);
}

// Expects white space to be skipped already and returns one lexeme, taking the longest operator
// that fits. At the end it gives Eof without moving, so it can be called there again.
Lexeme Lexer::readNext() {
    Position start = position();

    if (atEnd()) return Lexeme(Location(start, 0), Lexeme::Eof);

    char ch = peekch();
    switch (ch) {
        case '-':
            if (peekch(1) == '-') return readCommentBody();
            if (peekch(1) == '>') {
                consume();
                consume();
                return Lexeme(Location(start, 2), Lexeme::SkinnyArrow);
            }
            if (peekch(1) == '=') {
                consume();
                consume();
                return Lexeme(Location(start, 2), Lexeme::SubAssign);
            }
            consume();
            return Lexeme(Location(start, 1), '-');

        case '[': {
            int sep = skipLongSeparator();
            if (sep >= 0) return readLongString(start, sep, Lexeme::RawString, Lexeme::BrokenString);
            // A lone '[' is an ordinary bracket. The remaining negative levels mean "[=" without a
            // second bracket, which becomes an error covering the characters counted.
            if (sep == -1) return Lexeme(Location(start, 1), '[');
            static const char* const msg = "Invalid long string delimiter";
            return Lexeme(Location(start, position()), Lexeme::Malformed, msg, std::strlen(msg));
        }

        case '{':
            consume();
            // Plain braces are tracked as well, so that in `{ {1} }` the first '}' closes the
            // table and the second one resumes the string.
            braceStack.push_back(BraceType::Normal);
            return Lexeme(Location(start, 1), '{');

        case '}':
            consume();
            // A '}' without an open brace is returned as it is, for the parser to deal with.
            if (!braceStack.empty()) {
                BraceType top = braceStack.back();
                braceStack.pop_back();
                if (top == BraceType::InterpolatedString)
                    return readInterpolatedStringSection(start, Lexeme::InterpStringMid, Lexeme::InterpStringEnd);
            }
            return Lexeme(Location(start, 1), '}');

        case '=':
            consume();
            if (peekch() == '=') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::Equal);
            }
            return Lexeme(Location(start, 1), '=');

        case '<':
            consume();
            if (peekch() == '=') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::LessEqual);
            }
            return Lexeme(Location(start, 1), '<');

        case '>':
            consume();
            if (peekch() == '=') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::GreaterEqual);
            }
            return Lexeme(Location(start, 1), '>');

        case '~':
            consume();
            if (peekch() == '=') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::NotEqual);
            }
            return Lexeme(Location(start, 1), '~');

        case '"':
        case '\'': return readQuotedString();

        case '`': return readInterpolatedStringBegin();

        case '.':
            consume();
            if (peekch() == '.') {
                consume();
                if (peekch() == '.') {
                    consume();
                    return Lexeme(Location(start, 3), Lexeme::Dot3);
                }
                if (peekch() == '=') {
                    consume();
                    return Lexeme(Location(start, 3), Lexeme::ConcatAssign);
                }
                return Lexeme(Location(start, 2), Lexeme::Dot2);
            }
            if (isDigit(peekch())) {
                // Steps back onto the '.', because readNumber consumes its first character
                // unconditionally; ".5" then becomes a number that includes the dot.
                --offset;
                return readNumber(start, offset);
            }
            return Lexeme(Location(start, 1), '.');

        case '+':
        case '*':
        case '%':
        case '^': {
            consume();
            if (peekch() == '=') {
                consume();
                Lexeme::Type t = ch == '+'   ? Lexeme::AddAssign
                                 : ch == '*' ? Lexeme::MulAssign
                                 : ch == '%' ? Lexeme::ModAssign
                                             : Lexeme::PowAssign;
                return Lexeme(Location(start, 2), t);
            }
            return Lexeme(Location(start, 1), ch);
        }

        case '/':
            consume();
            if (peekch() == '/') {
                consume();
                if (peekch() == '=') {
                    consume();
                    return Lexeme(Location(start, 3), Lexeme::FloorDivAssign);
                }
                return Lexeme(Location(start, 2), Lexeme::FloorDiv);
            }
            if (peekch() == '=') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::DivAssign);
            }
            return Lexeme(Location(start, 1), '/');

        case ':':
            consume();
            if (peekch() == ':') {
                consume();
                return Lexeme(Location(start, 2), Lexeme::DoubleColon);
            }
            return Lexeme(Location(start, 1), ':');

        case '(':
        case ')':
        case ']':
        case ';':
        case ',':
        case '#':
        case '?':
        case '&':
        case '|':
        case '@':
        case '!':
        // The character serves as its own lexeme type.
        case '$': consume(); return Lexeme(Location(start, 1), ch);

        default:
            if (isDigit(ch)) return readNumber(start, offset);
            if (isAlpha(ch)) {
                size_t startOffset = offset;
                do consume();
                while (isAlpha(peekch()) || isDigit(peekch()));
                size_t length = offset - startOffset;
                Lexeme::Type t = reservedType(buffer + startOffset, length);
                // A reserved word stays out of the name table; its name points at the static text
                // in kReserved.
                if (t != Lexeme::Name) {
                    Lexeme result(Location(start, position()), t);
                    result.name = kReserved[t - Lexeme::Reserved_BEGIN];
                    return result;
                }
                Lexeme result(Location(start, position()), Lexeme::Name);
                // With readNames off the table is not touched, and the lexeme carries no name.
                result.name = readNames ? names.getOrAdd(buffer + startOffset, length).value : nullptr;
                return result;
            }
            {
                // Consuming one byte guarantees progress. A letter encoded as two UTF-8 bytes
                // therefore gives two Error lexemes.
                consume();
                Lexeme result(Location(start, 1), Lexeme::Error);
                // The cast keeps bytes from 0x80 upwards positive where char is signed.
                result.codepoint = static_cast<unsigned char>(ch);
                return result;
            }
    }
}

namespace {

// Each continuation byte carries six bits: 0x20AC becomes E2 82 AC. The caller has to keep cp at
// or below 0x10FFFF, the most that the four-byte form is used for.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Decodes the raw text of a string in place. It returns false for a backslash at the very end or a
// decimal escape above 255, and data is then unchanged, because the decoded text is swapped in
// only at the end.
bool Lexer::fixupQuotedString(std::string& data) {
    if (data.find('\\') == std::string::npos) return true;

    std::string out;
    out.reserve(data.size());
    size_t i = 0;
    size_t n = data.size();
    while (i < n) {
        char ch = data[i];
        if (ch != '\\') {
            out += ch;
            ++i;
            continue;
        }
        ++i;
        if (i >= n) return false;
        char e = data[i];
        switch (e) {
            case 'a':
                out += '\a';
                ++i;
                break;
            case 'b':
                out += '\b';
                ++i;
                break;
            case 'f':
                out += '\f';
                ++i;
                break;
            case 'n':
                out += '\n';
                ++i;
                break;
            case 'r':
                out += '\r';
                ++i;
                break;
            case 't':
                out += '\t';
                ++i;
                break;
            case 'v':
                out += '\v';
                ++i;
                break;
            case '\n':
                out += '\n';
                ++i;
                // A two-character line break after the backslash yields a single '\n', whichever
                // order the two come in.
                if (i < n && data[i] == '\r') ++i;
                break;
            case '\r':
                out += '\n';
                ++i;
                if (i < n && data[i] == '\n') ++i;
                break;
            case 'z':
                ++i;
                while (i < n && isSpace(data[i])) ++i;
                break;
            case 'x':
                // Both digits are checked first, so std::stoi cannot throw. "\x41" gives 'A', and
                // i moves past the 'x' and two digits.
                if (i + 1 < n && isHexDigit(data[i + 1]) && i + 2 < n && isHexDigit(data[i + 2])) {
                    out += char(std::stoi(data.substr(i + 1, 2), nullptr, 16));
                    i += 3;
                } else {
                    // Lua 5.1 reads an unknown escape as the character itself
                    out += 'x';
                    ++i;
                }
                break;
            case 'u': {
                size_t j = i + 1;
                unsigned cp = 0;
                bool ok = j < n && data[j] == '{';
                size_t digits = 0;
                if (ok) {
                    ++j;
                    // Stopping once cp exceeds the limit prevents overflow however many digits
                    // follow: the largest value reached is 0x10FFFF * 16 + 15, which fits in 32
                    // bits. The check after the loop rejects it.
                    while (j < n && isHexDigit(data[j]) && cp <= 0x10FFFF) {
                        cp = cp * 16 + unsigned(isDigit(data[j]) ? data[j] - '0' : (data[j] | ' ') - 'a' + 10);
                        ++j;
                        ++digits;
                    }
                    ok = digits > 0 && j < n && data[j] == '}' && cp <= 0x10FFFF;
                }
                if (ok) {
                    appendUtf8(out, cp);
                    i = j + 1;
                } else {
                    out += 'u';
                    ++i;
                }
                break;
            }
            default:
                if (isDigit(e)) {
                    unsigned code = 0;
                    // Takes at most three digits: "\0655" is the character 65, 'A', followed by a
                    // plain '5', and "\300" fails.
                    for (int k = 0; k < 3 && i < n && isDigit(data[i]); ++k, ++i)
                        code = code * 10 + unsigned(data[i] - '0');
                    if (code > 255) return false;
                    out += char(code);
                } else {
                    // Any other escaped character stands for itself, which covers quotes,
                    // backslashes and "\{".
                    out += e;
                    ++i;
                }
        }
    }
    data.swap(out);
    return true;
}

void Lexer::fixupMultilineString(std::string& data) {
    if (data.empty()) return;
    // Lua skips a line break right after the opening bracket (\n, \r, \r\n or \n\r)
    size_t skip = 0;
    if (data[0] == '\r' || data[0] == '\n') {
        skip = 1;
        // The second character belongs to the same break only if it differs from the first: "\r\n"
        // is removed whole, while of "\n\n" the second break stays in the string.
        if (data.size() > 1 && (data[1] == '\r' || data[1] == '\n') && data[1] != data[0]) skip = 2;
    }
    data.erase(0, skip);
}

}  // namespace Luau
