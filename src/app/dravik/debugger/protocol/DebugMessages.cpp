/*
 * Encodes and decodes the payload of each debugger message, one write or writeFields and one read
 * per message type. The two sides form a contract: fields carry no tags, so read must take them in
 * the order and width in which they were written. The writeFields forms take the values as
 * arguments, so a packet can be filled without first building a message. Lists are sent as a count
 * and then the entries, and the count is checked against the remaining payload before memory is
 * set aside. decodePacket at the end checks the header and runs the read that fits the type and
 * direction.
 */
#include "app/dravik/debugger/protocol/DebugMessages.h"

using namespace TCPDebugUtil;

namespace {
// Minimal bits of one file-list reply entry: text, u8 kind, u64 size, u64 time.
constexpr uint64_t minFileListEntryBits = 16 + 8 + 64 + 64;

// u32 n, then n bytes at the next byte boundary. False when n passes the payload's end.
bool readSizedBytes(BitStream& packet, uint32_t n, std::vector<uint8_t>& out) {
    // A length of 0 returns before any alignment, which matches the writers: they leave out
    // writeAlignedBytes for empty data.
    out.clear();
    if (n == 0) return true;
    // The product is taken in 64 bits. In 32 bits a length of 536870912 times 8 would wrap to 0
    // and pass the test, and the resize below would then allocate half a gigabyte.
    if (uint64_t(n) * 8 > packet.bitsLeftAligned()) return false;
    out.resize(n);
    return packet.readAlignedBytes(out.data(), n);
}
}  // namespace

// ---------------------------------------------------------------- from the game

void TargetPlatformMessage::write(BitStream& packet, const WireContext&) const { packet.writeUInt8(platform); }

// The number is kept as sent, without a range check; PlatformNames::get maps an index past its
// table to the first name.
bool TargetPlatformMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt8(platform);
    return true;
}

void PausedMessage::write(BitStream& packet, const WireContext& context) const {
    packet.writeString(file);
    packet.writeUInt32(line);
    // Present only from protocol version 3 on. Both ends must use the same version in their
    // context, or the error text after it is read from the wrong place.
    if (context.protocolVersion >= 3) packet.writeDouble(elapsedMs);
    packet.writeString(error);
    packet.writeBit(flag & 1);
}

bool PausedMessage::read(BitStream& packet, const WireContext& context) {
    if (!readText(packet, file)) return false;
    packet.readUInt32(line);
    // Set before the version test, so a message of an older protocol shows -1 and not a value left
    // from an earlier read.
    elapsedMs = -1.0;
    if (context.protocolVersion >= 3) {
        double elapsed = 0;
        packet.readDouble(elapsed);
        elapsedMs = elapsed;
    }
    if (!readText(packet, error)) return false;
    packet.readBit(flag);
    return true;
}

// The profile root goes along to the pair encoder, and read below passes its own, so each end uses
// the root from its own context.
void LocalsMessage::writeFields(BitStream& packet, const WireContext& context, uint32_t word,
                                const ScriptKeyValue& pair) {
    packet.writeUInt32(word);
    writeScriptKeyValue(packet, context.profileRoot, pair);
}

bool LocalsMessage::read(BitStream& packet, const WireContext& context) {
    packet.readUInt32(word);
    return readScriptKeyValue(packet, context.profileRoot, pair);
}

void GlobalsMessage::writeFields(BitStream& packet, const WireContext& context, const ScriptKeyValue& pair) {
    writeScriptKeyValue(packet, context.profileRoot, pair);
}

bool GlobalsMessage::read(BitStream& packet, const WireContext& context) {
    return readScriptKeyValue(packet, context.profileRoot, pair);
}

void CallstackMessage::write(BitStream& packet, const WireContext& context) const {
    packet.writeUInt32(uint32_t(frames.size()));
    for (const CallstackFrame& frame : frames) writeCallstackFrame(packet, context.profileRoot, frame);
}

bool CallstackMessage::read(BitStream& packet, const WireContext& context) {
    uint32_t count = 0;
    packet.readUInt32(count);
    // The count comes from the other side. Testing it against the smallest possible frame size
    // keeps a short packet with a huge count from causing a huge allocation in the next line.
    if (!countFits(packet, count, minCallstackFrameBits)) return false;
    // Replaces earlier frames with empty ones, which are then filled in place. If one frame fails,
    // the result is false and the list is only partly filled, so it must not be used.
    frames.assign(count, CallstackFrame{});
    for (CallstackFrame& frame : frames)
        if (!readCallstackFrame(packet, context.profileRoot, frame)) return false;
    return true;
}

