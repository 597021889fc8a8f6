/*
 * Appends and reads values at any bit position of one byte buffer. Capacity and both positions
 * count bits; writePos_ ends the valid data and readPos_ does not pass it. Writers of multi-byte
 * values make little-endian bytes and pass them to writeBits, and the matching readers fetch bytes
 * through readWord and reassemble them. Unaligned writes OR bits into place, so the bits after
 * writePos_ in an owned buffer have to be zero.
 */
#include "base/io/BitStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
template <typename T>
void toLittleEndian(T value, uint8_t* out) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Lowest byte first: 0x1234 is stored as 34 12.
        out[i] = static_cast<uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

template <typename T>
T fromLittleEndian(const uint8_t* in) {
    T value = 0;
    // Goes from the last byte to the first: 34 12 gives 0x12, then 0x1234.
    for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | in[i]);
    return value;
}
}  // namespace

BitStream::BitStream(uint32_t capacityBytes) {
    // Keeps the capacity in bits within 32 bits: 0x1FFFFFFF * 8 = 0xFFFFFFF8.
    if (capacityBytes > maxBytes) capacityBytes = maxBytes;
    // At least one byte is requested, so a null result can only mean that memory ran out.
    data_ = static_cast<uint8_t*>(std::calloc(capacityBytes ? capacityBytes : 1, 1));
    if (!data_) throw std::bad_alloc();
    capacity_ = capacityBytes * 8;
}

BitStream::BitStream(const uint8_t* bytes, uint32_t length, bool copy) {
    if (length > maxBytes) length = maxBytes;
    if (copy) {
        data_ = static_cast<uint8_t*>(std::malloc(length ? length : 1));
        if (!data_) throw std::bad_alloc();
        if (length) std::memcpy(data_, bytes, length);
        ownsData_ = true;
    } else {
        // The const can be cast away because writeBits and alignWrite refuse a stream that does
        // not own its bytes.
        data_ = const_cast<uint8_t*>(bytes);
        ownsData_ = false;
    }
    capacity_ = writePos_ = length * 8;
}

BitStream::~BitStream() {
    if (ownsData_) std::free(data_);
}

void BitStream::adopt(uint8_t* buffer, uint32_t n) {
    if (ownsData_) std::free(data_);
    if (n > maxBytes) n = maxBytes;
    data_ = buffer;
    ownsData_ = false;
    capacity_ = writePos_ = n * 8;
    readPos_ = 0;
}

bool BitStream::reserveBits(uint32_t n) {
    if (n == 0) return true;
    uint64_t needed = uint64_t(writePos_) + n;
    if (needed <= capacity_) return true;
    if (!ownsData_) return false;
    // The 512 spare bytes save a reallocation on each small write: one more bit in a full 512-byte
    // buffer needs 513 bytes and allocates 1025.
    uint64_t newBytes = (needed + 7) / 8 + 512;
    // The limit applies to the bytes needed, without the spare, so a stream can still fill up to
    // maxBytes exactly.
    if ((needed + 7) / 8 > maxBytes) return false;
    if (newBytes > maxBytes) newBytes = maxBytes;
    uint32_t oldBytes = (capacity_ + 7) / 8;
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, newBytes));
    if (!grown) throw std::bad_alloc();
    // realloc leaves the added bytes undefined, and later writes OR into them.
    std::memset(grown + oldBytes, 0, newBytes - oldBytes);
    data_ = grown;
    capacity_ = static_cast<uint32_t>(newBytes * 8);
    return true;
}

