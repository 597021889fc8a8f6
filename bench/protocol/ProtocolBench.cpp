/*
 * Times the debugger's Globals packet in both directions, and a bit stream whose 32-bit words
 * start off a byte boundary. Encoding builds a new packet in each iteration, while decoding builds
 * one packet beforehand and parses the same bytes again and again; both run with sizes 1000 and
 * 100000.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "support/GlobalsTable.h"

namespace {
void encodeGlobals(benchmark::State& state) {
    ScriptKeyValue pair = TestSupport::bigGlobalsTable(uint32_t(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto packet = TCPDebugUtil::createPacket(DebugMessageType::Globals);
        GlobalsMessage::writeFields(*packet, {}, pair);
        bytes += TCPDebugUtil::finishPacket(*packet);
    }
    state.SetBytesProcessed(int64_t(bytes));
    pair.clear(true);
}
BENCHMARK(encodeGlobals)->Arg(1000)->Arg(100000);

void decodeGlobals(benchmark::State& state) {
    ScriptKeyValue pair = TestSupport::bigGlobalsTable(uint32_t(state.range(0)));
    auto packet = TCPDebugUtil::createPacket(DebugMessageType::Globals);
    GlobalsMessage::writeFields(*packet, {}, pair);
    const uint32_t n = TCPDebugUtil::finishPacket(*packet);
    pair.clear(true);
    for (auto _ : state) {
        BitStream in(packet->data(), n, false);
        in.setReadPos(40);
        GlobalsMessage m;
        benchmark::DoNotOptimize(m.read(in, {}));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(decodeGlobals)->Arg(1000)->Arg(100000);

void unalignedWords(benchmark::State& state) {
    for (auto _ : state) {
        BitStream s(1 << 20);
        // One leading bit shifts each later word off its byte boundary. It has to be read back
        // first, or the words would come out shifted.
        s.writeBit(true);
        for (uint32_t i = 0; i < 200000; ++i) s.writeUInt32(i);
        uint8_t bit;
        uint32_t v = 0, sum = 0;
        s.readBit(bit);
        while (s.readUInt32(v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    // 200,000 words of 4 bytes, once written and once read, make 1,600,000 bytes per iteration;
    // the leading bit is not counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * 200000 * 4 * 2);
}
BENCHMARK(unalignedWords);
}  // namespace