// Each pair is cleared before the vector lets go of it; afterwards nothing here could reach what
// the pairs hold.
void FullDataMessage::clear() {
    for (ScriptKeyValue& pair : pairs) pair.clear(true);
    pairs.clear();
}

// The request id comes first so that the answer can be matched to the id sent by
// RequestFullDataMessage. The pairs pointer must cover count entries; with a count of 0 it is not
// touched.
void FullDataMessage::writeFields(BitStream& packet, const WireContext& context, uint32_t requestId,
                                  const ScriptKeyValue* pairs, uint32_t count) {
    packet.writeUInt32(requestId);
    packet.writeUInt32(count);
    for (uint32_t i = 0; i < count; ++i) writeScriptKeyValue(packet, context.profileRoot, pairs[i]);
}

bool FullDataMessage::read(BitStream& packet, const WireContext& context) {
    packet.readUInt32(requestId);
    uint32_t count = 0;
    packet.readUInt32(count);
    if (!countFits(packet, count, minKeyValueBits)) return false;
    pairs.assign(count, ScriptKeyValue{});
    for (ScriptKeyValue& pair : pairs)
        if (!readScriptKeyValue(packet, context.profileRoot, pair)) return false;
    return true;
}

void DocumentTextMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeString(name);
    packet.writeString(content);
}

bool DocumentTextMessage::read(BitStream& packet, const WireContext&) {
    // The && keeps the order on the wire: content is read only after name has been read in full.
    return readText(packet, name) && readText(packet, content);
}

void BreakpointMovedMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(id);
    packet.writeUInt32(line);
}

bool BreakpointMovedMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(id);
    packet.readUInt32(line);
    return true;
}

// No count is written: the records simply follow one another to the end of the payload. Nothing
// may therefore be added after them, as the reader would take it for another record.
void MemoryTrackerStreamMessage::write(BitStream& packet, const WireContext&) const {
    for (const MemoryRecord& record : records) {
        packet.writeUInt8(record.tag);
        switch (record.tag) {
            case MemoryRecord::Name:
                packet.writeUInt32(record.nameId);
                packet.writeString(record.name);
                break;
            case MemoryRecord::Alloc:
                packet.writeUInt32(record.size);
                packet.writeUInt64(record.address);
                packet.writeUInt32(record.fileNameId);
                packet.writeUInt32(record.line);
                packet.writeUInt32(record.functionNameId);
                break;
            case MemoryRecord::Free:
                packet.writeUInt64(record.address);
                packet.writeUInt32(record.newSize);
                // The new address is sent only when the new size is not 0, so a Free record takes
                // 1 + 8 + 4 = 13 bytes, or 21 with the address. The reader makes the same test on
                // newSize.
                if (record.newSize) packet.writeUInt64(record.newAddress);
                break;
            default: break;
        }
    }
}

bool MemoryTrackerStreamMessage::read(BitStream& packet, const WireContext&) {
    records.clear();
    // Runs until less than one tag byte is left, so a few spare bits at the end do not start a
    // record. An empty payload gives an empty list and counts as success.
    while (packet.bitsLeft() >= 8) {
        MemoryRecord record;
        packet.readUInt8(record.tag);
        bool ok = true;
        switch (record.tag) {
            case MemoryRecord::Name:
                // At least 16 bits must be left before the text is read, the same minimum that a
                // text has in minFileListEntryBits.
                ok = packet.readUInt32(record.nameId) && packet.bitsLeft() >= 16 && readText(packet, record.name);
                break;
            case MemoryRecord::Alloc:
                // The chain stops at the first field that cannot be read, and a record cut off by
                // the end of the payload makes the whole message fail. The records before it stay
                // in the list.
                ok = packet.readUInt32(record.size) && packet.readUInt64(record.address) &&
                     packet.readUInt32(record.fileNameId) && packet.readUInt32(record.line) &&
                     packet.readUInt32(record.functionNameId);
                break;
            case MemoryRecord::Free:
                ok = packet.readUInt64(record.address) && packet.readUInt32(record.newSize) &&
                     (record.newSize == 0 || packet.readUInt64(record.newAddress));
                break;
            default: break;
        }
        if (!ok) return false;
        records.push_back(std::move(record));
    }
    return true;
}

