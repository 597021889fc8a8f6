// A "VEVA.dll" for the tests: buffers are plain heap blocks, "decompression" copies the bytes
// and detiling reverses them, so a caller can see which entry point ran.

#include "base/platform/OptionalLibraries.h"

#include <cstring>
#include <vector>

namespace {

// The vector owns the storage, so getData() stays valid until the buffer is freed, and a new
// buffer is filled with zeros.
class HeapBuffer final : public VEVABuffer {
public:
    explicit HeapBuffer(size_t size) : bytes(size) {}
    void reserved() override {}
    void* getData() override { return bytes.data(); }
    size_t getSize() override { return bytes.size(); }
    std::vector<unsigned char> bytes;
};

}  // namespace

extern "C" {

// Entry points the tests do not need still exist and report failure, since one missing name would
// make the whole library unusable.
__attribute__((visibility("default"))) int32_t VEVACompressStream(void*, const void*, size_t, size_t*, uint32_t) {
    return -1;
}

__attribute__((visibility("default"))) int32_t VEVADecompressStream(void* destination, const void* source,
                                                                    size_t sourceSize, size_t sourceSizeAgain,
                                                                    size_t destinationSize, uint32_t) {
    // The source size arrives twice and both values must agree. 5, 5 and a destination of 8 pass;
    // a destination of 4 would fail before any byte is copied.
    if (sourceSize != sourceSizeAgain || destinationSize < sourceSize) return -1;
    std::memcpy(destination, source, sourceSize);
    return 0;
}

__attribute__((visibility("default"))) int32_t VEVACreateLinearTexture(VEVABuffer**, const void*) { return -1; }

__attribute__((visibility("default"))) int32_t VEVATileTexture(VEVABuffer**, VEVABuffer*) { return -1; }

// Leaves the tiled buffer unchanged and returns a new one that the caller must free.
__attribute__((visibility("default"))) int32_t VEVADetileTexture(VEVABuffer** untiled, VEVABuffer* tiled) {
    auto* result = new HeapBuffer(tiled->getSize());
    const auto* bytes = static_cast<const unsigned char*>(tiled->getData());
    // Byte i comes from position size - 1 - i, so "abc" becomes "cba". An empty buffer skips the
    // loop.
    for (size_t i = 0; i < result->bytes.size(); ++i) result->bytes[i] = bytes[result->bytes.size() - 1 - i];
    *untiled = result;
    return 0;
}

__attribute__((visibility("default"))) int32_t VEVACreateBuffer(VEVABuffer** buffer, size_t size) {
    *buffer = new HeapBuffer(size);
    return 0;
}

__attribute__((visibility("default"))) void VEVAFreeResource(VEVABuffer* buffer) {
    // Each buffer handed out here is a HeapBuffer, so the cast back is valid and the vector's
    // storage is freed with it. Null is accepted by delete.
    delete static_cast<HeapBuffer*>(buffer);
}
}
