/*
 * Computes content digests: a simple weighted byte sum done by hand, and MD5 and SHA-256 handed to
 * Crypto++.
 */
#include "base/HashUtil.h"

// Must stand before md5.h is included, which offers the CryptoPP::Weak namespace only with it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

namespace HashUtil {

int32_t computeChecksum(const void* data, int32_t count) {
    if (count <= 0) return 0;
    const int8_t* bytes = static_cast<const int8_t*>(data);
    // Unsigned arithmetic wraps by definition; the result is the same two's complement value.
    uint32_t sum = 0;
    // Each byte is sign-extended before weighting, so 0xFF at index 0 adds -1 * 119 = -119, not
    // 255 * 119.
    for (int32_t i = 0; i < count; ++i) sum += uint32_t(int32_t(bytes[i])) * (uint32_t(i) + 119u);
    return int32_t(sum);
}

void computeMD5(const void* data, uint32_t size, uint8_t out[16]) {
    CryptoPP::Weak::MD5 md5;
    md5.CalculateDigest(out, static_cast<const CryptoPP::byte*>(data), size);
}

void digestToHex(const uint8_t digest[16], char out[32]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // Byte 0xA5 becomes 'a' then '5'.
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
}

}  // namespace HashUtil

struct ShaHash::State {
    CryptoPP::SHA256 sha;
};

ShaHash::ShaHash() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
ShaHash::~ShaHash() = default;

void ShaHash::update(const void* data, size_t size) {
    if (size > 0) state_->sha.Update(static_cast<const CryptoPP::byte*>(data), size);
}

void ShaHash::final(uint8_t out[digestSize]) { state_->sha.Final(out); }
