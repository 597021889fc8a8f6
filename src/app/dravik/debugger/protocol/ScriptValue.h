#pragma once
// Typed keys and values of the game's script variables. Plain records: a member-wise copy shares
// the owned texts and arrays until deepCopy is called on it; exactly one sharer calls clear.
// Texts are NUL-terminated UTF-8 allocated with new[] (see ScriptText).

#include <cstddef>
#include <cstdint>

namespace ScriptText {
// A new[] copy of text (null stays null).
char* duplicate(const char* text);
// A new[] copy of length bytes plus a NUL.
char* duplicate(const char* text, size_t length);
void release(char* text);
}  // namespace ScriptText

// Types can arrive from the wire with any value; unknown ones behave like Nil.
enum class ScriptKeyType : uint32_t {
    Nil = 0,
    Number = 1,
    Boolean = 2,
    String = 3,
    TableKey = 4,
    FunctionKey = 5,
    Path = 6,
};

enum class ScriptValueType : uint32_t {
    Nil = 0,
    Number = 1,
    Boolean = 2,
    String = 3,
    Pointer = 4,
    Table = 5,
    Function = 6,
    Reference = 7,
    Custom = 8,
    Int = 9,
    Float = 10,
};

struct ScriptKey;
struct ScriptKeyValue;

struct ScriptKeyPath {
    uint32_t count;
    ScriptKey* elements;  // new[] array of count keys; null when count is 0
};

// Names a table entry, or as a Path a variable inside nested tables: the first element names a
// variable, each further element a key inside the table reached so far.
struct ScriptKey {
    ScriptKeyType type = ScriptKeyType::Nil;
    union {
        uint64_t raw = 0;
        double number;
        uint8_t boolean;
        char* string;  // may be null
        uint32_t id;   // TableKey, FunctionKey
        ScriptKeyPath path;
    };

    // Releases what the key owns; the key becomes Nil with a zero payload.
    void clear();
    // Called on a member-wise copy: gives it its own storage.
    void deepCopy();
    // Three-way and transitive: negative, 0 or positive. Numbers: NaN equals anything; strings
    // case-insensitive (ASCII) unless exactStrings.
    int32_t compare(const ScriptKey& other, bool exactStrings) const;

    static ScriptKey makeNumber(double value);
    static ScriptKey makeBoolean(bool value);
    static ScriptKey makeString(const char* text);
    static ScriptKey makeTableKey(uint32_t id);
    static ScriptKey makeFunctionKey(uint32_t id);
    // Takes ownership of the elements (moved in; the sources become Nil).
    static ScriptKey makePath(ScriptKey* elements, uint32_t count);
};

struct ScriptTableData {
    uint32_t count;           // entries the table has in the game, sent or not
    uint64_t id;              // the table's identity in the game
    ScriptKeyValue* entries;  // new[] array of count pairs, or null when not sent
    char* label;              // shown instead of the generic table text; may be null
    char* secondText;         // carried along; may be null
};

struct ScriptFunctionData {
    uint32_t flag;  // 0: a script function whose source is a file
    uint32_t line;  // from 0
    char* source;
};

struct ScriptCustomData {
    char* text;
    char* typeName;
};

struct ScriptValue {
    ScriptValueType type = ScriptValueType::Nil;
    union {
        uint64_t raw = 0;  // Nil's payload word
        double number;
        uint8_t boolean;
        char* string;  // may be null
        uint64_t pointer;
        ScriptTableData table;
        ScriptFunctionData function;
        uint32_t reference;  // index of a table sent earlier in the same message
        ScriptCustomData custom;
        int32_t intValue;
        float floatValue;
    };

    // Releases what the value owns and makes it Nil. With releaseTexts false the texts of
    // strings, custom values and tables are taken to have been moved elsewhere; the function's
    // source, the entry array and the entries' keys are released either way.
    void clear(bool releaseTexts);
    void deepCopy();
    // tablesWithoutEntriesEqual: two tables of equal count, neither sent with entries, are equal
    // (else they are ordered by the identity of the two records).
    int32_t compare(const ScriptValue& other, bool tablesWithoutEntriesEqual, bool exactStrings) const;

    static ScriptValue makeNumber(double value);
    static ScriptValue makeBoolean(bool value);
    static ScriptValue makeString(const char* text);
    static ScriptValue makePointer(uint64_t address);
    static ScriptValue makeInt(int32_t value);
    static ScriptValue makeFloat(float value);
    static ScriptValue makeReference(uint32_t index);
    static ScriptValue makeFunction(uint32_t flag, uint32_t line, const char* source);
    static ScriptValue makeCustom(const char* typeName, const char* text);
    // A table whose entries were not sent.
    static ScriptValue makeTable(uint64_t id, uint32_t count, const char* label = nullptr,
                                 const char* secondText = nullptr);
    // A table with entries (moved in; the sources become Nil).
    static ScriptValue makeTable(uint64_t id, ScriptKeyValue* entries, uint32_t count, const char* label = nullptr,
                                 const char* secondText = nullptr);
};

struct ScriptKeyValue {
    ScriptKey key;
    ScriptValue value;

    void clear(bool releaseTexts) {
        key.clear();
        value.clear(releaseTexts);
    }
    void deepCopy() {
        key.deepCopy();
        value.deepCopy();
    }
};

// Three-way result of a difference that cannot wrap: the difference itself when it fits in 32
// bits, else its sign.
inline int32_t scriptCompareDifference(int64_t difference) {
    if (difference > INT32_MAX) return 1;
    if (difference < INT32_MIN) return -1;
    return static_cast<int32_t>(difference);
}
