#pragma once
// Change detection for content: a fast 32-bit checksum and MD5 digests. Not for security.

#include <cstdint>

namespace HashUtil {

// Sum of byte(i) * (i + 119) over count bytes, bytes read as signed 8-bit values, in 32 bits
// with wrap-around. 0 for count <= 0.
int32_t computeChecksum(const void* data, int32_t count);
// MD5 (RFC 1321) of size bytes.
void computeMD5(const void* data, uint32_t size, uint8_t out[16]);
// 32 lower-case hex digits, high nibble first; no terminating zero is written.
void digestToHex(const uint8_t digest[16], char out[32]);

}  // namespace HashUtil
