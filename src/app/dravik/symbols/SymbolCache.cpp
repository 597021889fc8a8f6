// The per-project symbol cache: the Lua file table written as one byte sequence (little-endian
// integers, counted strings, records depth first) and read back only when the whole file is
// consistent.
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/HashUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/io/BitStream.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

namespace {

// Smallest record: three empty strings, the class-name count, position, length, type bits,
// flags and the child count.
constexpr uint32_t minRecordBytes = 2 + 2 + 2 + 1 + 4 + 4 + 2 + 2 + 2;
// Smallest file entry: modification time, id and two records.
constexpr uint32_t minEntryBytes = 8 + 4 + 2 * minRecordBytes;
// Cache files above this size are not read.
constexpr int64_t maxCacheBytes = 1LL << 30;
constexpr size_t maxInitialBuffer = 15000000;

// Text up to its first zero byte and at most 65,535 bytes (the stream cuts longer texts at a
// character boundary).
void writeText(BitStream& stream, const std::string& text) {
    size_t length = ::strnlen(text.data(), text.size());
    (void)stream.writeString(text.data(), length);
}

bool writeRecord(BitStream& stream, const LuaSymbol& symbol, uint32_t depth) {
    if (depth >= SymbolDatabase::cacheMaxDepth) {
        LOG_WARNING("Warning: [SymbolCache] '%s' is nested too deeply to be cached.\n", symbol.name.c_str());
        return false;
    }
    if (symbol.children.size() > 0xFFFF) {
        LOG_WARNING("Warning: [SymbolCache] '%s' has %zu children, more than the cache holds.\n", symbol.name.c_str(),
                    symbol.children.size());
        return false;
    }
    writeText(stream, symbol.name);
    writeText(stream, symbol.description);
    writeText(stream, symbol.category);
    const size_t classCount = std::min<size_t>(symbol.classNames.size(), 0xFF);
    stream.writeUInt8(static_cast<uint8_t>(classCount));
    for (size_t i = 0; i < classCount; ++i) writeText(stream, symbol.classNames[i]);
    stream.writeInt32(symbol.position);
    stream.writeInt32(symbol.length);
    stream.writeUInt16(symbol.typeBits);
    stream.writeUInt16(symbol.flags);
    stream.writeUInt16(static_cast<uint16_t>(symbol.children.size()));
    for (const LuaSymbol* child : symbol.children)
        if (!writeRecord(stream, *child, depth + 1)) return false;
    return !stream.failed();
}

// A counted text as the writer makes it: it never holds a zero byte.
bool readText(BitStream& stream, std::string& out) {
    return stream.readString(out) && out.find('\0') == std::string::npos;
}

bool readRecord(BitStream& stream, LuaSymbol& symbol, uint32_t depth) {
    if (depth >= SymbolDatabase::cacheMaxDepth) return false;
    uint8_t classCount = 0;
    uint16_t childCount = 0;
    int32_t position = 0;
    int32_t length = 0;
    if (!readText(stream, symbol.name) || !readText(stream, symbol.description) || !readText(stream, symbol.category) ||
        !stream.readUInt8(classCount))
        return false;
    if (uint64_t(classCount) * 2 * 8 > stream.bitsLeft()) return false;
    symbol.classNames.resize(classCount);
    for (std::string& className : symbol.classNames)
        if (!readText(stream, className)) return false;
    if (!stream.readInt32(position) || !stream.readInt32(length) || !stream.readUInt16(symbol.typeBits) ||
        !stream.readUInt16(symbol.flags) || !stream.readUInt16(childCount))
        return false;
    symbol.position = position;
    symbol.length = length;
    symbol.lowerName = LuaSymbol::toLowerName(symbol.name);
    symbol.fileId = 0;
    // Each child needs at least a minimal record: a count beyond the bytes left is a lie.
    if (uint64_t(childCount) * minRecordBytes * 8 > stream.bitsLeft()) return false;
    symbol.children.reserve(childCount);
    for (uint32_t i = 0; i < childCount; ++i) {
        // Named before it is added, as the look-up index of its parent expects.
        auto child = std::make_unique<LuaSymbol>();
        if (!readRecord(stream, *child, depth + 1)) return false;
        symbol.addChild(child.release());
    }
    return true;
}

// A file entry's time field holds the seconds in its low 34 bits (good to the year 2514) and the
// nanoseconds within them above, so a cache keeps two saves within one second apart. A cache of
// whole seconds reads as nanoseconds 0: its files whose times have a fraction are extracted once.
constexpr unsigned secondsBits = 34;
constexpr uint64_t secondsMask = (uint64_t(1) << secondsBits) - 1;
constexpr uint64_t nanosPerSecond = 1000000000;

uint64_t packFileTime(uint64_t seconds, uint32_t nanos) {
    if (seconds > secondsMask || nanos >= nanosPerSecond) return seconds;
    return seconds | (uint64_t(nanos) << secondsBits);
}

void unpackFileTime(uint64_t value, uint64_t& seconds, uint32_t& nanos) {
    if ((value >> secondsBits) >= nanosPerSecond) {  // whole seconds beyond what the packing holds
        seconds = value;
        nanos = 0;
        return;
    }
    seconds = value & secondsMask;
    nanos = static_cast<uint32_t>(value >> secondsBits);
}

}  // namespace

std::string SymbolDatabase::cacheFileName(std::string_view projectName, std::string_view projectFilePath) {
    std::string name;
    for (char c : projectName.substr(0, 64)) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        name += kept ? c : '_';
    }
    uint8_t digest[16];
    HashUtil::computeMD5(projectFilePath.data(), static_cast<uint32_t>(projectFilePath.size()), digest);
    char hex[32];
    HashUtil::digestToHex(digest, hex);
    if (!name.empty()) name += '-';
    name.append(hex, 16);
    return name + ".cache";
}

