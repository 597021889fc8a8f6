// FileUtil::readFile and FileUtil::writeFile: whole files in one call, on NativeFile.
#include <limits>
#include <new>
#include <string>

#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/io/NativeFile.h"

namespace FileUtil {

// Reads a file into a new[] array that the caller must delete[]. extraBytes adds uninitialised
// room at the end that outSize leaves out: a 10-byte file with extraBytes 1 gives 11 bytes and a
// size of 10. On failure the outputs stay null and 0.
bool readFile(const char* path, char** outData, uint32_t* outSize, uint32_t extraBytes) {
    if (outData) *outData = nullptr;
    if (outSize) *outSize = 0;
    if (!path || !outData || !outSize) return false;
    std::string cleaned(path);
    PathUtil::cleanPath(cleaned);
    NativeFile file;
    if (!file.open(cleaned.c_str(), NativeFile::modeRead, true)) return false;
    int64_t size = file.getSize();
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
    uint64_t total = uint64_t(size) + extraBytes;
    if (total > std::numeric_limits<uint32_t>::max()) return false;
    char* data = new (std::nothrow) char[total ? total : 1];
    if (!data) return false;
    if (size > 0 && file.read(data, uint32_t(size)) != size) {
        delete[] data;
        return false;
    }
    *outData = data;
    *outSize = uint32_t(size);
    return true;
}

bool writeFile(const char* path, const void* data, uint32_t size) {
    if (!path || (!data && size)) return false;
    NativeFile file;
    if (!file.open(path, NativeFile::modeWrite, true)) return false;
    if (size == 0) return true;
    // write() stops at 2147483647 bytes, so for a larger size the counts differ and the result is
    // false.
    return file.write(data, size) == int64_t(size);
}

}  // namespace FileUtil
