/*
 * Converts script keys, values, breakpoints, call stack frames and script records to and from the
 * bit stream of the debugger's messages. A message starts with createPacket, is filled by the
 * write functions and ends with finishPacket, which enters the length. Each read function takes
 * the fields in the order its write counterpart puts them, so the two have to change together.
 * File paths under the profile root travel with a token in place of the root, provided a root is
 * passed. When a read returns false, the output may be partly filled and still own memory.
 */
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

#include "base/StringUtil.h"

#include <climits>

namespace TCPDebugUtil {

namespace {
// Stands for the profile root in transmitted paths, so both ends have to use the same text. The
// length leaves out the NUL and is 9.
constexpr char profileToken[] = "$profile$";
constexpr size_t profileTokenLength = sizeof(profileToken) - 1;

// A text into a new[] buffer, empty (not null) when the text is empty.
bool readOwnedText(BitStream& packet, char*& out) {
    std::string text;
    if (!readText(packet, text)) return false;
    // The explicit size makes an empty text a real one-byte buffer. A null string written by
    // writeCString therefore comes back as an empty one.
    out = ScriptText::duplicate(text.data(), text.size());
    return true;
}

// A text into a new[] buffer, null when empty.
bool readOptionalText(BitStream& packet, char*& out) {
    // The length is only peeked at: for a text that is not empty the position goes back, because
    // readNewString reads the length again itself. When no length can be read, out keeps its
    // value, so callers set it to null beforehand.
    uint32_t before = packet.readPos();
    uint16_t length = 0;
    if (!packet.readUInt16(length)) return true;
    if (length == 0) {
        out = nullptr;
        return true;
    }
    packet.setReadPos(before);
    return packet.readNewString(out);
}

void writeCString(BitStream& packet, const char* text) {
    // Null and empty texts look the same on the wire, a length of 0.
    packet.writeString(text ? text : "", text ? std::char_traits<char>::length(text) : 0);
}

bool readKey(BitStream& packet, ScriptKey& key, uint32_t depth) {
    uint8_t type = 0;
    // Running out of data at the type byte counts as success and leaves the key as it was, which
    // is Nil for a fresh one.
    if (!packet.readUInt8(type)) return true;
    key.type = static_cast<ScriptKeyType>(type);
    switch (key.type) {
        case ScriptKeyType::Number: {
            // Payloads are read into a zeroed local of the exact type and then stored in the
            // union; the result of such a scalar read is not checked.
            double v = 0;
            packet.readDouble(v);
            key.number = v;
            return true;
        }
        case ScriptKeyType::Boolean: {
            uint8_t v = 0;
            packet.readBit(v);
            key.boolean = v;
            return true;
        }
        // The type is already set, so the pointer must be null before the read can fail; clear
        // would otherwise release a leftover payload.
        case ScriptKeyType::String: key.string = nullptr; return readOwnedText(packet, key.string);
        case ScriptKeyType::TableKey:
        case ScriptKeyType::FunctionKey: {
            uint32_t v = 0;
            packet.readUInt32(v);
            key.id = v;
            return true;
        }
        case ScriptKeyType::Path: {
            uint32_t count = 0;
            packet.readUInt32(count);
            // Makes the key a valid empty path before any of the returns below.
            key.path = ScriptKeyPath{0, nullptr};
            if (count == 0) return true;
            // The count comes from the wire, so it is checked against the packet before memory is
            // allocated for it. The depth limit bounds the recursion; an empty path passes at any
            // depth.
            if (depth >= maxNestingDepth || !countFits(packet, count, minKeyBits)) return false;
            key.path.elements = new ScriptKey[count];
            // Set before the elements are read, so that after a failure halfway clear still
            // reaches the whole array. Elements not yet read are Nil.
            key.path.count = count;
            for (uint32_t i = 0; i < count; ++i)
                if (!readKey(packet, key.path.elements[i], depth + 1)) return false;
            return true;
        }
        default: return true;
    }
}

// Declared ahead because readPair and readValue call each other for nested tables.
bool readValue(BitStream& packet, ProfileRoot profileRoot, ScriptValue& value, uint32_t depth);

bool readPair(BitStream& packet, ProfileRoot profileRoot, ScriptKeyValue& pair, uint32_t depth) {
    // Key and value get the same depth, so a path used as a key inside a table counts the levels
    // of the tables around it too.
    if (!readKey(packet, pair.key, depth)) return false;
    return readValue(packet, profileRoot, pair.value, depth);
}

bool readValue(BitStream& packet, ProfileRoot profileRoot, ScriptValue& value, uint32_t depth) {
    uint8_t type = 0;
    if (!packet.readUInt8(type)) return true;
    value.type = static_cast<ScriptValueType>(type);
    switch (value.type) {
        case ScriptValueType::Number: {
            double v = 0;
            packet.readDouble(v);
            value.number = v;
            return true;
        }
        case ScriptValueType::Boolean: {
            uint8_t v = 0;
            packet.readBit(v);
            value.boolean = v;
            return true;
        }
        case ScriptValueType::String: value.string = nullptr; return readOwnedText(packet, value.string);
        case ScriptValueType::Pointer:
            value.pointer = 0;  // the address does not travel
            return true;
        case ScriptValueType::Table: {
            // Null texts and entries let clear work after a failure at any later step, and they
            // are what readOptionalText leaves in place when the data ends.
            value.table = ScriptTableData{0, 0, nullptr, nullptr, nullptr};
            uint64_t id = 0;
            packet.readUInt64(id);
            value.table.id = id;
            if (!readOptionalText(packet, value.table.label)) return false;
            if (!readOptionalText(packet, value.table.secondText)) return false;
            int32_t n = 0;
            packet.readInt32(n);
            // The sign tells whether entries follow: 5 means five pairs come next, -5 a table of
            // five whose entries were not sent. Negating in 64 bits keeps INT32_MIN valid, giving
            // 2147483648.
            if (n <= 0) {
                value.table.count = static_cast<uint32_t>(-int64_t(n));
                return true;
            }
            // Same guard as for paths, taken before the allocation. Tables without entries have
            // returned by now, so they are accepted even at the depth limit.
            if (depth >= maxNestingDepth || !countFits(packet, uint32_t(n), minKeyValueBits)) return false;
            value.table.entries = new ScriptKeyValue[uint32_t(n)];
            // Stored before the pairs are read, so a partly read table can be cleared as a whole.
            value.table.count = uint32_t(n);
            for (uint32_t i = 0; i < value.table.count; ++i)
                if (!readPair(packet, profileRoot, value.table.entries[i], depth + 1)) return false;
            return true;
        }
        case ScriptValueType::Function: {
            value.function = ScriptFunctionData{0, 0, nullptr};
            uint8_t flag = 0;
            packet.readUInt8(flag);
            value.function.flag = flag;
            std::string source;
            if (!readText(packet, source)) return false;
            // Only flag 0 marks the source as a file path, which is why the flag travels ahead of
            // the source. Other sources stay as received.
            if (flag == 0 && profileRoot) expandProfilePath(source, *profileRoot);
            value.function.source = ScriptText::duplicate(source.data(), source.size());
            uint32_t line = 0;
            packet.readUInt32(line);
            value.function.line = line;
            return true;
        }
        case ScriptValueType::Reference: {
            uint32_t v = 0;
            packet.readUInt32(v);
            value.reference = v;
            return true;
        }
        case ScriptValueType::Custom:
            // Both pointers start as null, so if the second text fails, the first can still be
            // released with the value.
            value.custom = ScriptCustomData{nullptr, nullptr};
            if (!readOwnedText(packet, value.custom.typeName)) return false;
            return readOwnedText(packet, value.custom.text);
        case ScriptValueType::Int: {
            int32_t v = 0;
            packet.readInt32(v);
            value.intValue = v;
            return true;
        }
        case ScriptValueType::Float: {
            float v = 0;
            packet.readFloat(v);
            value.floatValue = v;
            return true;
        }
        // Nil and unknown types carry no payload, matching the default case of writeScriptValue.
        default: return true;
    }
}
}  // namespace

std::unique_ptr<BitStream> createPacket(DebugMessageType type, uint32_t capacity) {
    return createPacket(static_cast<uint8_t>(type), capacity);
}

std::unique_ptr<BitStream> createPacket(uint8_t type, uint32_t capacity) {
    auto packet = std::make_unique<BitStream>(capacity < headerBytes ? headerBytes : capacity);
    // Placeholder for the length, which finishPacket fills in once the size is known.
    packet->writeUInt32(0);
    packet->writeUInt8(type);
    return packet;
}

uint32_t finishPacket(BitStream& packet) {
    // Counts the whole packet, header included, so this has to run after the last write. The bytes
    // go out lowest first whatever the host's order: 300 becomes 2C 01 00 00 in hex.
    uint32_t length = packet.byteSize();
    uint8_t* d = packet.data();
    d[0] = uint8_t(length);
    d[1] = uint8_t(length >> 8);
    d[2] = uint8_t(length >> 16);
    d[3] = uint8_t(length >> 24);
    return length;
}

bool readText(BitStream& packet, std::string& out) {
    out.clear();
    uint32_t before = packet.readPos();
    uint16_t length = 0;
    // A missing length is treated like an empty text. Otherwise the position is restored, since
    // readString expects to read the length itself.
    if (!packet.readUInt16(length)) return true;
    if (length == 0) return true;
    packet.setReadPos(before);
    return packet.readString(out);
}

void writeScriptKey(BitStream& packet, const ScriptKey& key) {
    const uint32_t type = static_cast<uint32_t>(key.type);
    packet.writeUInt8(static_cast<uint8_t>(type));
    switch (key.type) {
        case ScriptKeyType::Number: packet.writeDouble(key.number); break;
        case ScriptKeyType::Boolean: packet.writeBit(key.boolean & 1); break;
        case ScriptKeyType::String: writeCString(packet, key.string); break;
        case ScriptKeyType::TableKey:
        case ScriptKeyType::FunctionKey: packet.writeUInt32(key.id); break;
        case ScriptKeyType::Path:
            // A path without its array is sent with count 0, because the reader expects as many
            // elements as the count announces.
            packet.writeUInt32(key.path.elements ? key.path.count : 0);
            if (key.path.elements)
                for (uint32_t i = 0; i < key.path.count; ++i) writeScriptKey(packet, key.path.elements[i]);
            break;
        default: break;
    }
}

bool readScriptKey(BitStream& packet, ScriptKey& key) { return readKey(packet, key, 0); }

void writeScriptValue(BitStream& packet, ProfileRoot profileRoot, const ScriptValue& value) {
    const uint32_t type = static_cast<uint32_t>(value.type);
    packet.writeUInt8(static_cast<uint8_t>(type));
    switch (value.type) {
        case ScriptValueType::Number: packet.writeDouble(value.number); break;
        case ScriptValueType::Boolean: packet.writeBit(value.boolean & 1); break;
        case ScriptValueType::String: writeCString(packet, value.string); break;
        case ScriptValueType::Table: {
            packet.writeUInt64(value.table.id);
            writeCString(packet, value.table.label);
            writeCString(packet, value.table.secondText);
            // Only a table that has its entries sends a positive count, which the reader takes as
            // the number of pairs to read. The clamp keeps the count in the positive i32 range,
            // and the loop uses the clamped number so that both agree.
            if (value.table.entries && value.table.count) {
                uint32_t count = value.table.count > uint32_t(INT32_MAX) ? uint32_t(INT32_MAX) : value.table.count;
                packet.writeInt32(int32_t(count));
                for (uint32_t i = 0; i < count; ++i) writeScriptKeyValue(packet, profileRoot, value.table.entries[i]);
            } else {
                // No entries: the negated count (a count past the i32 range is sent as its limit).
                int64_t n = -int64_t(value.table.count);
                packet.writeInt32(n < INT32_MIN ? INT32_MIN : int32_t(n));
            }
            break;
        }
        case ScriptValueType::Function: {
            packet.writeUInt8(static_cast<uint8_t>(value.function.flag));
            // Works on a copy, so that shortening the path leaves the caller's value unchanged.
            std::string source = value.function.source ? value.function.source : "";
            if (value.function.flag == 0 && profileRoot) collapseProfilePath(source, *profileRoot);
            packet.writeString(source);
            packet.writeUInt32(value.function.line);
            break;
        }
        case ScriptValueType::Reference: packet.writeUInt32(value.reference); break;
        case ScriptValueType::Custom:
            writeCString(packet, value.custom.typeName);
            writeCString(packet, value.custom.text);
            break;
        case ScriptValueType::Int: packet.writeInt32(value.intValue); break;
        case ScriptValueType::Float: packet.writeFloat(value.floatValue); break;
        default:  // Nil, Pointer (the address does not travel) and unknown types
            break;
    }
}

bool readScriptValue(BitStream& packet, ProfileRoot profileRoot, ScriptValue& value) {
    return readValue(packet, profileRoot, value, 0);
}

void writeScriptKeyValue(BitStream& packet, ProfileRoot profileRoot, const ScriptKeyValue& pair) {
    writeScriptKey(packet, pair.key);
    writeScriptValue(packet, profileRoot, pair.value);
}

bool readScriptKeyValue(BitStream& packet, ProfileRoot profileRoot, ScriptKeyValue& pair) {
    return readPair(packet, profileRoot, pair, 0);
}

void writeBreakpoint(BitStream& packet, ProfileRoot profileRoot, const Breakpoint& breakpoint) {
    packet.writeUInt32(breakpoint.id);
    // This bit selects the layout: a data breakpoint carries the watched variable, any other a
    // file, line and checksum.
    packet.writeBit(breakpoint.isData);
    if (breakpoint.isData) {
        writeScriptKey(packet, breakpoint.variable);
    } else {
        std::string file = breakpoint.file;
        if (profileRoot) collapseProfilePath(file, *profileRoot);
        packet.writeString(file);
        packet.writeUInt32(breakpoint.line);
        packet.writeUInt32(breakpoint.checksum);
    }
    const uint8_t condition = static_cast<uint8_t>(breakpoint.conditionComparator);
    packet.writeUInt8(condition);
    // Comparator 0 means no condition, and then neither variable nor value is sent. The hit count
    // below follows the same rule.
    if (condition) {
        writeScriptKey(packet, breakpoint.conditionVariable);
        writeScriptValue(packet, profileRoot, breakpoint.conditionValue);
    }
    const uint8_t hit = static_cast<uint8_t>(breakpoint.hitComparator);
    packet.writeUInt8(hit);
    if (hit) packet.writeUInt32(breakpoint.hitCount);
}

bool readBreakpoint(BitStream& packet, ProfileRoot profileRoot, Breakpoint& breakpoint) {
    packet.readUInt32(breakpoint.id);
    uint8_t kind = 0;
    packet.readBit(kind);
    breakpoint.isData = kind != 0;
    // Fields of the branch not taken keep what the breakpoint held before, as do the condition and
    // hit fields when their comparator is 0. Keys and values are overwritten without being
    // released, so pass a fresh or cleared breakpoint.
    if (breakpoint.isData) {
        if (!readScriptKey(packet, breakpoint.variable)) return false;
    } else {
        if (!readText(packet, breakpoint.file)) return false;
        if (profileRoot) expandProfilePath(breakpoint.file, *profileRoot);
        packet.readUInt32(breakpoint.line);
        packet.readUInt32(breakpoint.checksum);
    }
    uint8_t condition = 0;
    packet.readUInt8(condition);
    breakpoint.conditionComparator = condition;
    if (condition) {
        if (!readScriptKey(packet, breakpoint.conditionVariable)) return false;
        if (!readScriptValue(packet, profileRoot, breakpoint.conditionValue)) return false;
    }
    uint8_t hit = 0;
    packet.readUInt8(hit);
    breakpoint.hitComparator = hit;
    if (hit) packet.readUInt32(breakpoint.hitCount);
    return true;
}

void writeCallstackFrame(BitStream& packet, ProfileRoot profileRoot, const CallstackFrame& frame) {
    packet.writeUInt8(frame.kind);
    packet.writeUInt32(frame.line);
    std::string source = frame.source;
    // Kind 0 marks a source that is a file path; the sources of other kinds are sent unchanged.
    // The kind goes first because readCallstackFrame needs it to decide on the expansion.
    if (frame.kind == 0 && profileRoot) collapseProfilePath(source, *profileRoot);
    packet.writeString(source);
    packet.writeString(frame.functionName);
}

bool readCallstackFrame(BitStream& packet, ProfileRoot profileRoot, CallstackFrame& frame) {
    packet.readUInt8(frame.kind);
    packet.readUInt32(frame.line);
    if (!readText(packet, frame.source)) return false;
    if (frame.kind == 0 && profileRoot) expandProfilePath(frame.source, *profileRoot);
    return readText(packet, frame.functionName);
}

void writeRemoteScript(BitStream& packet, const RemoteScript& script) {
    packet.writeUInt32(script.checksum);
    // The name is sent as it is, without the profile token, so readRemoteScript expands nothing
    // either.
    packet.writeString(script.name);
}

bool readRemoteScript(BitStream& packet, RemoteScript& script) {
    packet.readUInt32(script.checksum);
    return readText(packet, script.name);
}

void collapseProfilePath(std::string& path, const std::string& profileRoot) {
    // The prefix is compared without regard to case. With the root C:/Docs/game, the path
    // c:/docs/Game/a.lua becomes $profile$/a.lua; a path outside the root stays whole.
    if (!StringUtil::startsWithNoCase(path, profileRoot)) return;
    path.replace(0, profileRoot.size(), profileToken);
}

void expandProfilePath(std::string& path, const std::string& profileRoot) {
    if (!StringUtil::startsWithNoCase(path, std::string_view(profileToken, profileTokenLength))) return;
    // Inserts the root passed on this side, so the result follows its location and spelling, not
    // the sender's: with D:/game, $profile$/a.lua becomes D:/game/a.lua.
    path.replace(0, profileTokenLength, profileRoot);
}

}  // namespace TCPDebugUtil
