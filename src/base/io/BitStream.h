#pragma once
// A byte buffer written and read bit by bit, most significant bit first within each byte.
// Multi-byte words travel as their little-endian bytes, so at a byte boundary the stream holds
// plain little-endian bytes. This is the wire order of the debugger link and of the symbol
// cache file. One thread at a time; no lock.

#include <cstddef>
#include <cstdint>
#include <string>

class BitStream {
public:
    // Largest buffer a stream will grow to: positions are 32-bit bit indices.
    static constexpr uint32_t maxBytes = 0x1FFFFFFFu;

    // A new zero-filled owned buffer of capacityBytes bytes.
    explicit BitStream(uint32_t capacityBytes = 512);
    // A stream over length received bytes, read only: copied (owned) or borrowed.
    BitStream(const uint8_t* bytes, uint32_t length, bool copy);
    ~BitStream();
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // Reads a caller-owned buffer of n bytes; the caller frees it after the stream.
    void adopt(uint8_t* buffer, uint32_t n);

    // --- writing (owned streams only) ---
    // Appends the first n bits of source: its whole bytes in memory order, then the low n mod 8
    // bits of the next byte. False (nothing written, failed() set) when the stream would pass
    // maxBytes or does not own its bytes.
    bool writeBits(const void* source, uint32_t n);
    // Room for n more bits after writePos.
    bool reserveBits(uint32_t n);
    // Counted text: u16 length; when not 0, zero bits up to the byte boundary, then the bytes.
    // A text above 65535 bytes is cut at the last whole UTF-8 character that fits and false is
    // returned, so the stream stays well formed.
    bool writeString(const char* text, size_t length);
    bool writeString(const std::string& text) { return writeString(text.data(), text.size()); }

    bool writeBit(bool bit) {
        uint8_t b = bit ? 1 : 0;
        return writeBits(&b, 1);
    }
    bool writeUInt8(uint8_t v) { return writeBits(&v, 8); }
    bool writeUInt16(uint16_t v);
    bool writeUInt32(uint32_t v);
    bool writeUInt64(uint64_t v);
    bool writeInt32(int32_t v) { return writeUInt32(static_cast<uint32_t>(v)); }
    bool writeFloat(float v);
    bool writeDouble(double v);
    // Zero bits up to the next byte boundary.
    bool alignWrite();
    // Byte-aligned block of count bytes.
    bool writeAlignedBytes(const void* bytes, uint32_t count);
    // Moves writePos over count bytes the caller already placed right after it (byte-aligned
    // position, room reserved). The bytes become part of the stream as they are.
    bool skipWrittenBytes(uint32_t count);

    // --- reading (each true on success; a failed read leaves its destination unchanged) ---
    bool readBit(uint8_t& out);
    bool readUInt8(uint8_t& out);
    bool readUInt16(uint16_t& out);
    bool readUInt32(uint32_t& out);
    bool readUInt64(uint64_t& out);
    bool readInt32(int32_t& out);
    bool readFloat(float& out);
    bool readDouble(double& out);
    // Skips to the next byte boundary (kept even when the read fails) and copies count bytes.
    bool readAlignedBytes(void* destination, uint32_t count);
    bool readString(std::string& out);
    // A counted text into a new NUL-terminated buffer (delete[]); null for length 0.
    bool readNewString(char*& out);

    // --- state ---
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t capacityBits() const { return capacity_; }
    uint32_t readPos() const { return readPos_; }
    uint32_t writePos() const { return writePos_; }
    void setReadPos(uint32_t pos) { readPos_ = pos <= writePos_ ? pos : writePos_; }
    uint32_t bitsLeft() const { return writePos_ - readPos_; }
    // Bits left after the read position is rounded up to a byte boundary.
    uint32_t bitsLeftAligned() const;
    // ceil(writePos / 8).
    uint32_t byteSize() const { return (writePos_ + 7) / 8; }
    bool ownsData() const { return ownsData_; }
    // A write was refused (too large or a read-only stream).
    bool failed() const { return failed_; }

private:
    bool readWord(void* out, uint32_t bytes);

    bool ownsData_ = true;
    bool failed_ = false;
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
};
