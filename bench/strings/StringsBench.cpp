// Jaro similarity over a completion-sized candidate list, short and long words, and UTF-8 to
// UTF-16 conversion of path-sized texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/StringUtil.h"

namespace {

// Makes the same lowercase words on every run from a small congruential generator whose uint32_t
// state wraps by design. Letters come from the upper bits, because the lowest bits of such a
// generator repeat after very few steps.
std::vector<std::string> candidates(size_t count, size_t length) {
    std::vector<std::string> out;
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        std::string s;
        for (size_t k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += char('a' + (seed >> 16) % 26);
        }
        out.push_back(s);
    }
    return out;
}

void JaroOverCandidates(benchmark::State& state) {
    const auto words = candidates(5000, size_t(state.range(0)));
    // A prefix of one real candidate, a little over half of it: 7 letters of 12, 21 of 40, 51 of
    // 100.
    const std::string typed = words[42].substr(0, words[42].size() / 2 + 1);
    for (auto _ : state) {
        float best = 0;
        for (const std::string& w : words) best = std::max(best, StringUtil::getJaroSimilarity(typed, w));
        benchmark::DoNotOptimize(best);
    }
    // One item is one comparison, so the rate is candidates per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words.size()));
}
BENCHMARK(JaroOverCandidates)->Arg(12)->Arg(40)->Arg(100);

void Utf8ToWide(benchmark::State& state) {
    // The two escaped bytes are one accented letter, so the conversion also meets a multi-byte
    // sequence.
    const std::string path = "C:/Games/Velmora/scripts/gameplay/\xC3\xA9quipement/inventory_manager.lua";
    std::u16string out;
    for (auto _ : state) {
        StringUtil::utf8ToWide(path, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(path.size()));
}
BENCHMARK(Utf8ToWide);

}  // namespace
