#pragma once
// A generated Lua file of many globals in one scope, as a tool or an export writes them: global
// functions, class-like tables with keys, "g_" values, upper-case constants and lower-case
// tables (which the symbol extraction drops), one statement a line or all on one line
// (minified). About 100 bytes a global; the text is valid Lua 5.1.

#include <cstdio>
#include <string>

namespace testsupport {

// The name of global i, as manyGlobalsLua writes it.
inline std::string manyGlobalsName(size_t i) {
    char name[32];
    static const char* const prefixes[] = {"handleEvent", "Config", "g_counter", "LIMIT_VALUE_", "localState"};
    std::snprintf(name, sizeof(name), "%s%06zu", prefixes[i % 5], i);
    return name;
}

inline std::string manyGlobalsLua(size_t globals, bool oneLine) {
    std::string text;
    text.reserve(globals * 112);
    char line[256];
    for (size_t i = 0; i < globals; ++i) {
        const std::string name = manyGlobalsName(i);
        switch (i % 5) {
            case 0:
                std::snprintf(
                    line, sizeof(line),
                    "function %s(entity, amount) return amount * 2 + %zu, entity.position or nil, entity.name end",
                    name.c_str(), i);
                break;
            case 1:
                std::snprintf(
                    line, sizeof(line),
                    "%s = {speed = %zu, name = \"configuration %zu\", MAX_LOAD = %zu, enabled = true, weight = 1.25}",
                    name.c_str(), i, i, i * 3);
                break;
            case 2:
                std::snprintf(line, sizeof(line), "%s = %zu + (%s or 0) * 2 + math.max(%zu, 4) - math.min(1, 2)",
                              name.c_str(), i, name.c_str(), i);
                break;
            case 3:
                std::snprintf(line, sizeof(line), "%s = %zu * 1.5 + math.floor(%zu / 7) + %s(Config%06zu, 1) + 0.5",
                              name.c_str(), i, i, manyGlobalsName(i - 3).c_str(), i - 2);
                break;
            default:
                std::snprintf(line, sizeof(line),
                              "%s = {x = %zu, y = %zu, z = %zu, label = \"the state of game object %zu\"}",
                              name.c_str(), i, i, i, i);
                break;
        }
        text += line;
        text += oneLine ? ' ' : '\n';
    }
    if (oneLine && !text.empty()) text.back() = '\n';
    return text;
}

}  // namespace testsupport