bool BitStream::writeBits(const void* source, uint32_t n) {
    if (!ownsData_ || !reserveBits(n)) {
        // Later successful writes do not clear the flag, so a caller can make a series of writes
        // and check failed() once.
        failed_ = true;
        return false;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    if ((n & 7) == 0 && (writePos_ & 7) == 0) {
        if (n) std::memcpy(data_ + writePos_ / 8, src, n / 8);
        writePos_ += n;
        return true;
    }
    // s bits of the current byte are taken. With s = 3, 0xFF puts 0x1F into this byte and 0xE0
    // into the next.
    const uint32_t s = writePos_ & 7;
    const uint32_t whole = n / 8;
    for (uint32_t i = 0; i < whole; ++i) {
        uint8_t c = src[i];
        data_[writePos_ / 8] |= static_cast<uint8_t>(c >> s);
        // When s is 0 nothing spills over, and the next byte may lie past the reserved room.
        if (s) data_[writePos_ / 8 + 1] |= static_cast<uint8_t>((c << (8 - s)) & 0xFF);
        writePos_ += 8;
    }
    const uint32_t r = n & 7;
    if (r) {
        // Moves the low r bits to the top of the byte: for r = 3, binary 101 becomes 0xA0.
        uint8_t c = static_cast<uint8_t>((src[whole] << (8 - r)) & 0xFF);
        data_[writePos_ / 8] |= static_cast<uint8_t>(c >> s);
        // With s = 6 and r = 3 two bits fit here and the third goes into the next byte.
        if (8 - s < r) data_[writePos_ / 8 + 1] |= static_cast<uint8_t>((c << (8 - s)) & 0xFF);
        writePos_ += r;
    }
    return true;
}

bool BitStream::writeUInt16(uint16_t v) {
    uint8_t b[2];
    toLittleEndian(v, b);
    return writeBits(b, 16);
}

bool BitStream::writeUInt32(uint32_t v) {
    uint8_t b[4];
    toLittleEndian(v, b);
    return writeBits(b, 32);
}

bool BitStream::writeUInt64(uint64_t v) {
    uint8_t b[8];
    toLittleEndian(v, b);
    return writeBits(b, 64);
}

bool BitStream::writeFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return writeUInt32(bits);
}

bool BitStream::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return writeUInt64(bits);
}

bool BitStream::alignWrite() {
    // At bit 13 the pad is 8 - 5 = 3; at bit 16 the outer mask turns 8 into 0.
    uint32_t pad = (8 - (writePos_ & 7)) & 7;
    if (!pad) return true;
    if (!ownsData_ || !reserveBits(pad)) {
        failed_ = true;
        return false;
    }
    writePos_ += pad;  // the buffer past writePos is zero already
    return true;
}

bool BitStream::writeAlignedBytes(const void* bytes, uint32_t count) {
    if (!alignWrite()) return false;
    // Checked in 64 bits because count * 8 could wrap: 0x20000000 bytes would become 0 bits.
    if (uint64_t(count) * 8 > 0xFFFFFFFFu) {
        failed_ = true;
        return false;
    }
    return writeBits(bytes, count * 8);
}

bool BitStream::skipWrittenBytes(uint32_t count) {
    if ((writePos_ & 7) != 0 || uint64_t(writePos_) + uint64_t(count) * 8 > capacity_) {
        failed_ = true;
        return false;
    }
    writePos_ += count * 8;
    return true;
}

bool BitStream::writeString(const char* text, size_t length) {
    bool whole = true;
    if (length > 0xFFFF) {
        whole = false;
        // text[length] is the first byte cut off. If a three-byte character starts at 65534, the
        // length drops from 65535 to 65534.
        length = 0xFFFF;
        // Do not split a UTF-8 sequence: back up over continuation bytes.
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
    }
    if (!text) length = 0;
    if (!writeUInt16(static_cast<uint16_t>(length))) return false;
    if (length && !writeAlignedBytes(text, static_cast<uint32_t>(length))) return false;
    // A cut text is reported only by this result; it does not set failed().
    return whole;
}

bool BitStream::readBit(uint8_t& out) {
    out = 0;
    if (readPos_ >= writePos_) return false;
    // Bit 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
    out = (data_[readPos_ / 8] & (0x80u >> (readPos_ & 7))) ? 1 : 0;
    ++readPos_;
    return true;
}

