/*
 * Copies, frees, orders and builds the keys and values of a script variable tree. A plain
 * assignment of a record copies its pointers only, so ownership rests on pairing: the make
 * functions and deepCopy give a record its own heap texts and arrays, and clear gives them back.
 * Copying and clearing walk nested paths and tables recursively, and all texts go through the same
 * allocate and release pair. Comparison first separates records by type and then compares the
 * payload of that type, returning a negative, zero or positive result.
 */
#include "app/dravik/debugger/protocol/ScriptValue.h"

#include "base/StringUtil.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace ScriptText {
// Null stays null, so a missing text remains distinct from an empty one after copying.
char* duplicate(const char* text) {
    if (!text) return nullptr;
    return duplicate(text, std::strlen(text));
}

// Copies exactly length bytes, zeros among them included, and adds a terminator: length 3
// allocates 4 bytes. The caller owns the result and hands it to release.
char* duplicate(const char* text, size_t length) {
    char* copy = new char[length + 1];
    // memcpy must not be given a null pointer even for zero bytes, so a null text is acceptable
    // here when length is 0.
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Matches the new[] in duplicate; texts allocated any other way must not come here. Null does
// nothing.
void release(char* text) { delete[] text; }
}  // namespace ScriptText

namespace {
// A null text counts as empty, and the result is narrowed to -1, 0 or 1 because strcmp promises
// only a sign.
int32_t compareBytes(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    int r = std::strcmp(a, b);  // compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// StringUtil::compareNoCase's order (ASCII letters folded, then the shorter first), walked on
// the terminated texts at once: sorting a large table compares names a million times.
int32_t compareNoCaseTerminated(const char* a, const char* b) {
    // The terminator takes part in the comparison, which is what puts the shorter text first:
    // "abc" against "AB" matches twice, then meets 'c' against 0 and returns 1. Both arguments
    // must be non-null.
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(StringUtil::toLowerAscii(*a));
        const auto y = static_cast<unsigned char>(StringUtil::toLowerAscii(*b));
        if (x != y) return x < y ? -1 : 1;
        // The bytes are equal here, so a zero means both texts ended together.
        if (x == 0) return 0;
    }
}

// With exact false, "Foo" and "foo" are equal; with exact true they differ. Null equals the empty
// text in both modes.
int32_t compareStrings(const char* a, const char* b, bool exact) {
    return exact ? compareBytes(a, b) : compareNoCaseTerminated(a ? a : "", b ? b : "");
}

// Compares rather than subtracts, since the difference of two 64-bit or far apart signed values
// may not fit the int32_t result.
template <typename T>
int32_t compareOrdered(T a, T b) {
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

// NaN compares equal to anything, as the variable views expect of unordered numbers.
template <typename T>
int32_t compareFloating(T a, T b) {
    if (std::isnan(a) || std::isnan(b) || a == b) return 0;
    return a < b ? -1 : 1;
}

// Widening before the subtraction keeps the sign: 1 minus 2 gives -1 here, while in uint32_t it
// would wrap to 4294967295.
int32_t compareUnsignedDiff(uint32_t a, uint32_t b) { return scriptCompareDifference(int64_t(a) - int64_t(b)); }
}  // namespace

// --- ScriptKey ---

void ScriptKey::clear() {
    // Elements of a path can own texts or further paths, so each is cleared before the array that
    // holds them is deleted.
    switch (type) {
        case ScriptKeyType::String: ScriptText::release(string); break;
        case ScriptKeyType::Path:
            if (path.elements) {
                for (uint32_t i = 0; i < path.count; ++i) path.elements[i].clear();
                delete[] path.elements;
            }
            break;
        default: break;
    }
    // Back to an empty Nil key, which makes a second clear harmless.
    type = ScriptKeyType::Nil;
    path = ScriptKeyPath{};
    raw = 0;
}

// Expects a key just assigned from another one and still sharing its pointers. The old pointers
// are overwritten without being freed because the source still owns them; calling this on a key
// that is the sole owner would leak its payload.
void ScriptKey::deepCopy() {
    switch (type) {
        case ScriptKeyType::String: string = ScriptText::duplicate(string); break;
        case ScriptKeyType::Path:
            if (path.count && path.elements) {
                ScriptKey* source = path.elements;
                ScriptKey* copy = new ScriptKey[path.count];
                for (uint32_t i = 0; i < path.count; ++i) {
                    // The assignment shares the element's pointers for a moment; deepCopy then
                    // replaces them with owned ones.
                    copy[i] = source[i];
                    copy[i].deepCopy();
                }
                path.elements = copy;
            } else {
                // The count has to drop together with the array, as clear and compare trust the
                // count when indexing elements.
                path.elements = nullptr;
                path.count = 0;
            }
            break;
        default: break;
    }
}

int32_t ScriptKey::compare(const ScriptKey& other, bool exactStrings) const {
    if (type != other.type) return compareUnsignedDiff(uint32_t(type), uint32_t(other.type));
    switch (type) {
        case ScriptKeyType::Number: return compareFloating(number, other.number);
        case ScriptKeyType::Boolean: return int32_t(boolean) - int32_t(other.boolean);
        case ScriptKeyType::String: return compareStrings(string, other.string, exactStrings);
        case ScriptKeyType::TableKey:
        case ScriptKeyType::FunctionKey: return compareUnsignedDiff(id, other.id);
        case ScriptKeyType::Path: {
            // Paths of different lengths are decided by length alone. Past this line one index is
            // valid for both arrays.
            if (path.count != other.path.count) return compareUnsignedDiff(path.count, other.path.count);
            for (uint32_t i = 0; i < path.count; ++i) {
                int32_t r = path.elements[i].compare(other.path.elements[i], exactStrings);
                if (r) return r;
            }
            return 0;
        }
        default: return 0;
    }
}

ScriptKey ScriptKey::makeNumber(double value) {
    ScriptKey k;
    k.type = ScriptKeyType::Number;
    k.number = value;
    return k;
}

ScriptKey ScriptKey::makeBoolean(bool value) {
    ScriptKey k;
    k.type = ScriptKeyType::Boolean;
    k.boolean = value ? 1 : 0;
    return k;
}

ScriptKey ScriptKey::makeString(const char* text) {
    ScriptKey k;
    k.type = ScriptKeyType::String;
    k.string = ScriptText::duplicate(text ? text : "");
    return k;
}

ScriptKey ScriptKey::makeTableKey(uint32_t value) {
    ScriptKey k;
    k.type = ScriptKeyType::TableKey;
    k.id = value;
    return k;
}

ScriptKey ScriptKey::makeFunctionKey(uint32_t value) {
    ScriptKey k;
    k.type = ScriptKeyType::FunctionKey;
    k.id = value;
    return k;
}

// Takes over the payload of the elements, not the array itself, which stays with the caller. With
// count 0 the elements pointer is never read.
ScriptKey ScriptKey::makePath(ScriptKey* elements, uint32_t count) {
    ScriptKey k;
    k.type = ScriptKeyType::Path;
    k.path.count = count;
    k.path.elements = nullptr;
    if (count) {
        k.path.elements = new ScriptKey[count];
        for (uint32_t i = 0; i < count; ++i) {
            k.path.elements[i] = elements[i];
            // Emptied so that the caller clearing its own array does not free what the path now
            // owns.
            elements[i] = ScriptKey{};
        }
    }
    return k;
}

// --- ScriptValue ---

void ScriptValue::clear(bool releaseTexts) {
    // With releaseTexts false, the texts of strings, tables and custom values are left alone for
    // another owner, while entry arrays are still deleted. The flag is passed down to nested
    // entries.
    switch (type) {
        case ScriptValueType::String:
            if (releaseTexts) ScriptText::release(string);
            break;
        case ScriptValueType::Table:
            if (table.entries) {
                for (uint32_t i = 0; i < table.count; ++i) table.entries[i].clear(releaseTexts);
                delete[] table.entries;
            }
            if (releaseTexts) {
                ScriptText::release(table.label);
                ScriptText::release(table.secondText);
            }
            break;
        // A function's source is freed whatever releaseTexts says, so it must belong to this
        // value.
        case ScriptValueType::Function: ScriptText::release(function.source); break;
        case ScriptValueType::Custom:
            if (releaseTexts) {
                ScriptText::release(custom.text);
                ScriptText::release(custom.typeName);
            }
            break;
        default: break;
    }
    type = ScriptValueType::Nil;
    table = ScriptTableData{};
    raw = 0;
}

// Same contract as the key's deepCopy: run it once on a fresh plain copy, whose shared pointers
// are replaced and not freed.
void ScriptValue::deepCopy() {
    switch (type) {
        case ScriptValueType::String: string = ScriptText::duplicate(string); break;
        case ScriptValueType::Table:
            // A table without an entry array keeps its count, so a table known only by its size
            // survives copying as such.
            if (table.entries) {
                ScriptKeyValue* source = table.entries;
                ScriptKeyValue* copy = table.count ? new ScriptKeyValue[table.count] : nullptr;
                for (uint32_t i = 0; i < table.count; ++i) {
                    copy[i] = source[i];
                    copy[i].value.deepCopy();
                    copy[i].key.deepCopy();
                }
                table.entries = copy;
            }
            table.label = ScriptText::duplicate(table.label);
            table.secondText = ScriptText::duplicate(table.secondText);
            break;
        case ScriptValueType::Function: function.source = ScriptText::duplicate(function.source); break;
        case ScriptValueType::Custom:
            custom.text = ScriptText::duplicate(custom.text);
            custom.typeName = ScriptText::duplicate(custom.typeName);
            break;
        default: break;
    }
}

int32_t ScriptValue::compare(const ScriptValue& other, bool tablesWithoutEntriesEqual, bool exactStrings) const {
    if (type != other.type) return compareUnsignedDiff(uint32_t(type), uint32_t(other.type));
    switch (type) {
        // Nil values are equal only when their raw words match; clear leaves that word at 0.
        case ScriptValueType::Nil: return compareOrdered(raw, other.raw);
        case ScriptValueType::Number: return compareFloating(number, other.number);
        case ScriptValueType::Float: return compareFloating(floatValue, other.floatValue);
        case ScriptValueType::Int: return compareOrdered(intValue, other.intValue);
        case ScriptValueType::Boolean: return int32_t(boolean) - int32_t(other.boolean);
        case ScriptValueType::Pointer: return compareOrdered(pointer, other.pointer);
        case ScriptValueType::Reference: return compareUnsignedDiff(reference, other.reference);
        case ScriptValueType::String: return compareStrings(string, other.string, exactStrings);
        case ScriptValueType::Custom: {
            // The type name is compared with case even when exactStrings is false; the flag
            // affects the text only.
            int32_t r = compareBytes(custom.typeName, other.custom.typeName);
            if (r) return r;
            return compareStrings(custom.text, other.custom.text, exactStrings);
        }
        case ScriptValueType::Function: {
            // Order is flag, then line, then source, the source always with case.
            if (function.flag != other.function.flag)
                return int32_t(function.flag) < int32_t(other.function.flag) ? -1 : 1;
            if (function.line != other.function.line) return function.line < other.function.line ? -1 : 1;
            return compareBytes(function.source, other.function.source);
        }
        case ScriptValueType::Table: {
            // Tables with different counts are settled here, so the loop below can index both
            // arrays with one count. The id and texts take no part.
            if (table.count != other.table.count) return compareUnsignedDiff(table.count, other.table.count);
            const bool mine = table.entries != nullptr;
            const bool theirs = other.table.entries != nullptr;
            if (!mine && !theirs) {
                if (tablesWithoutEntriesEqual || this == &other) return 0;
                // Tables without entries offer nothing more to compare, so the records' own
                // addresses decide. Such an order holds only while the records stay where they
                // are. std::less is used because plain < on unrelated pointers has no guaranteed
                // order.
                return std::less<const ScriptValue*>()(this, &other) ? -1 : 1;
            }
            // At equal counts, a table with entries sorts after one without.
            if (mine != theirs) return mine ? 1 : -1;
            for (uint32_t i = 0; i < table.count; ++i) {
                // Only the keys are compared: two tables with the same keys in the same order are
                // equal even if their values differ.
                int32_t r = table.entries[i].key.compare(other.table.entries[i].key, exactStrings);
                if (r) return r;
            }
            return 0;
        }
        default: return 0;
    }
}

ScriptValue ScriptValue::makeNumber(double value) {
    ScriptValue v;
    v.type = ScriptValueType::Number;
    v.number = value;
    return v;
}

ScriptValue ScriptValue::makeBoolean(bool value) {
    ScriptValue v;
    v.type = ScriptValueType::Boolean;
    v.boolean = value ? 1 : 0;
    return v;
}

ScriptValue ScriptValue::makeString(const char* text) {
    ScriptValue v;
    v.type = ScriptValueType::String;
    v.string = ScriptText::duplicate(text ? text : "");
    return v;
}

ScriptValue ScriptValue::makePointer(uint64_t address) {
    ScriptValue v;
    v.type = ScriptValueType::Pointer;
    v.pointer = address;
    return v;
}

ScriptValue ScriptValue::makeInt(int32_t value) {
    ScriptValue v;
    v.type = ScriptValueType::Int;
    v.intValue = value;
    return v;
}

ScriptValue ScriptValue::makeFloat(float value) {
    ScriptValue v;
    v.type = ScriptValueType::Float;
    v.floatValue = value;
    return v;
}

ScriptValue ScriptValue::makeReference(uint32_t index) {
    ScriptValue v;
    v.type = ScriptValueType::Reference;
    v.reference = index;
    return v;
}

// The source is copied, and null becomes an empty text, so the value always owns a buffer for
// clear to free.
ScriptValue ScriptValue::makeFunction(uint32_t flag, uint32_t line, const char* source) {
    ScriptValue v;
    v.type = ScriptValueType::Function;
    v.function.flag = flag;
    v.function.line = line;
    v.function.source = ScriptText::duplicate(source ? source : "");
    return v;
}

ScriptValue ScriptValue::makeCustom(const char* typeName, const char* text) {
    ScriptValue v;
    v.type = ScriptValueType::Custom;
    v.custom.typeName = ScriptText::duplicate(typeName ? typeName : "");
    v.custom.text = ScriptText::duplicate(text ? text : "");
    return v;
}

// Describes a table by its count alone, with no entries attached. Null label and secondText stay
// null, unlike the texts of the string, function and custom makers.
ScriptValue ScriptValue::makeTable(uint64_t id, uint32_t count, const char* label, const char* secondText) {
    ScriptValue v;
    v.type = ScriptValueType::Table;
    v.table = ScriptTableData{count, id, nullptr, ScriptText::duplicate(label), ScriptText::duplicate(secondText)};
    return v;
}

// Moves the entries in and leaves the caller's array full of empty pairs, still the caller's to
// free; label and secondText are copied.
ScriptValue ScriptValue::makeTable(uint64_t id, ScriptKeyValue* entries, uint32_t count, const char* label,
                                   const char* secondText) {
    ScriptValue v = makeTable(id, count, label, secondText);
    if (count == 0) return v;  // the wire cannot carry an empty entry list
    v.table.entries = new ScriptKeyValue[count];
    for (uint32_t i = 0; i < count; ++i) {
        v.table.entries[i] = entries[i];
        // Without this reset both arrays would own the same keys and values, and clearing both
        // would free them twice.
        entries[i] = ScriptKeyValue{};
    }
    return v;
}