// The game picks the handle: serveRequest files the opened file under it, and later reads and
// closes name the same number. The request id serves only to match the reply.
void FileOpenMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeUInt32(handle);
    packet.writeString(name);
}

bool FileOpenMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readUInt32(handle);
    return readText(packet, name);
}

void FileCloseMessage::write(BitStream& packet, const WireContext&) const { packet.writeUInt32(handle); }

bool FileCloseMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(handle);
    return true;
}

// Each read carries its own 64-bit offset, so reads do not depend on one another's position in the
// file.
void FileReadMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeUInt32(handle);
    packet.writeUInt64(offset);
    packet.writeUInt32(length);
}

bool FileReadMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readUInt32(handle);
    packet.readUInt64(offset);
    packet.readUInt32(length);
    return true;
}

void FileListMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeString(folder);
}

// The folder is taken as sent; confinedPath decides later whether it may be listed. An empty
// folder names the served root.
bool FileListMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    return readText(packet, folder);
}

void FileExistsMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeString(name);
}

bool FileExistsMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    return readText(packet, name);
}

void ScriptListMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(uint32_t(scripts.size()));
    for (const RemoteScript& script : scripts) writeRemoteScript(packet, script);
}

bool ScriptListMessage::read(BitStream& packet, const WireContext&) {
    uint32_t count = 0;
    packet.readUInt32(count);
    // Same guard as for the call stack, here with the smallest size of one script entry.
    if (!countFits(packet, count, minRemoteScriptBits)) return false;
    scripts.assign(count, RemoteScript{});
    for (RemoteScript& script : scripts)
        if (!readRemoteScript(packet, script)) return false;
    return true;
}

void LogTextMessage::write(BitStream& packet, const WireContext&) const { packet.writeString(text); }

bool LogTextMessage::read(BitStream& packet, const WireContext&) { return readText(packet, text); }

// ---------------------------------------------------------------- to the game

void FileOpenReplyMessage::write(BitStream& packet, const WireContext&) const {
    // serveRequest writes this same layout by hand instead of using this method, so a change of
    // order or width has to be made in both places.
    packet.writeUInt32(requestId);
    packet.writeInt32(status);
    if (status != FileServiceOk) return;
    packet.writeUInt64(size);
    packet.writeUInt64(modificationTime);
    packet.writeUInt32(uint32_t(firstChunk.size()));
    if (!firstChunk.empty()) packet.writeAlignedBytes(firstChunk.data(), uint32_t(firstChunk.size()));
}

bool FileOpenReplyMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readInt32(status);
    // A failure status is a valid, complete reply, so this returns true. Callers must look at
    // status before they use the size, time or chunk, which are not filled in that case.
    if (status != FileServiceOk) return true;
    packet.readUInt64(size);
    packet.readUInt64(modificationTime);
    uint32_t n = 0;
    packet.readUInt32(n);
    return readSizedBytes(packet, n, firstChunk);
}

void FileReadReplyMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeInt32(status);
    if (status != FileServiceOk) return;
    packet.writeUInt32(uint32_t(data.size()));
    // The offset stands between the length and the bytes. serveRequest depends on this: it reads
    // the file straight into the reply, 16 bytes after the status field begins.
    packet.writeUInt64(offset);
    if (!data.empty()) packet.writeAlignedBytes(data.data(), uint32_t(data.size()));
}

bool FileReadReplyMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readInt32(status);
    if (status != FileServiceOk) return true;
    uint32_t n = 0;
    packet.readUInt32(n);
    packet.readUInt64(offset);
    // The length was read before the offset but is used only now, when the stream has reached the
    // data.
    return readSizedBytes(packet, n, data);
}

void FileListReplyMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeInt32(status);
    if (status != FileServiceOk) return;
    packet.writeUInt32(uint32_t(entries.size()));
    // Per entry the order is name, kind, size, time, as in the FileList case of serveRequest,
    // which fills the kind from the type of the directory entry.
    for (const FileListEntry& entry : entries) {
        packet.writeString(entry.name);
        packet.writeUInt8(entry.kind);
        packet.writeUInt64(entry.size);
        packet.writeUInt64(entry.lastWriteTime);
    }
}

