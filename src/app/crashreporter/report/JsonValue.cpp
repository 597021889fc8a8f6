/*
 * Parses a JSON dialect from zero-terminated text into a tree of JsonValue nodes.
 * JsonParser::value looks at the next character and hands over to the object, array, string or
 * number reader, and containers call back into it with a nesting depth. All of them move one
 * shared cursor, which ends just behind what was read on success and somewhere inside it on
 * failure. Beyond plain JSON the code takes type prefixes such as "(float)", placeholders %0 to %9
 * filled from arguments, and a comma before a closing bracket.
 */
#include "app/crashreporter/report/JsonValue.h"

#include <cmath>
#include <cstring>

namespace {

// The position is the numberType value that JsonParser::value stores, "int" being 5, so the order
// must agree with the type constants.
const char* const numberTypeNames[] = {"none", "char", "uchar", "short", "ushort", "int",
                                       "uint", "long", "ulong", "float", "double"};

// Takes the control characters from 1 to 32 as well as the blank. Zero is left out so that
// skipping stops at the end of the text; the cast keeps bytes from 0x80 up from being negative.
bool isWhitespace(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

void skipWhitespace(const char*& cursor) {
    while (isWhitespace(*cursor)) ++cursor;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One code point below 0x10000 as 1 to 3 UTF-8 bytes; surrogate halves are written as they are.
void appendUtf8(std::string& out, uint32_t codePoint) {
    // U+0041 stays one byte, U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The text up to its first zero byte, as zero-terminated texts keep it.
std::string cutAtZero(const std::string& text) { return std::string(text.c_str()); }

}  // namespace

// The recursive descent, carrying the nesting depth.
struct JsonParser {
    // depth is the number of containers counted so far. array checks the limit itself, while
    // object relies on value having done so; an outermost object read through parseJsonObject is
    // therefore not counted.
    static bool value(JsonValue& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth);
    static bool array(JsonValue& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth);
    static bool object(JsonObject& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth);
};

JsonValue JsonValue::makeBool(bool value) {
    JsonValue v;
    v.tag_ = tagBool;
    v.bool_ = value;
    return v;
}

JsonValue JsonValue::makeNumber(double value, uint8_t numberType) {
    JsonValue v;
    v.tag_ = tagNumber;
    v.number_ = value;
    v.numberType_ = numberType;
    return v;
}

JsonValue JsonValue::makeString(std::string text) {
    JsonValue v;
    v.tag_ = tagString;
    // Keeps the rule that a string value holds no zero byte.
    v.text_ = cutAtZero(text);
    return v;
}

void JsonValue::reset() {
    tag_ = tagNull;
    numberType_ = typeNone;
    bool_ = false;
    number_ = 0.0;
    text_.clear();
    object_.reset();
    array_.reset();
}

// Makes a deep copy, with clone and assign calling each other for nested values. A null child
// pointer in the source becomes a null value, and a container tag without a container becomes an
// empty one, so the copy has no missing parts.
void JsonValue::assign(JsonValue& target, const JsonValue& source) {
    if (&target == &source) return;
    // Build the copy first: source may live below target.
    JsonValue copy;
    copy.tag_ = source.tag_;
    switch (source.tag_) {
        case tagNull: break;
        case tagBool: copy.bool_ = source.bool_; break;
        case tagNumber:
            copy.number_ = source.number_;
            copy.numberType_ = source.numberType_;
            break;
        case tagString: copy.text_ = source.text_; break;
        case tagObject:
            copy.object_ = std::make_unique<JsonObject>();
            if (source.object_) {
                for (const auto& [name, member] : *source.object_)
                    copy.object_->emplace(name, member ? clone(*member) : std::make_unique<JsonValue>());
            }
            break;
        case tagArray:
            copy.array_ = std::make_unique<JsonArray>();
            if (source.array_) {
                copy.array_->reserve(source.array_->size());
                for (const auto& element : *source.array_)
                    copy.array_->push_back(element ? clone(*element) : std::make_unique<JsonValue>());
            }
            break;
    }
    // Only here is target's old tree released, after the last read from source.
    target = std::move(copy);
}

std::unique_ptr<JsonValue> JsonValue::clone(const JsonValue& source) {
    auto copy = std::make_unique<JsonValue>();
    assign(*copy, source);
    return copy;
}

// Reads one value and leaves the text behind it unchecked; a caller that wants nothing more there
// must look at the cursor. value is changed only on success.
bool JsonValue::parse(JsonValue& value, const char*& cursor, const JsonArguments* arguments) {
    return JsonParser::value(value, cursor, arguments, 0);
}

bool JsonValue::parseArray(JsonValue& value, const char*& cursor, const JsonArguments* arguments) {
    return JsonParser::array(value, cursor, arguments, 0);
}

// Reads sign, integer, fraction and exponent in turn: "-12.5e1" gives 12, then 12.5, then 125, and
// the sign last. value is set only at the end, so a failure leaves it as it was.
bool JsonValue::parseNumber(JsonValue& value, const char*& cursor, uint8_t numberType) {
    skipWhitespace(cursor);
    bool negative = false;
    if (*cursor == '-') {
        negative = true;
        ++cursor;
    }
    if (!isDigit(*cursor)) return false;

    uint32_t integer = 0;
    // A leading zero stands alone: "012" gives 0 with the cursor on "12", which an enclosing array
    // or object then rejects for want of a comma or bracket.
    if (*cursor == '0') {
        ++cursor;
    } else {
        while (isDigit(*cursor)) integer = integer * 10u + static_cast<uint32_t>(*cursor++ - '0');  // wraps modulo 2^32
    }
    double number = static_cast<double>(integer);

    if (*cursor == '.') {
        ++cursor;
        // Each digit counts a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01. No digit
        // is required after the point, so "1." is 1.
        double weight = 0.1;
        while (isDigit(*cursor)) {
            number += (*cursor++ - '0') * weight;
            weight *= 0.1;
        }
    }

    if (*cursor == 'e' || *cursor == 'E') {
        ++cursor;
        bool divide = false;
        if (*cursor == '-' || *cursor == '+') {
            divide = *cursor == '-';
            ++cursor;
        }
        // An exponent needs at least one digit, so "1e" and "1e+" fail.
        if (!isDigit(*cursor)) return false;
        uint32_t exponent = 0;
        while (isDigit(*cursor)) exponent = exponent * 10u + static_cast<uint32_t>(*cursor++ - '0');
        // Once the scale is infinite more factors change nothing; stopping there keeps a huge
        // exponent from looping hundreds of millions of times.
        double scale = 1.0;
        // Takes the power of ten in steps of eight: exponent 19 is two factors of 1e8 and three of
        // 10.
        for (uint32_t groups = exponent / 8; groups > 0 && !std::isinf(scale); --groups) scale *= 1e8;
        for (uint32_t units = exponent % 8; units > 0 && !std::isinf(scale); --units) scale *= 10.0;
        // An infinite scale turns a division into 0.
        number = divide ? number / scale : number * scale;
    }

    JsonValue result = makeNumber(negative ? -number : number, numberType);
    value = std::move(result);
    return true;
}

// Reads an optional type prefix, then picks the reader by the next character. out is assigned only
// after the whole value was read, so a failure deep inside leaves it unchanged.
bool JsonParser::value(JsonValue& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth) {
    skipWhitespace(cursor);

    uint8_t numberType = JsonValue::typeNone;
    bool hasPrefix = false;
    if (*cursor == '(') {
        const char* nameStart = cursor + 1;
        const char* close = std::strchr(nameStart, ')');
        if (!close) return false;
        std::string name(nameStart, close);
        // An unknown name is no error and leaves typeNone. The type matters for numbers only;
        // before other values the prefix is skipped without effect.
        for (uint8_t i = 0; i < sizeof numberTypeNames / sizeof numberTypeNames[0]; ++i) {
            if (name == numberTypeNames[i]) numberType = i;
        }
        hasPrefix = true;
        // Blanks after the prefix are skipped only by parseNumber: "(int) 5" is read, while "(int)
        // [5]" fails.
        cursor = close + 1;
    }

    switch (*cursor) {
        case '{': {
            // Bounds the recursion, and with it the stack that nested input can use.
            if (depth >= maxJsonDepth) return false;
            auto members = std::make_unique<JsonObject>();
            if (!object(*members, cursor, arguments, depth + 1)) return false;
            JsonValue result;
            result.tag_ = JsonValue::tagObject;
            result.object_ = std::move(members);
            out = std::move(result);
            return true;
        }
        case '[': return array(out, cursor, arguments, depth);
        case '"': {
            std::string text;
            if (!parseJsonString(text, cursor, arguments)) return false;
            out = JsonValue::makeString(std::move(text));
            return true;
        }
        default: break;
    }

    // Takes a single digit: "%12" is argument 1 followed by a "2". Without arguments the "%" falls
    // through to parseNumber, which fails.
    if (*cursor == '%' && isDigit(cursor[1]) && arguments) {
        uint32_t index = static_cast<uint32_t>(cursor[1] - '0');
        if (index >= arguments->count || !arguments->values) return false;
        cursor += 2;
        JsonValue copy;
        JsonValue::assign(copy, arguments->values[index]);
        // A prefix replaces the argument's number type, even with typeNone for an unknown name;
        // without one the argument keeps its own.
        if (copy.tag_ == JsonValue::tagNumber && hasPrefix) copy.numberType_ = numberType;
        out = std::move(copy);
        return true;
    }
    // Compares only the word's own letters. In "nullx" the cursor stops on the "x", and it is left
    // to the caller to object.
    if (std::strncmp(cursor, "null", 4) == 0) {
        cursor += 4;
        out = JsonValue::makeNull();
        return true;
    }
    if (std::strncmp(cursor, "false", 5) == 0) {
        cursor += 5;
        out = JsonValue::makeBool(false);
        return true;
    }
    if (std::strncmp(cursor, "true", 4) == 0) {
        cursor += 4;
        out = JsonValue::makeBool(true);
        return true;
    }
    // Whatever is left must be a number, so parseNumber also turns away unknown words and the end
    // of the text.
    return JsonValue::parseNumber(out, cursor, numberType);
}

// Elements are collected apart from out and moved in at the closing bracket, so a failed array
// leaves out alone.
bool JsonParser::array(JsonValue& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth) {
    if (depth >= maxJsonDepth) return false;
    skipWhitespace(cursor);
    if (*cursor != '[') return false;
    ++cursor;
    skipWhitespace(cursor);
    auto elements = std::make_unique<JsonArray>();
    if (*cursor == ']') {
        ++cursor;
    } else {
        for (;;) {
            auto element = std::make_unique<JsonValue>();
            if (!value(*element, cursor, arguments, depth + 1)) return false;
            elements->push_back(std::move(element));
            skipWhitespace(cursor);
            if (*cursor == ',') {
                ++cursor;
                skipWhitespace(cursor);
                // Accepts a comma before the bracket: "[1,]" has one element. "[,]" fails, since
                // value finds no number at the comma.
                if (*cursor == ']') {
                    ++cursor;
                    break;
                }
                continue;
            }
            if (*cursor == ']') {
                ++cursor;
                break;
            }
            return false;
        }
    }
    JsonValue result;
    result.tag_ = JsonValue::tagArray;
    result.array_ = std::move(elements);
    out = std::move(result);
    return true;
}

// Adds members straight to out, so those read before a failure remain, and names already in the
// map keep their values. value passes a fresh map and drops it on failure.
bool JsonParser::object(JsonObject& out, const char*& cursor, const JsonArguments* arguments, uint32_t depth) {
    skipWhitespace(cursor);
    if (*cursor != '{') return false;
    ++cursor;
    skipWhitespace(cursor);
    if (*cursor == '}') {
        ++cursor;
        return true;
    }
    for (;;) {
        std::string name;
        if (!parseJsonString(name, cursor, arguments)) return false;
        skipWhitespace(cursor);
        if (*cursor != ':') return false;
        ++cursor;
        auto member = std::make_unique<JsonValue>();
        // depth goes on unchanged because value added one for this object before calling.
        if (!value(*member, cursor, arguments, depth)) return false;
        out.try_emplace(cutAtZero(name), std::move(member));  // the first of duplicate names stays
        skipWhitespace(cursor);
        if (*cursor == ',') {
            ++cursor;
            skipWhitespace(cursor);
            if (*cursor == '}') {
                ++cursor;
                return true;
            }
            continue;
        }
        if (*cursor == '}') {
            ++cursor;
            return true;
        }
        return false;
    }
}

// Appends to out without clearing it, so a caller wanting just this string passes an empty one. On
// failure out holds the part read so far.
bool parseJsonString(std::string& out, const char*& cursor, const JsonArguments* arguments) {
    skipWhitespace(cursor);
    if (*cursor != '"') return false;
    ++cursor;
    for (;;) {
        char c = *cursor;
        if (c == '\0') return false;
        if (c == '"') {
            ++cursor;
            return true;
        }
        // A "%" with a digit behind it inserts a string argument; an argument of another type
        // fails. Without arguments, or before another character, "%" is ordinary text.
        if (c == '%' && arguments && isDigit(cursor[1])) {
            uint32_t index = static_cast<uint32_t>(cursor[1] - '0');
            if (index >= arguments->count || !arguments->values) return false;
            const JsonValue& argument = arguments->values[index];
            if (argument.getTag() != JsonValue::tagString) return false;
            // Inserted as it is: quotes, backslashes and "%" in the argument are not interpreted
            // again.
            out += argument.getString();
            cursor += 2;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++cursor;
            continue;
        }
        // This read stays within the text, as the current character is a backslash and not the
        // end. A backslash at the very end yields zero here and fails in the default case.
        char escape = cursor[1];
        switch (escape) {
            case '"': out += '"'; break;
            case '/': out += '/'; break;
            case '\\': out += '\\'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t codePoint = 0;
                for (int i = 2; i < 6; ++i) {
                    int digit = hexDigit(cursor[i]);  // stops at the terminating zero as well
                    if (digit < 0) return false;
                    codePoint = codePoint * 16 + static_cast<uint32_t>(digit);
                }
                appendUtf8(out, codePoint);
                // Backslash, "u" and four digits. The continue goes on with the outer loop and so
                // passes over the two-character step below.
                cursor += 6;
                continue;
            }
            default: return false;
        }
        cursor += 2;
    }
}

bool parseJsonObject(JsonObject& out, const char*& cursor, const JsonArguments* arguments) {
    return JsonParser::object(out, cursor, arguments, 0);
}

// Reads the whole stream, then parses one object from it. What follows the object's closing brace
// is not looked at, and a zero byte in the stream ends the text for the parser.
bool parseJsonStream(std::istream& stream, JsonObject& out) {
    std::string text;
    std::string line;
    while (std::getline(stream, line)) {
        text += line;
        text += '\n';
    }
    // Points into text, which must stay unchanged while the parser runs.
    const char* cursor = text.c_str();
    return parseJsonObject(out, cursor, nullptr);
}
