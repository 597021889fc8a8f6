/*
 * Turns script keys and values into short display texts, turns typed text back into them, and
 * walks nested tables to list or collect them. Texts of variable length go through formatLimited
 * or limited, which cut them to a buffer size, and a path key is printed by recursing over its
 * elements. parsePath tries parseKey on the whole text first and on single tokens only after that.
 * The parsers assign over their output without clearing it, so whatever it owned has to be
 * released beforehand; the new content belongs to the caller.
 */
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/StringUtil.h"

namespace ScriptValueUtil {
namespace {
// printf into a buffer of bufferSize bytes (so at most bufferSize - 1 characters).
template <size_t bufferSize>
std::string formatLimited(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <size_t bufferSize>
std::string formatLimited(const char* format, ...) {
    char buffer[bufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, bufferSize, format, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf returns the length the whole text would have had, so n can exceed the buffer. With
    // 64 bytes and a text of 100 characters, n is 100 and the first 63 are returned.
    return std::string(buffer, size_t(n) < bufferSize ? size_t(n) : bufferSize - 1);
}

std::string limited(const char* text, size_t limit) {
    if (!text) return {};
    // strnlen stops at the limit, so a long text is not scanned to its end.
    size_t n = strnlen(text, limit);
    return std::string(text, n);
}

// Both sizes include the terminating NUL. Callers of limited pass valueBuffer - 1, so copied and
// formatted texts are cut at the same length.
constexpr size_t valueBuffer = 256;
constexpr size_t keyBuffer = 64;

// Addresses print as 16 upper-case hex digits after one "0x".
std::string singleKey(const ScriptKey& key, bool asSubscript) {
    switch (key.type) {
        // Numbers are bracketed whether or not a subscript is asked for and carry six decimals: 3
        // becomes [3.000000].
        case ScriptKeyType::Number: return formatLimited<keyBuffer>("[%f]", key.number);
        case ScriptKeyType::Boolean: return key.boolean ? "[true]" : "[false]";
        case ScriptKeyType::String: {
            const char* s = key.string ? key.string : "";
            // A dot inside a name would read as a path separator, so such a name is quoted: x.y
            // becomes "x.y" alone and ["x.y"] as a subscript.
            if (std::strchr(s, '.'))
                return asSubscript ? formatLimited<keyBuffer>("[\"%s\"]", s) : formatLimited<keyBuffer>("\"%s\"", s);
            return asSubscript ? formatLimited<keyBuffer>(".%s", s) : formatLimited<keyBuffer>("%s", s);
        }
        case ScriptKeyType::TableKey: return "[{..}]";
        case ScriptKeyType::FunctionKey: return "[<function>]";
        case ScriptKeyType::Path: {
            // The keys a, b and 3 give a.b[3.000000]. The length limit applies to each element, so
            // the joined text can be longer than keyBuffer.
            std::string text;
            if (asSubscript) text += '[';
            for (uint32_t i = 0; i < key.path.count && key.path.elements; ++i)
                text += singleKey(key.path.elements[i], i != 0);
            if (asSubscript) text += ']';
            return text;
        }
        default: return {};
    }
}

bool hasDigit(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (*p >= '0' && *p <= '9') return true;
    return false;
}
}  // namespace

std::string valueToString(const ScriptValue& value) {
    switch (value.type) {
        case ScriptValueType::Nil: return "nil";
        case ScriptValueType::Number: return formatLimited<valueBuffer>("%f", value.number);
        case ScriptValueType::Float: return formatLimited<valueBuffer>("%f", double(value.floatValue));
        case ScriptValueType::Boolean: return value.boolean ? "true" : "false";
        case ScriptValueType::String: return limited(value.string, valueBuffer - 1);
        case ScriptValueType::Pointer:
            return formatLimited<valueBuffer>("0x%016llX", static_cast<unsigned long long>(value.pointer));
        case ScriptValueType::Table:
            // A label replaces the generic text completely; count and id are shown only without
            // one.
            if (value.table.label) return limited(value.table.label, valueBuffer - 1);
            if (value.table.count > 0)
                return formatLimited<valueBuffer>("{...}(%u) 0x%016llX", value.table.count,
                                                  static_cast<unsigned long long>(value.table.id));
            return formatLimited<valueBuffer>("{} 0x%016llX", static_cast<unsigned long long>(value.table.id));
        case ScriptValueType::Function:
            if (value.function.flag) return limited(value.function.source, valueBuffer - 1);
            return formatLimited<valueBuffer>("%s(%u)", value.function.source ? value.function.source : "",
                                              value.function.line + 1);
        case ScriptValueType::Reference: return formatLimited<valueBuffer>("{...} 0x%.4X", value.reference);
        case ScriptValueType::Custom: return limited(value.custom.text, valueBuffer - 1);
        // Decimal first, then the same 32 bits in hex: -1 gives -1 (0xffffffff).
        case ScriptValueType::Int:
            return formatLimited<valueBuffer>("%d (0x%8.8x)", value.intValue, static_cast<unsigned>(value.intValue));
        default: return {};
    }
}

std::string keyToString(const ScriptKey& key, bool asSubscript) { return singleKey(key, asSubscript); }

bool parseKey(const char* begin, const char* end, ScriptKey& out) {
    if (begin == end) {
        out = ScriptKey{};
        return true;
    }
    double number = 0;
    // A number must use up the whole token and hold a digit, so words such as inf or nan remain
    // names. The test runs before the search for dots, which makes 3.5 one number and not a path.
    if (StringUtil::parseDouble(begin, end, number) == end && hasDigit(begin, end)) {
        out = ScriptKey::makeNumber(number);
        return true;
    }
    const std::string_view word(begin, size_t(end - begin));
    if (StringUtil::equalsNoCase(word, "false") || StringUtil::equalsNoCase(word, "true")) {
        // One of the two words matched, so the length tells which: true has 4 characters, false 5.
        out = ScriptKey::makeBoolean(end - begin == 4);
        return true;
    }
    for (const char* p = begin; p < end; ++p)
        if (*p == '.' || *p == ':' || *p == '[') return false;
    // Built by hand because the token ends at end, not at a NUL. The assignment below shares the
    // copied string, and as ScriptKey has no destructor, out is left as its one owner.
    ScriptKey key;
    key.type = ScriptKeyType::String;
    key.string = ScriptText::duplicate(begin, size_t(end - begin));
    out = key;
    return true;
}

bool parsePath(const char* begin, const char* end, ScriptKey& out) {
    if (parseKey(begin, end, out)) return true;
    std::vector<ScriptKey> keys;
    const char* start = begin;
    while (start < end) {
        if (*start == '[') {
            // The vector frees only its records, so the strings of the keys parsed so far have to
            // be released here.
            for (ScriptKey& k : keys) k.clear();
            return false;
        }
        const char* stop = start;
        while (stop < end && *stop != '.' && *stop != '[') ++stop;
        // An empty token parses as Nil, so a..b holds a Nil key in the middle, while a separator
        // at the very end adds no key.
        ScriptKey key;
        if (!parseKey(start, stop, key)) {
            for (ScriptKey& k : keys) k.clear();
            return false;
        }
        keys.push_back(key);
        start = stop < end ? stop + 1 : end;
    }
    // The elements are moved into the path, so the keys left in the vector are Nil and need no
    // clear.
    out = ScriptKey::makePath(keys.data(), uint32_t(keys.size()));
    return true;
}

bool parseValue(const char* text, ScriptValueType type, ScriptValue& out) {
    const char* t = text ? text : "";
    switch (type) {
        case ScriptValueType::Nil: out = ScriptValue{}; return true;
        // strtod reads as far as it can: 12abc gives 12, and a text without a leading number gives
        // 0, still with a true result.
        case ScriptValueType::Number: out = ScriptValue::makeNumber(std::strtod(t, nullptr)); return true;
        case ScriptValueType::Float:
            out = ScriptValue::makeFloat(static_cast<float>(std::strtod(t, nullptr)));
            return true;
        case ScriptValueType::Int: {
            // atoi without its undefined overflow: out-of-range texts clamp.
            long long v = std::strtoll(t, nullptr, 10);
            // strtoll itself saturates on overflow, so even longer digit strings end at these
            // limits: 3000000000 becomes 2147483647.
            if (v > INT32_MAX) v = INT32_MAX;
            if (v < INT32_MIN) v = INT32_MIN;
            out = ScriptValue::makeInt(int32_t(v));
            return true;
        }
        case ScriptValueType::Boolean: {
            const char* e = t + std::strlen(t);
            if (StringUtil::equalsNoCase(std::string_view(t, size_t(e - t)), "true")) {
                out = ScriptValue::makeBoolean(true);
                return true;
            }
            if (StringUtil::equalsNoCase(std::string_view(t, size_t(e - t)), "false")) {
                out = ScriptValue::makeBoolean(false);
                return true;
            }
            return false;
        }
        case ScriptValueType::String: {
            ScriptValue v;
            v.type = ScriptValueType::String;
            // Copies text and not t, so a null text stays a null string instead of becoming an
            // empty one.
            v.string = ScriptText::duplicate(text);
            out = v;
            return true;
        }
        default: return false;
    }
}

void dumpEntries(const ScriptKeyValue* pairs, uint32_t count, std::vector<const ScriptValue*>& tables, uint32_t depth,
                 std::string& buffer) {
    for (uint32_t i = 0; i < count; ++i) {
        const ScriptKeyValue& pair = pairs[i];
        if (pair.value.type == ScriptValueType::Nil) continue;
        const ScriptValue* shown = &pair.value;
        if (pair.value.type == ScriptValueType::Table) {
            // Recorded before its entries are visited, so an outer table gets a lower index than
            // the tables inside it. The pointers lead into pairs and are valid only as long as
            // that array is.
            tables.push_back(&pair.value);
        } else if (pair.value.type == ScriptValueType::Reference && pair.value.reference < tables.size()) {
            shown = tables[pair.value.reference];
        }
        buffer.append(size_t(depth) * 2, ' ');
        // Top-level pairs print their value alone; keys appear from depth 1 on.
        if (depth > 0) {
            buffer += keyToString(pair.key, false);
            buffer += ": ";
        }
        // A Reference whose index is not in tables arrives here unresolved and prints as its own
        // text. The depth test below also ends the recursion when a reference leads back to an
        // enclosing table.
        if (shown->type != ScriptValueType::Table) {
            buffer += valueToString(*shown);
        } else if (shown->table.count > 0 && shown->table.entries && depth < 2) {
            buffer += "{\n";
            dumpEntries(shown->table.entries, shown->table.count, tables, depth + 1, buffer);
            buffer.append(size_t(depth) * 2, ' ');
            buffer += "}";
        } else {
            buffer += shown->table.count > 0 ? "{...}" : "{}";
        }
        buffer += "\n";
    }
}

void collectTables(ScriptValue* value, std::vector<ScriptValue*>& tables) {
    // Tables from the game may nest deeply: walk with a stack of our own, not the call stack.
    std::vector<ScriptValue*> pending;
    if (value != nullptr) pending.push_back(value);
    while (!pending.empty()) {
        ScriptValue* current = pending.back();
        pending.pop_back();
        if (current->type != ScriptValueType::Table) continue;
        tables.push_back(current);
        if (current->table.entries == nullptr) continue;
        // Pushed in reverse so that the first entry is popped first. If A holds B and C, and B
        // holds D, the result is A, B, D, C, the order in which writeScriptValue writes them.
        for (uint32_t i = current->table.count; i > 0; --i) pending.push_back(&current->table.entries[i - 1].value);
    }
}

}  // namespace ScriptValueUtil