bool BitStream::readWord(void* out, uint32_t bytes) {
    if ((readPos_ & 7) == 0) return readAlignedBytes(out, bytes);
    if (bitsLeft() < bytes * 8) return false;
    auto* dst = static_cast<uint8_t*>(out);
    // With s = 3 each output byte takes the low five bits of one stream byte and the top three of
    // the next.
    const uint32_t s = readPos_ & 7;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t at = readPos_ / 8;
        // The bits of the next stream byte that belong to this word lie before writePos, so that
        // byte is inside the buffer.
        dst[i] = static_cast<uint8_t>(((data_[at] << s) | (data_[at + 1] >> (8 - s))) & 0xFF);
        readPos_ += 8;
    }
    return true;
}

bool BitStream::readUInt8(uint8_t& out) { return readWord(&out, 1); }

bool BitStream::readUInt16(uint16_t& out) {
    uint8_t b[2];
    if (!readWord(b, 2)) return false;
    out = fromLittleEndian<uint16_t>(b);
    return true;
}

bool BitStream::readUInt32(uint32_t& out) {
    uint8_t b[4];
    if (!readWord(b, 4)) return false;
    out = fromLittleEndian<uint32_t>(b);
    return true;
}

bool BitStream::readUInt64(uint64_t& out) {
    uint8_t b[8];
    if (!readWord(b, 8)) return false;
    out = fromLittleEndian<uint64_t>(b);
    return true;
}

bool BitStream::readInt32(int32_t& out) {
    uint32_t v;
    if (!readUInt32(v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool BitStream::readFloat(float& out) {
    uint32_t v;
    if (!readUInt32(v)) return false;
    std::memcpy(&out, &v, 4);
    return true;
}

bool BitStream::readDouble(double& out) {
    uint64_t v;
    if (!readUInt64(v)) return false;
    std::memcpy(&out, &v, 8);
    return true;
}

uint32_t BitStream::bitsLeftAligned() const {
    uint64_t aligned = (uint64_t(readPos_) + 7) & ~uint64_t(7);
    // Read position 13 rounds to 16, so 24 bits are left of 40. If only 14 bits were written, the
    // result is 0 instead of a wrapped difference.
    return aligned >= writePos_ ? 0 : static_cast<uint32_t>(writePos_ - aligned);
}

bool BitStream::readAlignedBytes(void* destination, uint32_t count) {
    if (readPos_ & 7) {
        uint64_t aligned = (uint64_t(readPos_) + 7) & ~uint64_t(7);
        // Stopping at writePos_ keeps bitsLeft() from wrapping below zero.
        readPos_ = aligned > writePos_ ? writePos_ : static_cast<uint32_t>(aligned);
    }
    if (uint64_t(count) * 8 > bitsLeft()) return false;
    if (count) std::memcpy(destination, data_ + readPos_ / 8, count);
    readPos_ += count * 8;
    return true;
}

bool BitStream::readString(std::string& out) {
    uint16_t length;
    if (!readUInt16(length)) return false;
    if (length == 0) {
        out.clear();
        return true;
    }
    // Testing the length before allocating means a count larger than the remaining data costs no
    // memory and leaves out unchanged.
    if (uint32_t(length) * 8 > bitsLeftAligned()) {
        readAlignedBytes(nullptr, 0);  // the rounding of readPos stays, as for any failed read
        return false;
    }
    std::string text(length, '\0');
    // Cannot fail, as the aligned space was checked above.
    readAlignedBytes(text.data(), length);
    out = std::move(text);
    return true;
}

bool BitStream::readNewString(char*& out) {
    uint16_t length;
    if (!readUInt16(length)) return false;
    if (length == 0) {
        out = nullptr;
        return true;
    }
    if (uint32_t(length) * 8 > bitsLeftAligned()) {
        readAlignedBytes(nullptr, 0);
        return false;
    }
    // One byte more than the text, for the terminator; the caller owns the array.
    char* text = new char[length + 1u];
    readAlignedBytes(text, length);
    text[length] = '\0';
    out = text;
    return true;
}
