#pragma once
// Change detection for content: a fast 32-bit checksum and MD5 digests (not for security);
// SHA-256 for crash signatures.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace HashUtil {

// Sum of byte(i) * (i + 119) over count bytes, bytes read as signed 8-bit values, in 32 bits
// with wrap-around. 0 for count <= 0.
int32_t computeChecksum(const void* data, int32_t count);
// MD5 (RFC 1321) of size bytes.
void computeMD5(const void* data, uint32_t size, uint8_t out[16]);
// 32 lower-case hex digits, high nibble first; no terminating zero is written.
void digestToHex(const uint8_t digest[16], char out[32]);

}  // namespace HashUtil

// SHA-256 (FIPS 180-4), fed in pieces.
class ShaHash {
public:
    static constexpr size_t digestSize = 32;

    ShaHash();
    virtual ~ShaHash();
    ShaHash(const ShaHash&) = delete;
    ShaHash& operator=(const ShaHash&) = delete;

    void update(const void* data, size_t size);
    // Writes the digest of everything fed so far and starts over.
    void final(uint8_t out[digestSize]);

private:
    struct State;
    std::unique_ptr<State> state_;
};
