#pragma once
// A large bit array kept in 64 KiB pages, so a big mask never needs one huge allocation. Bit i
// is bit (i & 7) of storage byte i >> 3; multi-bit values are written least significant bit
// first and may straddle bytes and pages. Three bytes of slack follow the last data byte.

#include <cstdint>
#include <memory>
#include <vector>

class BitVector {
public:
    static constexpr uint32_t pageBytes = 65536;

    // Zeroed storage for bitCount bits.
    explicit BitVector(uint64_t bitCount);

    // Writes the low width bits of value (width 1 to 16) at bit index; the bits around keep
    // their values. Indices whose value would reach past the array are ignored.
    void setBits(uint64_t index, uint32_t width, uint32_t value);
    bool getBit(uint64_t index) const {
        const uint64_t byte = index >> 3;
        return (pages_[byte >> 16][byte & 0xFFFF] >> (index & 7)) & 1;
    }
    uint64_t bitCount() const { return bitCount_; }
    uint64_t storageBytes() const { return storageBytes_; }

private:
    uint8_t& byteAt(uint64_t b) { return pages_[b >> 16][b & 0xFFFF]; }

    std::vector<std::unique_ptr<uint8_t[]>> pages_;
    uint64_t bitCount_ = 0;
    uint64_t storageBytes_ = 0;
};

namespace RLEUtil {

// Decodes a run-length stream of charWidth-byte values (1 or 2) and writes value k at bit index
// k × stride with bitsPerValue bits. Values beyond the array are dropped.
void decode(const uint8_t* data, uint64_t length, uint32_t charWidth, uint32_t stride, uint32_t bitsPerValue,
            BitVector& bits);

// Reads an "RLEI"/"RLEZ" file through the loader registry. The header fields are filled as soon
// as the magic is known; bits holds the array once the file was accepted. Files whose values
// would need more than maxBitVectorBits, whose zlib data does not inflate, or that announce more
// values than their run-length stream could describe at the most a stream expands to, are
// refused with a logged reason before the array is made.
[[nodiscard]] bool readRLEIFile(const char* path, std::unique_ptr<BitVector>& bits, uint32_t bitsPerValue,
                                uint32_t& width, uint32_t& height, uint32_t& charWidth);
// The same from the bytes of a whole file.
[[nodiscard]] bool readRLEI(const uint8_t* bytes, uint64_t count, std::unique_ptr<BitVector>& bits,
                            uint32_t bitsPerValue, uint32_t& width, uint32_t& height, uint32_t& charWidth);

constexpr uint32_t headerBytes = 21;
// 16 bits per value at 16384 × 16384 values.
constexpr uint64_t maxBitVectorBits = 16ull * 16384 * 16384;

}  // namespace RLEUtil
