// libs: dravik_editor base
// Tokenizes arbitrary text (the editors feed it whole documents and CDATA sections) under every
// start style and checks that the runs cover the text exactly and never repeat a style.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/dravik/editor/ShaderTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ShaderTokenizer* tokenizer = [] {
        auto* t = new ShaderTokenizer;
        t->setStyle(0, 19);
        for (int slot = 5; slot <= 12; ++slot) t->setStyle(slot, int16_t(15 + slot));
        t->setStyle(1, 28);
        t->addKeywords("float float4 int return if else #define", 28);
        t->setStyle(2, 29);
        t->addKeywords("sin cos lerp", 29);
        t->finalize();
        return t;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int16_t start : {int16_t(19), int16_t(20), int16_t(22), int16_t(23), int16_t(-5)}) {
        std::vector<StyleRun> runs;
        tokenizer->tokenize(text, start, runs);
        uint64_t total = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].length == 0 || (i > 0 && runs[i].style == runs[i - 1].style)) std::abort();
            if (runs[i].style < 19 || runs[i].style > 29) std::abort();
            total += runs[i].length;
        }
        if (total != size) std::abort();
    }
    return 0;
}
