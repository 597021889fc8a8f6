#pragma once
// Density maps ("!MDF", zlib-wrapped "ZMDF", header-only "FDM "): square maps of per-texel values
// cut into 32 × 32 chunks, each value's bits split into up to six compression ranges stored per
// chunk as a constant, a 1- or 2-bit palette or raw bits.

#include <cstdint>
#include <vector>

class File;

struct DensityMapChunk {
    using Getter = uint32_t (*)(const DensityMapChunk&, uint32_t element, uint32_t shift, uint32_t mask);
    using Setter = DensityMapChunk* (*)(DensityMapChunk&, uint32_t element, uint32_t shift, uint32_t mask,
                                        uint32_t value);

    Getter get = nullptr;
    Setter set = nullptr;
    uint8_t storedBits = 0;
    uint8_t indexMask = 0;
    uint8_t paletteCount = 0;
    uint8_t extraBits = 0;  // range width - storedBits; 0 marks a raw chunk
    uint16_t palette[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<uint8_t> data;  // storedBits × 128 bytes and 4 bytes of slack

    // h index bits (raw when h > 2 or h equals the range width w), n palette entries.
    static DensityMapChunk* create(uint32_t indexBits, uint32_t rangeWidth, const uint16_t* palette, uint32_t count);
    // A copy with wider storage holding the same values; this chunk is left as it is.
    DensityMapChunk* widen(uint32_t newStoredBits) const;
    uint32_t rangeWidth() const { return extraBits ? storedBits + extraBits : storedBits; }
};

class DensityMap {
public:
    static constexpr uint32_t maxRanges = 6;
    static constexpr uint32_t maxChannels = 18;

    DensityMap() = default;
    ~DensityMap() { clearChunks(); }
    DensityMap(const DensityMap&) = delete;
    DensityMap& operator=(const DensityMap&) = delete;

    // From the current position of file; false on a short read, an unknown signature ("ZMDF"
    // included) or more than six ranges. rangeStarts has room for five values.
    [[nodiscard]] static bool readHeader(File& file, uint32_t& width, uint32_t& height, uint32_t& channelCount,
                                         uint32_t& maxBpp, uint32_t& chunkSize, uint32_t& rangeCount,
                                         uint32_t* rangeStarts);
    // The fewest bytes the chunk records after such a header take: every chunk's every range has
    // a record of at least its index-bit and palette-count bytes.
    [[nodiscard]] static uint64_t smallestRecordBytes(uint32_t width, uint32_t chunkSize, uint32_t rangeCount);
    // The set-up the view performs from a header. False (nothing changed) for more channels than
    // the per-channel table holds or a range count outside 1..6.
    [[nodiscard]] bool configure(uint32_t channelCount, uint32_t rangeCount, const uint32_t* rangeStarts);
    // A whole "!MDF" or "ZMDF" file in memory into the configured map.
    [[nodiscard]] bool load(const uint8_t* data, uint64_t size);
    void setSize(uint32_t side);
    void clearChunks();
    // The value of texel (x, y); 0 where no chunk was loaded.
    uint32_t texel(uint32_t x, uint32_t y) const;

    uint32_t chunkShift = 0;
    uint32_t chunksPerRow = 0;
    uint32_t chunksPerRowMask = 0;
    uint32_t chunkCount = 0;
    uint32_t chunkCountMask = 0;
    uint32_t sizeLog2 = 0;
    uint32_t size = 0;
    uint32_t sizeMask = 0;
    uint32_t channelCount = 0;
    std::vector<DensityMapChunk*> chunks;
    uint32_t rangeCount = 0;
    struct Range {
        uint32_t firstBit = 0;
        uint32_t mask = 0;
    } ranges[maxRanges];
    uint32_t channelRange[maxChannels] = {};

private:
    uint32_t rangeWidth(uint32_t range) const;
    [[nodiscard]] bool loadPlain(const uint8_t* data, uint64_t size);
};
