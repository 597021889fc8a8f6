// libs: base
// Arbitrary bytes through the UTF-8 decoders and number parsers: no overrun, and well-formed
// UTF-8 survives the trip to UTF-16 and back unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/StringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Ends at the first NUL, which is all that calls given a bare pointer can see; bytes keeps the
    // whole input for the calls that get a string or an end pointer.
    std::string text = bytes.c_str();

    std::u16string wide;
    StringUtil::utf8ToWide(bytes, wide);
    std::string back;
    StringUtil::utf16ToUtf8(wide, back);
    // The trip back has to match only if no sequence is bad. A length of 0 marks a bad one, and
    // without the break the walk would stay on it forever.
    bool wellFormed = true;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t n = StringUtil::getUtf8CharLength(bytes.c_str() + i);
        if (n == 0) {
            wellFormed = false;
            break;
        }
        i += n;
    }
    if (wellFormed && back != bytes) std::abort();

    std::unique_ptr<char16_t[]> newWide(StringUtil::utf8ToNewWideString(text.c_str()));
    char16_t small[7];
    StringUtil::utf8ToUtf16(text.c_str(), small, 7);
    // With a null destination the call only measures. One char more holds the terminator, and the
    // second call must report the same length: 3 characters need a vector of 4.
    std::vector<char> latin(StringUtil::utf8ToLatin1(text.c_str(), nullptr) + 1);
    if (StringUtil::utf8ToLatin1(text.c_str(), latin.data()) + 1 != latin.size()) std::abort();
    std::string utf8;
    StringUtil::latin1ToUtf8(text.c_str(), utf8);
    char buffer[StringUtil::utf16ToUtf8BufferSize];
    StringUtil::utf16ToUtf8Buffer(wide.c_str(), buffer);

    double d;
    StringUtil::parseDouble(bytes.data(), bytes.data() + bytes.size(), d);
    int32_t i;
    StringUtil::parseInt(text.c_str(), i);
    std::string unescaped = text;
    StringUtil::unescapeXml(unescaped);
    StringUtil::getJaroSimilarity(text, unescaped);
    return 0;
}
