#pragma once
// Display texts of script keys and values and the parsers of what the developer types: variable
// paths (a.b[3]), keys and typed values; dumpEntries lists a console result.

#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptValue.h"

namespace ScriptValueUtil {

// At most 255 characters.
std::string valueToString(const ScriptValue& value);
// Each key at most 63 characters; a path joins its elements, the first plain and the rest as
// subscripts.
std::string keyToString(const ScriptKey& key, bool asSubscript);
// A whole text into one key (name, number, true/false, Nil for an empty text) or a Path of the
// tokens between '.' and '['. The bracketed output of keyToString is not read back.
bool parsePath(const char* begin, const char* end, ScriptKey& out);
// One token into a key; false for tokens holding '.', ':' or '['.
bool parseKey(const char* begin, const char* end, ScriptKey& out);
// Text into a value of the given type (Nil, Number, Boolean, String, Int, Float); false leaves
// the value unchanged.
bool parseValue(const char* text, ScriptValueType type, ScriptValue& out);
// Appends one line per pair whose value is not Nil, two blanks per depth; tables are expanded
// two levels below the top. tables collects the tables met, which Reference values index.
void dumpEntries(const ScriptKeyValue* pairs, uint32_t count, std::vector<const ScriptValue*>& tables, uint32_t depth,
                 std::string& buffer);

// Appends value when it is a table, then every table inside its entries' values, depth-first in
// entry order. Anything else adds nothing and is not searched.
void collectTables(ScriptValue* value, std::vector<ScriptValue*>& tables);

}  // namespace ScriptValueUtil
