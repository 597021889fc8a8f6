// libs: dravik_symbols base
// Arbitrary text through the readers of the symbol data files (script binding, shader exports,
// snippets, XML symbol filter): no crash, and a refused text adds nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/dravik/symbols/SymbolDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    switch (data[0] % 4) {
        case 0: {
            LuaSymbol root("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
            if (!SymbolDatabase::parseScriptBinding(text, length, root) && !root.children.empty()) std::abort();
            for (const LuaSymbol* child : root.children) (void)child->getTypeString(), (void)child->getFullName();
            break;
        }
        case 1: {
            ShaderSymbol root;
            if (!SymbolDatabase::parseShaderExports(text, length, root) && !root.children.empty()) std::abort();
            break;
        }
        case 2: {
            std::vector<Snippet> snippets;
            if (!SymbolDatabase::parseSnippets(text, length, snippets) && !snippets.empty()) std::abort();
            break;
        }
        default: {
            XmlSymbol root("", 0);
            if (!SymbolDatabase::parseXmlSymbolFilter(text, length, root) && !root.children.empty()) std::abort();
            break;
        }
    }
    return 0;
}
