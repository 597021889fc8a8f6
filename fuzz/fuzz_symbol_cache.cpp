// libs: dravik_symbols base
// Arbitrary bytes as a symbol cache: decoding never crashes or reads past the data, and what
// decodes is encoded into bytes that decode again and encode to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/dravik/symbols/SymbolDatabase.h"

namespace {

// Puts decoded records into the store's tables as the cache loader does.
void install(SymbolDatabase& db, int32_t lastId, std::vector<std::unique_ptr<SymbolFile>>& files) {
    db.clearProjectSymbols();
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    db.lastFileId = lastId;
    for (auto& file : files) {
        db.luaFilesByPath.emplace(file->path, file.get());
        db.luaFilesById.emplace(file->id, file.get());
        db.luaFiles.push_back(std::move(file));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SymbolDatabase db;
    int32_t lastId = 0;
    std::vector<std::unique_ptr<SymbolFile>> files;
    if (!SymbolDatabase::decodeCache(data, size, lastId, files)) {
        if (!files.empty()) std::abort();  // a refused file yields no partial table
        return 0;
    }
    install(db, lastId, files);
    std::vector<uint8_t> first;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        if (!db.encodeCache(first)) return 0;  // texts with zero bytes or over-long texts are cut
    }
    if (!SymbolDatabase::decodeCache(first.data(), first.size(), lastId, files)) std::abort();
    install(db, lastId, files);
    std::vector<uint8_t> second;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    if (!db.encodeCache(second) || second != first) std::abort();
    return 0;
}
