#pragma once
// Test helper: writes a real archive, with minizip, whose entries may be far larger than the
// archive (an honest archive bomb: true sizes, valid checksums). The data is streamed in
// chunks, so the test itself never holds an entry whole.

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct HighRatioEntry {
    std::string name;
    std::string head;          // the entry's first bytes
    uint64_t fillerBytes = 0;  // then this many 'a' bytes
};

// True when the archive was written whole.
inline bool writeHighRatioZip(const std::string& path, const std::vector<HighRatioEntry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    const std::string chunk(1 << 20, 'a');
    for (const HighRatioEntry& e : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_BEST_COMPRESSION, e.head.size() + e.fillerBytes >= 0xFFFFFFFFull) == ZIP_OK;
        if (ok && !e.head.empty()) ok = zipWriteInFileInZip(zf, e.head.data(), unsigned(e.head.size())) == ZIP_OK;
        for (uint64_t left = e.fillerBytes; ok && left > 0;) {
            unsigned n = unsigned(std::min<uint64_t>(left, chunk.size()));
            ok = zipWriteInFileInZip(zf, chunk.data(), n) == ZIP_OK;
            left -= n;
        }
        ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}
