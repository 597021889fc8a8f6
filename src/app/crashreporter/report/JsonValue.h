#pragma once
// The reporter's small JSON reader, used for GPU status files. It accepts a little more than
// standard JSON: a value may carry a type name in parentheses in front of it ("(int)5"), arrays
// and objects may end with a comma, the literals are recognised by their first letters, and a
// caller may pass arguments that replace '%' and a digit, as a value and inside strings.
//
// Every parse works on a zero-terminated text through a cursor that is advanced past what was
// read; after a failure its position is unspecified. Nesting deeper than maxJsonDepth fails the
// parse instead of exhausting the stack on hostile input.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class JsonValue;
using JsonObject = std::unordered_map<std::string, std::unique_ptr<JsonValue>>;
using JsonArray = std::vector<std::unique_ptr<JsonValue>>;

// Values that replace "%0" to "%9" in the parsed text.
struct JsonArguments {
    uint32_t count = 0;
    const JsonValue* values = nullptr;
};

constexpr uint32_t maxJsonDepth = 256;

class JsonValue {
public:
    enum Tag : uint8_t { tagNull = 0, tagBool = 1, tagNumber = 2, tagString = 3, tagObject = 4, tagArray = 5 };
    // Index of a type prefix; the prefix is recorded only, numbers are always doubles.
    enum NumberType : uint8_t {
        typeNone = 0,
        typeChar,
        typeUChar,
        typeShort,
        typeUShort,
        typeInt,
        typeUInt,
        typeLong,
        typeULong,
        typeFloat,
        typeDouble,
    };

    JsonValue() = default;
    JsonValue(const JsonValue& other) { assign(*this, other); }
    JsonValue& operator=(const JsonValue& other) {
        if (this != &other) assign(*this, other);
        return *this;
    }
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;

    static JsonValue makeNull() { return JsonValue(); }
    static JsonValue makeBool(bool value);
    static JsonValue makeNumber(double value, uint8_t numberType = typeNone);
    static JsonValue makeString(std::string text);

    Tag getTag() const { return tag_; }
    uint8_t getNumberType() const { return numberType_; }
    bool getBool() const { return bool_; }
    double getNumber() const { return number_; }
    // The text of a string value (never holds a zero byte).
    const std::string& getString() const { return text_; }
    // Null unless the value is an object or an array.
    const JsonObject* getObject() const { return object_.get(); }
    const JsonArray* getArray() const { return array_.get(); }

    // Replaces value with what the text at cursor holds.
    [[nodiscard]] static bool parse(JsonValue& value, const char*& cursor, const JsonArguments* arguments);
    // A number with the given type index: optional '-', an integer part (wrapping modulo 2^32),
    // an optional fraction and exponent.
    [[nodiscard]] static bool parseNumber(JsonValue& value, const char*& cursor, uint8_t numberType);
    [[nodiscard]] static bool parseArray(JsonValue& value, const char*& cursor, const JsonArguments* arguments);

    // Deep copy of source into target, by tag.
    static void assign(JsonValue& target, const JsonValue& source);
    static std::unique_ptr<JsonValue> clone(const JsonValue& source);

private:
    friend struct JsonParser;
    void reset();

    Tag tag_ = tagNull;
    uint8_t numberType_ = typeNone;
    bool bool_ = false;
    double number_ = 0.0;
    std::string text_;
    std::unique_ptr<JsonObject> object_;
    std::unique_ptr<JsonArray> array_;
};

// Appends the string at cursor (after whitespace, in double quotes) to out.
[[nodiscard]] bool parseJsonString(std::string& out, const char*& cursor, const JsonArguments* arguments);
// Adds the members of the object at cursor to out; the first of duplicate names is kept. On
// failure the members read so far stay in out.
[[nodiscard]] bool parseJsonObject(JsonObject& out, const char*& cursor, const JsonArguments* arguments);
// Reads the whole stream line by line (lines end at LF) and parses it as one object; text after
// the object's closing '}' is not examined.
[[nodiscard]] bool parseJsonStream(std::istream& stream, JsonObject& out);
