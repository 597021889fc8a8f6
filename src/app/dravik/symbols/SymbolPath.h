#pragma once
// The access path under the caret ("vehicle.motor:getSpeed", "material.texture(1)#filename"):
// the unit in which editors ask for completion, call tips, symbol information and definitions.
// An invalid path has no parts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LuaSymbol;
class XmlSymbol;

struct SymbolPathPart {
    std::string name;
    // The character after the name that leads to the next part: '.' (static member, child
    // element), ':' (method), '#' (XML attribute), '>' (allowed value); 0 for the last part.
    char separator = 0;

    bool operator==(const SymbolPathPart&) const = default;
};

class SymbolPath {
public:
    SymbolPath() = default;
    SymbolPath(std::string_view text, int32_t caretPosition);
    explicit SymbolPath(const LuaSymbol& symbol);
    explicit SymbolPath(const XmlSymbol& symbol);

    // Empties the parts unless every part but the last is non-empty with a separator, and every
    // non-empty part starts with an ASCII letter or '_'.
    void validate();
    [[nodiscard]] std::string toString() const;
    void insertPart(size_t place, SymbolPathPart part);
    [[nodiscard]] bool empty() const { return parts.empty(); }

    std::vector<SymbolPathPart> parts;
    int32_t position = 0;
    int32_t argumentIndex = 0;
};
