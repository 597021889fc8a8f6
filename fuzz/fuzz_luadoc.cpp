// libs: dravik_symbols base
// Arbitrary text through the LuaDoc scanner (whole text and the block before its last line):
// no crash or read past the text, offsets inside it, and generated blocks count their lines and
// scan again without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dravik/symbols/LuaDoc.h"

namespace {
void check(const LuaDocFunction& f, size_t size) {
    if (f.offset > size) std::abort();
    for (const LuaDocParam& p : f.params)
        if (p.offset > size) std::abort();
    std::string block;
    int lines = 0;
    LuaDoc::format(block, f, lines);
    int breaks = 0;
    for (char c : block) breaks += c == '\n';
    if (lines != breaks + 1) std::abort();
    block += "\nfunction f() end";
    LuaDocScan again;
    LuaDoc::parse(block.data(), block.size(), again);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    LuaDocScan result;
    LuaDoc::parse(text, size, result);
    for (const LuaDocFunction& f : result.functions) check(f, size);
    for (const LuaDocClass& c : result.classes)
        for (const LuaDocFunction& f : c.functions) check(f, size);
    LuaDocScan before;
    int start = -1;
    LuaDoc::parseBlockBefore(text, size, before, start);
    if (start < -1 || start > int(size)) std::abort();
    return 0;
}
