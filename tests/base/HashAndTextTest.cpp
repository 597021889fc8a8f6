/*
 * Checks a weighted 32-bit checksum, MD5 digests with their hex text, and the lookup of texts by
 * key and language. The hash tests work on local buffers. The lookup test goes through the shared
 * LocalizedText instance, so it clears that before and after use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/HashUtil.h"
#include "base/LocalizedText.h"

TEST(HashUtil, Checksum) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t sum;
    };
    // Bytes count as signed and are weighted by index + 119: {0x01, 0x02} gives 1 * 119 + 2 * 120
    // = 359, and 0xFF gives -1 * 119.
    const Case cases[] = {
        {{}, 0}, {{0x01, 0x02}, 359}, {{0xFF}, -119}, {{0x80, 0x00}, -15232}, {{0x7F, 0x80}, 127 * 119 - 128 * 120},
    };
    for (const Case& c : cases) EXPECT_EQ(HashUtil::computeChecksum(c.bytes.data(), int32_t(c.bytes.size())), c.sum);
    uint8_t one = 1;
    EXPECT_EQ(HashUtil::computeChecksum(&one, -5), 0);
}

TEST(HashUtil, ChecksumWrapsLikeTheFormulaTruncatedTo32Bits) {
    const int32_t n = 20000000;
    std::vector<uint8_t> bytes(size_t(n), 0x7F);
    // The sum is about 2.5e16, which is exact in 64 bits but overflows 32 bits many times.
    uint64_t exact = 127ull * (uint64_t(n) * uint64_t(n - 1) / 2 + 119ull * uint64_t(n));
    EXPECT_EQ(HashUtil::computeChecksum(bytes.data(), n), int32_t(uint32_t(exact)));
}

TEST(HashUtil, Md5Hex) {
    struct Case {
        std::string data;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases) {
        uint8_t digest[16];
        HashUtil::computeMD5(c.data.data(), uint32_t(c.data.size()), digest);
        char hex[33];
        hex[32] = 'X';
        HashUtil::digestToHex(digest, hex);
        EXPECT_EQ(hex[32], 'X');  // no terminator written
        hex[32] = '\0';
        EXPECT_STREQ(hex, c.hex) << c.data;
    }
}

TEST(LocalizedText, FallsBackToTheKey) {
    LocalizedText& t = LocalizedText::getInstance();
    t.clear();
    t.setText("Close", 7, "Schliessen");
    t.setText("Apply", 7, "TODO");
    t.setText("Bold", 9, "Gras");
    t.setLanguage(7);
    EXPECT_STREQ(t.get("Close"), "Schliessen");
    EXPECT_STREQ(t.get("Apply"), "Apply");  // never shows the marker
    EXPECT_STREQ(t.get("Bold"), "Bold");    // only another language has it
    EXPECT_STREQ(t.get("Color"), "Color");
    const char* key = "Unknown";
    // Compares addresses, not text: an unknown key comes back as the very pointer passed in.
    EXPECT_EQ(t.get(key), key);
    EXPECT_EQ(t.getLanguages().size(), 2u);
    t.clear();
    EXPECT_STREQ(t.get("Close"), "Close");
}
