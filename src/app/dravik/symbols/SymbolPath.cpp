/*
 * Builds access paths from typed text or by climbing a Lua or XML symbol's parents to just below
 * the root, and joins them back into text. Each of these constructors hands its parts to
 * validate() unless text parsing has already rejected an empty name. A rejected path keeps its
 * position but has no parts.
 */
#include "app/dravik/symbols/SymbolPath.h"

#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/XmlSymbol.h"

namespace {
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// "a.b:c" becomes {a '.'}, {b ':'}, {c 0}. Only '.' and ':' split, so a '#' stays inside its name;
// empty text gives one empty part.
SymbolPath::SymbolPath(std::string_view text, int32_t caretPosition) : position(caretPosition) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '.' && c != ':') continue;
        if (i == start) {  // a separator at the start or right after another
            parts.clear();
            return;
        }
        parts.push_back({std::string(text.substr(start, i - start)), c});
        start = i + 1;
    }
    parts.push_back({std::string(text.substr(start)), 0});
    validate();
}

SymbolPath::SymbolPath(const LuaSymbol& symbol) {
    parts.push_back({symbol.name, 0});
    const LuaSymbol* below = &symbol;
    for (const LuaSymbol* up = symbol.parent; up && !(up->flags & LuaSymbol::SYMBOL_ROOT); up = up->parent) {
        // The separator depends on the child below: a static f in T gives "T.f", otherwise "T:f".
        parts.insert(parts.begin(), {up->name, (below->flags & LuaSymbol::SYMBOL_STATIC) ? '.' : ':'});
        below = up;
    }
    validate();
}

SymbolPath::SymbolPath(const XmlSymbol& symbol) {
    parts.push_back({symbol.getDisplayName(), 0});
    const XmlSymbol* below = &symbol;
    for (const XmlSymbol* up = symbol.parent; up && !(up->kind & XmlSymbol::XML_ROOT); up = up->parent) {
        char separator = '.';
        if (below->kind & XmlSymbol::XML_ATTRIBUTE)
            separator = '#';
        else if (below->kind & XmlSymbol::XML_VALUE)
            separator = '>';
        parts.insert(parts.begin(), {up->getDisplayName(), separator});
        below = up;
    }
    validate();
}

void SymbolPath::validate() {
    for (size_t i = parts.size(); i-- > 0;) {
        const SymbolPathPart& part = parts[i];
        const bool last = i + 1 == parts.size();
        // An empty last name passes, so "a." stays valid as {a '.'} and an empty part.
        bool bad = (!part.name.empty() && !isAsciiLetter(part.name[0]) && part.name[0] != '_') ||
                   (!last && part.separator == 0) || (!last && part.name.empty());
        if (bad) {
            parts.clear();
            return;
        }
    }
}

std::string SymbolPath::toString() const {
    std::string text;
    for (const SymbolPathPart& part : parts) {
        text += part.name;
        if (part.separator) text += part.separator;
    }
    return text;
}

// The result is not validated again; a place past the end appends.
void SymbolPath::insertPart(size_t place, SymbolPathPart part) {
    if (place > parts.size()) place = parts.size();
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(place), std::move(part));
}
