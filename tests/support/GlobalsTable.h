#pragma once
// A large global scope as the game sends it, for measuring what encodes, decodes or shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

namespace TestSupport {

// A table of n entries with string keys and mixed values (a quarter are tables, not yet loaded).
// The caller owns the result: `clear(true)` frees it.
inline ScriptKeyValue bigGlobalsTable(uint32_t n) {
    std::vector<ScriptKeyValue> entries(n);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string name = "variable_" + std::to_string(i);
        entries[i].key = ScriptKey::makeString(name.c_str());
        switch (i % 4) {
            case 0: entries[i].value = ScriptValue::makeNumber(i * 0.5); break;
            case 1: entries[i].value = ScriptValue::makeString("some text value"); break;
            case 2: entries[i].value = ScriptValue::makeBoolean(i & 8); break;
            default: entries[i].value = ScriptValue::makeTable(i, 12); break;
        }
    }
    ScriptKeyValue pair;
    pair.value = ScriptValue::makeTable(1, entries.data(), n);
    return pair;
}

}  // namespace TestSupport
