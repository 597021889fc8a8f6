// libs: base
// Feeds arbitrary bytes to the ZIP reader as an archive held in memory: opening, listing,
// finding and reading every entry must fail cleanly on damaged input, never read outside the
// buffer and never allocate without bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/io/MemoryBufferedFile.h"
#include "base/io/ZIPFileArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    // An exact-size copy, so that the sanitizer sees any read past the end.
    auto* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    ZIPFileArchive archive(std::make_unique<MemoryBufferedFile>(copy, uint32_t(size), true), "fuzz.zip");
    if (!archive.isOpen()) return 0;

    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    uint8_t buffer[4096];
    for (const DirEntry& entry : entries) {
        if (entry.type != 1 && entry.type != 2) std::abort();
        std::unique_ptr<File> file(archive.openFile(entry.name.c_str()));
        if (file) {
            int64_t total = 0;
            for (int32_t n; (n = file->read(buffer, sizeof buffer)) > 0;) total += n;
            if (total != file->getSize()) std::abort();
        }
        if (auto position = archive.findEntry(entry.name.c_str())) {
            ZIPFile again(archive, entry.name.c_str(), *position, 0);
            if (file && (!again.isOpen() || again.getSize() != file->getSize())) std::abort();
        }
    }
    archive.exists("a.txt");
    return 0;
}
