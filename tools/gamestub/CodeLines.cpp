/*
 * Finds which source lines of a Lua script hold code by compiling it, dumping the bytecode and
 * reading the line table of each function in the dump. compute() runs the whole chain and gives
 * lines counted from 0, while parseDump() works on a ready dump and keeps Lua's count from 1. The
 * script is never run.
 */
#include "gamestub/CodeLines.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// Walks a Lua 5.1 dump from front to back with one position that never passes the end. It keeps a
// reference to the dump, so the string must outlive the reader.
class DumpReader {
public:
    explicit DumpReader(const std::string& dump) : data_(dump) {}

    // A dump from a Lua build with another byte order or other type sizes is refused here, since
    // the fixed widths used below would misread it.
    bool header() {
        // "\x1bLua", version 0x51, format 0, then the sizes this reader expects.
        static const unsigned char expected[12] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1, 4, sizeof(size_t), 4, 8, 0};
        if (data_.size() < 12 || std::memcmp(data_.data(), expected, 12) != 0) return false;
        pos_ = 12;
        return true;
    }

    // Reads the fields strictly in dump order, as nothing in the format allows jumping ahead. On
    // false, lines may already hold entries from the parts read so far.
    bool function(std::set<uint32_t>& lines, int depth) {
        // Nested functions recurse, so this bounds the stack that a damaged dump can use.
        if (depth > 200) return false;
        uint64_t n = 0;
        if (!skipString()) return false;                // source
        if (!skip(4 + 4 + 4)) return false;             // linedefined, lastlinedefined, 4 bytes of counts
        if (!readInt(n) || !skip(n * 4)) return false;  // code
        if (!readInt(n)) return false;                  // constants
        for (uint64_t i = 0; i < n; ++i) {
            if (pos_ >= data_.size()) return false;
            unsigned char type = static_cast<unsigned char>(data_[pos_++]);
            // A constant of unknown type has no known length, so the rest can't be located and
            // reading stops.
            bool ok = type == LUA_TNIL       ? true
                      : type == LUA_TBOOLEAN ? skip(1)
                      : type == LUA_TNUMBER  ? skip(8)
                      : type == LUA_TSTRING  ? skipString()
                                             : false;
            if (!ok) return false;
        }
        if (!readInt(n)) return false;  // nested functions
        for (uint64_t i = 0; i < n; ++i)
            if (!function(lines, depth + 1)) return false;
        if (!readInt(n)) return false;  // line of each instruction
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t line = 0;
            if (!readInt(line)) return false;
            if (line > 0) lines.insert(uint32_t(line));
        }
        if (!readInt(n)) return false;  // locals: name, startpc, endpc
        for (uint64_t i = 0; i < n; ++i)
            if (!skipString() || !skip(8)) return false;
        if (!readInt(n)) return false;  // upvalue names
        for (uint64_t i = 0; i < n; ++i)
            if (!skipString()) return false;
        return true;
    }

private:
    bool skip(uint64_t bytes) {
        // Compared with what is left instead of adding to pos_, so a huge length can't wrap around
        // and pass.
        if (bytes > data_.size() - pos_) return false;
        pos_ += bytes;
        return true;
    }
    bool readInt(uint64_t& out) {
        int32_t v = 0;
        if (data_.size() - pos_ < 4) return false;
        std::memcpy(&v, data_.data() + pos_, 4);
        pos_ += 4;
        // A negative count would turn into an enormous unsigned one.
        if (v < 0) return false;
        out = uint64_t(v);
        return true;
    }
    bool skipString() {
        size_t n = 0;
        if (data_.size() - pos_ < sizeof(size_t)) return false;
        std::memcpy(&n, data_.data() + pos_, sizeof(size_t));
        pos_ += sizeof(size_t);
        return skip(n);
    }

    const std::string& data_;
    size_t pos_ = 0;
};

// Lua hands over the dump in pieces, so each is appended; returning 0 tells it to go on.
int appendDump(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

}  // namespace

namespace CodeLines {

// Adds to lines without clearing it first.
bool parseDump(const std::string& dump, std::set<uint32_t>& lines) {
    DumpReader reader(dump);
    return reader.header() && reader.function(lines, 0);
}

bool compute(const std::string& source, const std::string& chunkName, std::set<uint32_t>& lines) {
    lines.clear();
    lua_State* L = luaL_newstate();
    if (!L) return false;
    bool ok = false;
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) == 0) {
        std::string dump;
        lua_dump(L, appendDump, &dump);
        // A separate set keeps partial results of a failed parse away from the caller, who then
        // gets an empty set.
        std::set<uint32_t> fromOne;
        if (parseDump(dump, fromOne)) {
            for (uint32_t line : fromOne) lines.insert(line - 1);
            ok = true;
        }
    }
    lua_close(L);
    return ok;
}

}  // namespace CodeLines
