#pragma once
// The game's end of the debugger link as the script runner sees it: whole packets out and in.

#include <cstdint>
#include <memory>

#include "base/io/BitStream.h"

class GameChannel {
public:
    virtual ~GameChannel() = default;
    // Sends a packet made by TCPDebugUtil::createPacket; its length word is filled in here.
    // False when the channel is closed or the send failed (the channel is then closed).
    virtual bool send(BitStream& packet) = 0;
    // The next packet from the program with its read position just after the u32 length; null
    // when none arrived within timeoutMs (0: only what is already there) or the channel closed.
    virtual std::unique_ptr<BitStream> receive(uint32_t timeoutMs) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};
