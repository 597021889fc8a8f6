#pragma once
// Optional run-time libraries that only some texture kinds need: "VEVA.dll" (BCPack
// decompression and untiling of console-tiled textures) and "dstorage.dll" (the GDeflate codec
// of DirectStorage). They are bound at run time, never linked: start-up loads them from the
// program folder by absolute path (a copy planted in the working folder or the library search
// path is never picked up), and a library counts as usable only when every one of its entry
// points was found. The image code tests isUsable() before every call; without the libraries
// only the texture kinds that need them cannot be read.
//
// On this platform the files keep their names and are loaded with the system's dynamic loader;
// the entry points follow the call shapes below.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// A buffer object handed out by "VEVA.dll"; freed with VEVAFreeResource.
class VEVABuffer {
public:
    virtual void reserved() = 0;  // the library's own bookkeeping
    virtual void* getData() = 0;
    virtual size_t getSize() = 0;

protected:
    ~VEVABuffer() = default;
};

// GDeflate codec handed out by "dstorage.dll"; released with release() after use.
class DStorageCompressionCodec {
public:
    virtual int32_t queryInterface(const void* interfaceId, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    virtual int32_t compressBuffer(const void* data, size_t size, int32_t level, void* compressed, size_t capacity,
                                   size_t* compressedSize) = 0;
    virtual int32_t decompressBuffer(const void* compressed, size_t compressedSize, void* destination, size_t capacity,
                                     size_t* decompressedSize) = 0;
    virtual size_t compressBufferBound(size_t size) = 0;

protected:
    ~DStorageCompressionCodec() = default;
};

class VEVAModuleManager {
public:
    static constexpr const char* fileName = "VEVA.dll";
    // Results are 32-bit; a negative result means failure.
    using CompressStream = int32_t (*)(void* destination, const void* source, size_t sourceSize,
                                       size_t* destinationSize, uint32_t dxgiFormat);
    using DecompressStream = int32_t (*)(void* destination, const void* source, size_t sourceSize,
                                         size_t sourceSizeAgain, size_t destinationSize, uint32_t dxgiFormat);
    using CreateLinearTexture = int32_t (*)(VEVABuffer** texture, const void* description);
    using TileTexture = int32_t (*)(VEVABuffer** tiled, VEVABuffer* linear);
    using DetileTexture = int32_t (*)(VEVABuffer** untiled, VEVABuffer* tiled);
    using CreateBuffer = int32_t (*)(VEVABuffer** buffer, size_t size);
    using FreeResource = void (*)(VEVABuffer* buffer);

    static VEVAModuleManager& instance();

    // Does nothing when already usable; otherwise loads programFolder + "VEVA.dll" and looks up
    // every entry point. Failures are logged at error level.
    void load(const std::string& programFolder);
    // Only a usable library is released (one that lacks entry points stays loaded).
    void release();
    bool isUsable() const { return usable_.load(std::memory_order_acquire); }

    CompressStream compressStream = nullptr;
    DecompressStream decompressStream = nullptr;
    CreateLinearTexture createLinearTexture = nullptr;
    TileTexture tileTexture = nullptr;
    DetileTexture detileTexture = nullptr;
    CreateBuffer createBuffer = nullptr;
    FreeResource freeResource = nullptr;

private:
    std::atomic<bool> usable_{false};
    void* handle_ = nullptr;
};

class DirectStorage {
public:
    static constexpr const char* fileName = "dstorage.dll";
    static constexpr uint32_t compressionFormatGDeflate = 1;
    // Identifies the codec interface above when asking DStorageCreateCompressionCodec for it
    // (our own value: the libraries loaded here are built against this header).
    static constexpr unsigned char codecInterfaceId[16] = {'d', 'r', 'a', 'v', 'i', 'k', '.', 'g',
                                                           'd', 'e', 'f', 'l', 'a', 't', 'e', '1'};

    using GetFactory = int32_t (*)(const void* interfaceId, void** factory);
    using SetConfiguration1 = int32_t (*)(const void* configuration);
    using CreateCompressionCodec = int32_t (*)(uint32_t format, uint32_t threadCount, const void* interfaceId,
                                               void** codec);

    static DirectStorage& instance();

    void load(const std::string& programFolder);
    void release();
    bool isUsable() const { return usable_.load(std::memory_order_acquire); }

    GetFactory getFactory = nullptr;
    SetConfiguration1 setConfiguration1 = nullptr;
    CreateCompressionCodec createCompressionCodec = nullptr;

private:
    std::atomic<bool> usable_{false};
    void* handle_ = nullptr;
};

namespace OptionalLibraries {
// Start-up: "VEVA.dll", then "dstorage.dll", from the program folder.
void load();
// The same from the given absolute folder (with or without a trailing '/').
void load(const std::string& programFolder);
// Exit: "dstorage.dll", then "VEVA.dll".
void release();
}  // namespace OptionalLibraries