std::string SymbolDatabase::cacheFilePath(std::string_view projectName, std::string_view projectFilePath) const {
    return PathUtil::join(cacheFolder, cacheFileName(projectName, projectFilePath));
}

bool SymbolDatabase::encodeCache(std::vector<uint8_t>& out) {
    out.clear();
    if (luaFiles.size() > 0xFFFF) {
        LOG_WARNING("Warning: [SymbolCache] %zu Lua files are more than the cache holds; not saved.\n",
                    luaFiles.size());
        return false;
    }
    // Large enough that typical projects never grow the buffer (pages are only touched as written).
    BitStream stream(static_cast<uint32_t>(maxInitialBuffer));
    stream.writeUInt32(cacheVersion);
    stream.writeInt32(lastFileId);
    stream.writeUInt16(static_cast<uint16_t>(luaFiles.size()));
    LuaSymbol emptyRoot(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    for (const auto& file : luaFiles) {
        stream.writeUInt64(packFileTime(file->modificationTime, file->modificationNanos));
        stream.writeInt32(file->id);
        if (!writeRecord(stream, file->globals ? *file->globals : emptyRoot, 0) ||
            !writeRecord(stream, file->tokens ? *file->tokens : emptyRoot, 0))
            return false;
    }
    if (stream.failed()) return false;
    out.assign(stream.data(), stream.data() + stream.byteSize());
    return true;
}

bool SymbolDatabase::decodeCache(const uint8_t* data, size_t size, int32_t& lastId,
                                 std::vector<std::unique_ptr<SymbolFile>>& files) {
    files.clear();
    if (!data || size > BitStream::maxBytes) return false;
    BitStream stream(data, static_cast<uint32_t>(size), false);
    uint32_t version = 0;
    int32_t storedLastId = 0;
    uint16_t count = 0;
    if (!stream.readUInt32(version) || version != cacheVersion) return false;
    if (!stream.readInt32(storedLastId) || !stream.readUInt16(count)) return false;
    if (uint64_t(count) * minEntryBytes * 8 > stream.bitsLeft()) return false;
    std::set<int32_t> ids;
    std::set<std::string> paths;
    std::vector<std::unique_ptr<SymbolFile>> read;
    int32_t highestId = storedLastId;
    for (uint32_t i = 0; i < count; ++i) {
        auto file = std::make_unique<SymbolFile>();
        int32_t id = 0;
        uint64_t time = 0;
        if (!stream.readUInt64(time) || !stream.readInt32(id)) return false;
        unpackFileTime(time, file->modificationTime, file->modificationNanos);
        file->globals = new LuaSymbol();
        file->tokens = new LuaSymbol();
        if (!readRecord(stream, *file->globals, 0) || !readRecord(stream, *file->tokens, 0)) return false;
        file->id = id;
        file->path = file->globals->name;
        if (id < 1 || !ids.insert(id).second || !paths.insert(file->path).second) return false;
        if (id > highestId) highestId = id;
        read.push_back(std::move(file));
    }
    if (stream.bitsLeft() != 0) return false;  // the format has no trailer
    lastId = highestId;
    files = std::move(read);
    return true;
}

void SymbolDatabase::saveCache(std::string_view projectName, std::string_view projectFilePath) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (cacheFolder.empty() || !cacheDirty) return;
    const std::string path = cacheFilePath(projectName, projectFilePath);
    cacheDirty = false;
    std::vector<uint8_t> bytes;
    if (!encodeCache(bytes)) return;
    if (bytes.size() > uint32_t(std::numeric_limits<int32_t>::max())) return;
    // Written beside the cache and renamed over it, so a failed write never leaves half a cache.
    if (!FileUtil::replaceFile(path, bytes.data(), bytes.size()) && FileLoaderRegistry::isDiskFullError(errno))
        FileLoaderRegistry::instance().notifyIOError(path.c_str(), true);
}

void SymbolDatabase::loadCache(std::string_view projectName, std::string_view projectFilePath) {
    clearProjectSymbols();
    if (cacheFolder.empty()) return;
    const std::string path = cacheFilePath(projectName, projectFilePath);
    std::vector<uint8_t> bytes;
    {
        NativeFile file;
        if (!file.open(path.c_str(), NativeFile::modeRead, false)) return;
        const int64_t size = file.getSize();
        if (size < 0 || size > maxCacheBytes) return;
        bytes.resize(static_cast<size_t>(size));
        if (size > 0 && file.read(bytes.data(), static_cast<uint32_t>(size)) != int32_t(size)) {
            if (FileLoaderRegistry::isCorruptError(errno))
                FileLoaderRegistry::instance().notifyIOError(path.c_str(), false);
            return;
        }
    }
    int32_t storedLastId = 0;
    std::vector<std::unique_ptr<SymbolFile>> files;
    if (!decodeCache(bytes.data(), bytes.size(), storedLastId, files)) {
        LOG_MESSAGE("[SymbolCache] '%s' is not a usable cache of this version; symbols are extracted again.\n",
                    path.c_str());
        return;
    }
    bytes.clear();
    std::lock_guard<CriticalSection> guard(databaseLock);
    ++luaTreesVersion;
    for (auto& file : files) {
        // Files stored since the table was emptied win over their cached copies.
        if (luaFilesByPath.count(file->path) || luaFilesById.count(file->id)) continue;
        mapClassesOf(file->globals);
        luaFilesByPath.emplace(file->path, file.get());
        luaFilesById.emplace(file->id, file.get());
        luaFiles.push_back(std::move(file));
    }
    if (storedLastId > lastFileId) lastFileId = storedLastId;
    cacheDirty = false;
    if (currentLuaFile) queueOutlineRequest();
}
