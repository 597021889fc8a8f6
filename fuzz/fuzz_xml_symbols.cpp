// libs: dravik_symbols base
// Arbitrary text as an XML document (element tree, schema location, CustomShader code), as an XML
// schema and as code-injection text: no crash, positions inside the text, the tree replaced whole,
// insert-point names read from before their sections.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/dravik/symbols/SymbolDatabase.h"

namespace {

void checkPositions(const XmlSymbol& node, size_t size) {
    if (node.position < 0 || size_t(node.position) > size) std::abort();
    for (const XmlSymbol* child : node.children) {
        if (child->parent != &node) std::abort();
        checkPositions(*child, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static SymbolDatabase database;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            database.updateXmlFile("/fuzz/doc.xml", text);
            std::lock_guard<CriticalSection> guard(database.databaseLock);
            const XmlSymbolFile* record = database.getXmlFile("/fuzz/doc.xml");
            checkPositions(*record->root, text.size());
            // A record keeps the blocks of its last CustomShader read; those of this text lie in it.
            ShaderSymbolFile blocks;
            SymbolDatabase::parseCodeInjections(blocks, text);
            for (const CodeInjectionBlock& block : blocks.blocks) {
                if (block.position < 0 || block.length < 0 ||
                    size_t(block.position) + size_t(block.length) > text.size())
                    std::abort();
                // The insert point's name is read from the text before the section.
                const std::string_view position = SymbolDatabase::injectionPositionOf(text, size_t(block.position) - 9);
                if (!position.empty() &&
                    (position.data() < text.data() || position.data() + position.size() > text.data() + block.position))
                    std::abort();
            }
            break;
        }
        case 1: {
            database.loadSchema("fuzz.xsd", text);
            std::lock_guard<CriticalSection> guard(database.databaseLock);
            if (!database.getXmlFile("fuzz.xsd_schema")->root) std::abort();
            break;
        }
        default: {
            ShaderSymbol root;
            SymbolDatabase::readLibraryCode("/fuzz/", text, root);
            ShaderSymbol variable("In", "FS_INPUT", ShaderSymbol::SHADER_VARIABLE);
            SymbolDatabase::readStructMembers(text, variable);
            break;
        }
    }
    return 0;
}