bool FileListReplyMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readInt32(status);
    if (status != FileServiceOk) return true;
    uint32_t count = 0;
    packet.readUInt32(count);
    // The smallest entry is 16 + 8 + 64 + 64 = 152 bits, so a count of 100 needs at least 15200
    // bits still in the packet.
    if (!countFits(packet, count, minFileListEntryBits)) return false;
    entries.assign(count, FileListEntry{});
    for (FileListEntry& entry : entries) {
        if (!readText(packet, entry.name)) return false;
        packet.readUInt8(entry.kind);
        packet.readUInt64(entry.size);
        packet.readUInt64(entry.lastWriteTime);
    }
    return true;
}

void FileExistsReplyMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    // Carries no status field, unlike the other file replies, so a reader cannot tell a refused
    // name from a missing file.
    packet.writeUInt8(exists);
}

bool FileExistsReplyMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    packet.readUInt8(exists);
    return true;
}

void SetBreakpointMessage::writeFields(BitStream& packet, const WireContext& context, const Breakpoint& breakpoint) {
    writeBreakpoint(packet, context.profileRoot, breakpoint);
}

bool SetBreakpointMessage::read(BitStream& packet, const WireContext& context) {
    return readBreakpoint(packet, context.profileRoot, breakpoint);
}

void RemoveBreakpointMessage::write(BitStream& packet, const WireContext&) const { packet.writeUInt32(id); }

bool RemoveBreakpointMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(id);
    return true;
}

void SwitchThreadMessage::write(BitStream& packet, const WireContext&) const { packet.writeInt32(direction); }

bool SwitchThreadMessage::read(BitStream& packet, const WireContext&) {
    packet.readInt32(direction);
    return true;
}

void SetDebugTypeMessage::write(BitStream& packet, const WireContext&) const { packet.writeUInt8(viewKind); }

bool SetDebugTypeMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt8(viewKind);
    return true;
}

// The depth is sent in 32 bits here, while SetLocalMessage uses 16. The two readers differ in the
// same way.
void RequestLocalsMessage::writeFields(BitStream& packet, const WireContext&, uint32_t stackDepth,
                                       const ScriptKey& path) {
    packet.writeUInt32(stackDepth);
    writeScriptKey(packet, path);
}

bool RequestLocalsMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(stackDepth);
    return readScriptKey(packet, path);
}

void RequestGlobalsMessage::writeFields(BitStream& packet, const WireContext&, const ScriptKey& path) {
    writeScriptKey(packet, path);
}

bool RequestGlobalsMessage::read(BitStream& packet, const WireContext&) { return readScriptKey(packet, path); }

void SetLocalMessage::writeFields(BitStream& packet, const WireContext& context, uint32_t stackDepth,
                                  const ScriptKeyValue& pair) {
    // Narrowed to 16 bits: depths up to 65535 arrive unchanged, while 65536 would arrive as 0.
    packet.writeUInt16(static_cast<uint16_t>(stackDepth));
    writeScriptKeyValue(packet, context.profileRoot, pair);
}

bool SetLocalMessage::read(BitStream& packet, const WireContext& context) {
    packet.readUInt16(stackDepth);
    return readScriptKeyValue(packet, context.profileRoot, pair);
}

void SetGlobalMessage::writeFields(BitStream& packet, const WireContext& context, const ScriptKeyValue& pair) {
    writeScriptKeyValue(packet, context.profileRoot, pair);
}

bool SetGlobalMessage::read(BitStream& packet, const WireContext& context) {
    return readScriptKeyValue(packet, context.profileRoot, pair);
}

void ReloadScriptMessage::write(BitStream& packet, const WireContext& context) const {
    // Works on a copy, because the message is const and must keep its full path. The path is
    // collapsed against the sender's profile root and expanded by read against the receiver's;
    // without a root it travels as it is.
    std::string mapped = path;
    if (context.profileRoot) collapseProfilePath(mapped, *context.profileRoot);
    packet.writeString(mapped);
}

bool ReloadScriptMessage::read(BitStream& packet, const WireContext& context) {
    if (!readText(packet, path)) return false;
    if (context.profileRoot) expandProfilePath(path, *context.profileRoot);
    return true;
}

// Clears each key before the vector drops it, as FullDataMessage::clear does with its pairs.
void RequestFullDataMessage::clear() {
    for (ScriptKey& key : paths) key.clear();
    paths.clear();
}

