// libs: crashreport base
// Text from GPU status files through the JSON reader, with and without arguments: no crash,
// no read past the text, bounded nesting, and whatever parses copies deeply to an equal value.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/crashreporter/report/JsonValue.h"

namespace {

// Compares two parsed values recursively, which lets the fuzz entry check that a clone matches its
// source. Each input is parsed twice from the same text, first without arguments and then with
// three, and finally goes through the stream parser. Before any input, the initializer feeds in
// nesting that must be refused.
bool equal(const JsonValue& a, const JsonValue& b) {
    if (a.getTag() != b.getTag()) return false;
    switch (a.getTag()) {
        case JsonValue::tagNull: return true;
        case JsonValue::tagBool: return a.getBool() == b.getBool();
        case JsonValue::tagNumber:
            // NaN differs from itself, so two NaN values are accepted as equal; otherwise a
            // correct clone of one would abort.
            return a.getNumberType() == b.getNumberType() &&
                   (a.getNumber() == b.getNumber() ||
                    (a.getNumber() != a.getNumber() && b.getNumber() != b.getNumber()));
        case JsonValue::tagString: return a.getString() == b.getString();
        case JsonValue::tagObject: {
            if (a.getObject()->size() != b.getObject()->size()) return false;
            for (const auto& [name, member] : *a.getObject()) {
                // The sizes already match, so looking up the members of one side is enough, and
                // their order plays no part.
                auto other = b.getObject()->find(name);
                if (other == b.getObject()->end() || !equal(*member, *other->second)) return false;
            }
            return true;
        }
        case JsonValue::tagArray: {
            if (a.getArray()->size() != b.getArray()->size()) return false;
            for (size_t i = 0; i < a.getArray()->size(); ++i) {
                if (!equal(*(*a.getArray())[i], *(*b.getArray())[i])) return false;
            }
            return true;
        }
    }
    // Reached only with a tag outside the cases above, which then counts as a mismatch.
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Far deeper than any stack allows without the nesting limit.
    for (const char* open : {"[", "{\"a\":", "(int)["}) {
        std::string text;
        // Nothing is ever closed, so the text is invalid at any depth and a successful parse is
        // wrong.
        for (int i = 0; i < 100000; ++i) text += open;
        JsonValue value;
        const char* cursor = text.c_str();
        if (JsonValue::parse(value, cursor, nullptr)) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy

    const JsonValue values[] = {JsonValue::makeString("arg"), JsonValue::makeNumber(1.5), JsonValue::makeNull()};
    JsonArguments arguments{3, values};
    for (const JsonArguments* args :
         {static_cast<const JsonArguments*>(nullptr), static_cast<const JsonArguments*>(&arguments)}) {
        JsonValue value;
        // Parsing moves the cursor, so each pass starts again from the beginning of the text.
        const char* cursor = text.c_str();
        if (JsonValue::parse(value, cursor, args)) {
            // The end itself is allowed: there the cursor rests on the terminating zero.
            if (cursor < text.c_str() || cursor > text.c_str() + text.size()) std::abort();
            std::unique_ptr<JsonValue> copy = JsonValue::clone(value);
            if (!equal(value, *copy)) std::abort();
        }
    }
    std::istringstream stream(text);
    // Arbitrary text may well be refused here, so the result is ignored and only running through
    // counts.
    JsonObject members;
    (void)parseJsonStream(stream, members);
    return 0;
}
