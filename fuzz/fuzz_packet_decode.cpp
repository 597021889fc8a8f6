// libs: dravik_protocol
// Bytes -> packet decode, both directions. The first input byte picks the direction (bit 0) and
// the greeting version (bit 1: 4, else 2); the rest is a packet whose length field is patched
// to match. A packet that decodes must encode back to bytes that decode to the same encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

namespace {
std::vector<uint8_t> encodeMessage(uint8_t type, const auto& message, const WireContext& context) {
    auto packet = TCPDebugUtil::createPacket(type);
    message.write(*packet, context);
    uint32_t n = TCPDebugUtil::finishPacket(*packet);
    return {packet->data(), packet->data() + n};
}
}  // namespace

// Two packets every run starts with: a FullData declaring 0xFFFFFFFF pairs and a RequestLocals
// whose path nests 100,000 deep. Both must fail to decode, quickly and without a big allocation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto full = TCPDebugUtil::createPacket(DebugMessageType::FullData);
    full->writeUInt32(1);
    full->writeUInt32(0xFFFFFFFFu);
    full->writeUInt16(0);
    auto deep = TCPDebugUtil::createPacket(DebugMessageType::RequestLocals, 600000);
    deep->writeUInt32(0);
    for (int i = 0; i < 100000; ++i) {
        deep->writeUInt8(uint8_t(ScriptKeyType::Path));
        deep->writeUInt32(1);
    }
    deep->writeUInt8(0);
    const struct {
        BitStream* packet;
        bool fromGame;
    } lies[] = {{full.get(), true}, {deep.get(), false}};
    for (const auto& lie : lies) {
        uint32_t n = TCPDebugUtil::finishPacket(*lie.packet);
        BitStream in(lie.packet->data(), n, false);
        if (DebugMessages::decodePacket(in, lie.fromGame, WireContext{})) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + TCPDebugUtil::headerBytes || size > (1u << 20)) return 0;
    const bool fromGame = data[0] & 1;
    static const std::string root = "/home/dev/Game/";
    const WireContext context{(data[0] & 4) ? &root : nullptr, (data[0] & 2) ? 4u : 2u};
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t length = uint32_t(bytes.size());
    std::memcpy(bytes.data(), &length, 4);  // little-endian host

    BitStream whole(bytes.data(), length, false);
    DebugMessages::decodePacket(whole, fromGame, context);

    const uint8_t type = bytes[4];
    DebugMessages::visitMessageType(type, fromGame, [&]<typename Message>() {
        BitStream in(bytes.data(), length, false);
        in.setReadPos(40);
        Message first;
        if (!first.read(in, context)) return;
        // Without a profile root the encoding must be stable across a round trip.
        const WireContext plain{nullptr, context.protocolVersion};
        auto once = encodeMessage(type, first, plain);
        BitStream again(once.data(), uint32_t(once.size()), false);
        again.setReadPos(40);
        Message second;
        if (!second.read(again, plain)) std::abort();
        if (encodeMessage(type, second, plain) != once) std::abort();
    });
    return 0;
}
