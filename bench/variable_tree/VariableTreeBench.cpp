#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/dravik/debugger/session/VariableNode.h"

namespace {
// A table of n entries with string and number keys, sent in reverse order the second time.
OwnedScriptValue table(uint32_t n, bool reversed) {
    std::vector<ScriptKeyValue> entries(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = reversed ? n - 1 - i : i;
        entries[i].key =
            (k % 2) ? ScriptKey::makeNumber(k) : ScriptKey::makeString(("name_" + std::to_string(k)).c_str());
        entries[i].value = ScriptValue::makeNumber(k);
    }
    return OwnedScriptValue::adopt(ScriptValue::makeTable(1, entries.data(), n));
}

// Ours: VariableNode::merge of the second answer into the tree of the first.
void mergeAgain(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    OwnedScriptValue first = table(n, false), second = table(n, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto root = VariableNode::makeRoot();
        root->merge(first.get(), 0, VariableNode::noDepthLimit, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        root->merge(second.get(), 0, VariableNode::noDepthLimit, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(root->children.size());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(mergeAgain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reference: for every child, a scan for the first remaining entry with an exactly equal key.
void referenceScanPerChild(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    OwnedScriptValue first = table(n, false), second = table(n, true);
    const ScriptKeyValue* old = first->table.entries;
    const ScriptKeyValue* received = second->table.entries;
    for (auto _ : state) {
        std::vector<bool> taken(n, false);
        uint32_t matched = 0;
        for (uint32_t c = 0; c < n; ++c)
            for (uint32_t i = 0; i < n; ++i)
                if (!taken[i] && received[i].key.compare(old[c].key, true) == 0) {
                    taken[i] = true;
                    ++matched;
                    break;
                }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(referenceScanPerChild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace
