#pragma once
// LuaDoc comment blocks of Lua sources: a run of line comments above a function definition,
// opened by a line that starts with exactly "---", with the tags @param, @return, @note,
// @category, @xmlConfig, @includeCode, @public and @intern; and the class declaration lines
// ("local ... Class(Name, Parent)") that blocks and functions attach to. A plain byte scanner in
// one pass, independent of the Lua front end. The generator writes blocks the scanner reads back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One @param or @return entry.
struct LuaDocParam {
    std::string name;         // second word (for a return value too)
    std::string type;         // first word, as written
    std::string description;  // rest of the line and continuation lines, joined with "\n"
    uint32_t offset = 0;      // of the first character of type
};

struct LuaDocFunction {
    std::string name;  // for Class.name and Class:name the part after the separator
    std::string description;
    std::string note;
    uint32_t lineNumber = 0;  // 1-based line of name
    std::vector<LuaDocParam> returns;
    std::string code;  // the function's text when the block has @includeCode
    std::vector<LuaDocParam> params;
    uint32_t offset = 0;  // of the first character of name
    bool isPublic = false;
};

struct LuaDocXmlConfig {
    std::string key;
    std::string description;
};

struct LuaDocClass {
    std::string name;
    std::string description;
    std::string category;
    std::string note;
    std::string parentName;
    std::vector<LuaDocXmlConfig> xmlConfigs;
    std::vector<LuaDocFunction> functions;
};

struct LuaDocScan {
    std::vector<LuaDocClass> classes;
    std::vector<LuaDocFunction> functions;  // those that attached to no class
};

class LuaDoc {
public:
    // Appends what the text documents to the result. Offsets count from text.
    static void parse(const char* text, size_t length, LuaDocScan& result);
    // text ends with the line that holds a function definition. When a LuaDoc block ends right
    // above that line, blockStart becomes its offset and the block is parsed together with the
    // line (offsets then count from blockStart). Otherwise nothing changes.
    static void parseBlockBefore(const char* text, size_t length, LuaDocScan& result, int& blockStart);
    // The comment block of a function, without a final line break; lineCount gets its lines.
    static std::string& format(std::string& out, const LuaDocFunction& function, int& lineCount);
};
