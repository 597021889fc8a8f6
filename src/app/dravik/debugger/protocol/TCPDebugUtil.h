#pragma once
// Packet frame and field encodings of the debugger link.
//
// Frame: u32 little-endian total length (these 4 bytes and the type byte included), u8 type,
// then the fields packed as a bit stream, the last byte filled with zero bits.
//
// Decoding is bounded: every count, text length and nesting depth read from the peer is checked
// against the bits that remain before anything is allocated. A field missing at the end of a
// payload reads as zero or empty; a count or length that the payload cannot hold, or nesting
// deeper than maxNestingDepth, makes the reader return false (the link then ends the
// connection).

#include <cstdint>
#include <memory>
#include <string>

#include "base/io/BitStream.h"
#include "app/dravik/debugger/protocol/Breakpoint.h"
#include "app/dravik/debugger/protocol/DebugMessageType.h"
#include "app/dravik/debugger/protocol/ScriptValue.h"

// One frame of a call stack.
struct CallstackFrame {
    uint8_t kind = 0;  // 0: a script frame whose source is a file
    std::string source;
    uint32_t line = 0;  // from 0
    std::string functionName;
};

// One entry of the game's script list.
struct RemoteScript {
    std::string name;
    uint32_t checksum = 0;
};

namespace TCPDebugUtil {

constexpr uint32_t defaultPacketCapacity = 512;
// Largest packet either end accepts: the receive side ends a connection that announces more.
constexpr uint32_t maxPacketBytes = 64u * 1024 * 1024;
// Deepest nesting of paths in paths and tables in tables that a reader accepts.
constexpr uint32_t maxNestingDepth = 128;
// Bytes before the payload: the u32 length and the type byte.
constexpr uint32_t headerBytes = 5;

// The game's greeting, before its first packet: this u32 and its protocol version (u32), both
// little-endian. The constant identifies the protocol to both ends.
constexpr uint32_t protocolMagic = 0x444B5644u;  // "DVKD"
// Versions 2 and 4 are spoken.
inline bool isSupportedVersion(uint32_t version) { return ((version - 2) & ~2u) == 0; }

// The game's user-profile folder for "$profile$" mapping; null leaves paths as they are (the
// game's end of the link, which speaks "$profile$" itself).
using ProfileRoot = const std::string*;

// A new owned stream holding 32 zero bits (the length, patched when sent) and the type byte.
std::unique_ptr<BitStream> createPacket(DebugMessageType type, uint32_t capacity = defaultPacketCapacity);
std::unique_ptr<BitStream> createPacket(uint8_t type, uint32_t capacity = defaultPacketCapacity);
// Writes ceil(writePos / 8) over the length placeholder; returns that byte count.
uint32_t finishPacket(BitStream& packet);

// Text of a peer: false when the announced length passes the payload's end. A length field
// missing at the very end reads as an empty text (true).
bool readText(BitStream& packet, std::string& out);

void writeScriptKey(BitStream& packet, const ScriptKey& key);
// key must be Nil on entry. On false the key holds what was read so far; clear it.
bool readScriptKey(BitStream& packet, ScriptKey& key);

void writeScriptValue(BitStream& packet, ProfileRoot profileRoot, const ScriptValue& value);
bool readScriptValue(BitStream& packet, ProfileRoot profileRoot, ScriptValue& value);

void writeScriptKeyValue(BitStream& packet, ProfileRoot profileRoot, const ScriptKeyValue& pair);
bool readScriptKeyValue(BitStream& packet, ProfileRoot profileRoot, ScriptKeyValue& pair);

// The file of a line breakpoint is collapsed with the profile root on the way out.
void writeBreakpoint(BitStream& packet, ProfileRoot profileRoot, const Breakpoint& breakpoint);
// breakpoint must be empty on entry; clear it after a false result too.
bool readBreakpoint(BitStream& packet, ProfileRoot profileRoot, Breakpoint& breakpoint);

// The source of a kind-0 frame is expanded on the way in.
void writeCallstackFrame(BitStream& packet, ProfileRoot profileRoot, const CallstackFrame& frame);
bool readCallstackFrame(BitStream& packet, ProfileRoot profileRoot, CallstackFrame& frame);

void writeRemoteScript(BitStream& packet, const RemoteScript& script);
bool readRemoteScript(BitStream& packet, RemoteScript& script);

// Replaces a leading profile root (ASCII letters compared without case) by "$profile$"; an empty
// root matches every path.
void collapseProfilePath(std::string& path, const std::string& profileRoot);
// Replaces a leading "$profile$" (any case) by the root; no separator is added.
void expandProfilePath(std::string& path, const std::string& profileRoot);

// Minimal sizes in bits of records on the wire, for count checks.
constexpr uint64_t minKeyBits = 8;
constexpr uint64_t minKeyValueBits = 16;
constexpr uint64_t minBreakpointBits = 32 + 1 + 8 + 8 + 8;
constexpr uint64_t minCallstackFrameBits = 8 + 32 + 16 + 16;
constexpr uint64_t minRemoteScriptBits = 32 + 16;

// True when count records of at least minBits each can still follow in the packet.
inline bool countFits(const BitStream& packet, uint64_t count, uint64_t minBits) {
    return count * minBits <= packet.bitsLeft();
}

}  // namespace TCPDebugUtil
