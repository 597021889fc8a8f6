#pragma once
// Writes a real archive through minizip, for tests of code that lists or reads archives.

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Entries (name, bytes) in the order given; a name ending in '/' is a folder entry. True when the
// archive was written whole.
inline bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK;
        if (ok && !data.empty()) ok = zipWriteInFileInZip(zf, data.data(), unsigned(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace TestSupport
