// A "dstorage.dll" for the tests; its codec "decompresses" by copying. Built a second time
// without DStorageSetConfiguration1.

#include "base/platform/OptionalLibraries.h"

#include <cstring>

namespace {

// A reference-counted codec that starts with one reference, owned by whoever asked for it. The
// last release() deletes the object, so it must live on the heap and must not be touched
// afterwards.
class CopyCodec final : public DStorageCompressionCodec {
public:
    int32_t queryInterface(const void*, void**) override { return -1; }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override {
        // The count is kept in a local because the member is gone once the object is deleted.
        uint32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    int32_t compressBuffer(const void*, size_t, int32_t, void*, size_t, size_t*) override { return -1; }
    int32_t decompressBuffer(const void* compressed, size_t compressedSize, void* destination, size_t capacity,
                             size_t* decompressedSize) override {
        // Input larger than the destination fails before anything is written, and decompressedSize
        // stays untouched.
        if (compressedSize > capacity) return -1;
        std::memcpy(destination, compressed, compressedSize);
        *decompressedSize = compressedSize;
        return 0;
    }
    size_t compressBufferBound(size_t size) override { return size; }
    uint32_t references = 1;
};

}  // namespace

extern "C" {

// Default visibility and C linkage keep the plain name exported, so a lookup by name in the loaded
// module finds it.
__attribute__((visibility("default"))) int32_t DStorageGetFactory(const void*, void**) { return -1; }

#ifndef WITHOUT_SET_CONFIGURATION
__attribute__((visibility("default"))) int32_t DStorageSetConfiguration1(const void*) { return 0; }
#endif

__attribute__((visibility("default"))) int32_t DStorageCreateCompressionCodec(uint32_t format, uint32_t,
                                                                              const void* interfaceId, void** codec) {
    // The id is compared by content, so the caller may pass its own copy. On a mismatch *codec is
    // left as it was.
    if (format != DirectStorage::compressionFormatGDeflate ||
        std::memcmp(interfaceId, DirectStorage::codecInterfaceId, sizeof(DirectStorage::codecInterfaceId)) != 0)
        return -1;
    *codec = static_cast<DStorageCompressionCodec*>(new CopyCodec);
    // The object was converted to the interface type before it became void*, because the caller
    // casts the pointer back to exactly that type.
    return 0;
}
}