void RequestFullDataMessage::writeFields(BitStream& packet, const WireContext&, uint32_t requestId, uint32_t count,
                                         const ScriptKey* paths, uint32_t stackDepth, uint32_t flags) {
    // The order on the wire is id, count, depth, flags and then the keys, which is not the order
    // of the parameters. The paths pointer must cover count keys.
    packet.writeUInt32(requestId);
    packet.writeUInt32(count);
    packet.writeUInt32(stackDepth);
    packet.writeUInt32(flags);
    for (uint32_t i = 0; i < count; ++i) writeScriptKey(packet, paths[i]);
}

bool RequestFullDataMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    uint32_t count = 0;
    packet.readUInt32(count);
    packet.readUInt32(stackDepth);
    packet.readUInt32(flags);
    // Tested only after depth and flags have been read, so that the bits left belong to the keys
    // alone and the comparison is not too generous by 64 bits.
    if (!countFits(packet, count, minKeyBits)) return false;
    paths.assign(count, ScriptKey{});
    for (ScriptKey& key : paths)
        if (!readScriptKey(packet, key)) return false;
    return true;
}

void RunConsoleCommandMessage::write(BitStream& packet, const WireContext&) const {
    packet.writeUInt32(requestId);
    packet.writeString(command);
}

bool RunConsoleCommandMessage::read(BitStream& packet, const WireContext&) {
    packet.readUInt32(requestId);
    return readText(packet, command);
}

// Breakpoints hold keys and values of their own, so each one is cleared before the list is
// emptied.
void HelloMessage::clear() {
    for (Breakpoint& breakpoint : breakpoints) breakpoint.clear();
    breakpoints.clear();
}

void HelloMessage::writeFields(BitStream& packet, const WireContext& context, bool attachDebugger,
                               bool attachMemoryTracker, bool serveFiles, const Breakpoint* breakpoints,
                               uint32_t count) {
    // The three flags take one bit each, and the count follows them directly. A further flag would
    // move everything after it, so both ends must change together.
    packet.writeBit(attachDebugger);
    packet.writeBit(attachMemoryTracker);
    packet.writeBit(serveFiles);
    packet.writeUInt32(count);
    for (uint32_t i = 0; i < count; ++i) writeBreakpoint(packet, context.profileRoot, breakpoints[i]);
}

bool HelloMessage::read(BitStream& packet, const WireContext& context) {
    uint8_t bit = 0;
    packet.readBit(bit);
    attachDebugger = bit != 0;
    // Reset before each flag so that the value of one cannot stand in for the next.
    bit = 0;
    packet.readBit(bit);
    attachMemoryTracker = bit != 0;
    bit = 0;
    packet.readBit(bit);
    serveFiles = bit != 0;
    uint32_t count = 0;
    packet.readUInt32(count);
    // Guards the resize below against a count that the packet cannot hold, using the smallest size
    // of one breakpoint.
    if (!countFits(packet, count, minBreakpointBits)) return false;
    breakpoints.resize(count);
    for (Breakpoint& breakpoint : breakpoints)
        if (!readBreakpoint(packet, context.profileRoot, breakpoint)) return false;
    return true;
}

void RequestDocumentTextMessage::write(BitStream& packet, const WireContext&) const { packet.writeString(name); }

bool RequestDocumentTextMessage::read(BitStream& packet, const WireContext&) { return readText(packet, name); }

// ---------------------------------------------------------------- whole packets

namespace DebugMessages {
// Checks that a whole packet, header included, decodes as a message of the given direction. The
// message lives only inside the lambda, so the caller learns the outcome but not the content. The
// packet must be at its start, and its read position has moved on afterwards.
bool decodePacket(BitStream& packet, bool fromGame, const WireContext& context) {
    uint32_t length = 0;
    uint8_t type = 0;
    if (!packet.readUInt32(length) || !packet.readUInt8(type)) return false;
    // The length counts the whole packet, itself included: a FileClose packet has 4 bytes of
    // length, 1 of type and 4 of handle, so it must say 9. A packet that was cut short or has
    // extra bytes is turned down before its payload is read.
    if (length < headerBytes || length != packet.byteSize()) return false;
    bool ok = false;
    // visitMessageType calls the lambda with the message struct for this number and direction. For
    // a number with no message in that direction known is false, and ok keeps its initial false.
    bool known = visitMessageType(type, fromGame, [&]<typename Message>() {
        Message message;
        ok = message.read(packet, context);
    });
    return known && ok;
}
}  // namespace DebugMessages
