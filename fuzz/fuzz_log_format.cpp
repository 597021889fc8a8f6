// libs: base
// Feeds arbitrary text through the log formatter as a %s argument at many field widths and
// precisions (around the 256-byte inline buffer and beyond), checking that the delivered text is
// exactly what the C library's own formatting gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Log.h"

namespace {
struct CheckingSink : ILogSink {
    std::string expected;
    void write(const char* text, uint32_t length) override {
        if (length != expected.size() || text[length] != '\0' || std::memcmp(text, expected.data(), length) != 0)
            std::abort();
    }
};

std::string reference(const char* format, int number, const char* text) {
    int n = std::snprintf(nullptr, 0, format, number, text);
    if (n < 0) std::abort();
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, number, text);
    out.resize(size_t(n));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // the first two bytes choose one more width, the rest is the text
    int chosen = size >= 2 ? (data[0] | (data[1] << 8)) & 0x1FFF : 0;
    std::string s = size >= 2 ? std::string(reinterpret_cast<const char*>(data) + 2, size - 2) : std::string();
    s = s.c_str();  // stop at the first zero byte, as %s does
    LogSinkList list;
    CheckingSink sink;
    list.add(&sink);
    const int length = int(s.size());
    const int widths[] = {0, 1, 254, 255, 256, 257, 1024, length, length + 1, 255 - length, chosen};
    for (int width : widths) {
        if (width < 0) continue;
        sink.expected = reference("[%*s]", width, s.c_str());
        Log::print(list, "[%*s]", width, s.c_str());
        sink.expected = reference("[%-*s]", width, s.c_str());
        Log::print(list, "[%-*s]", width, s.c_str());
        sink.expected = reference("[%.*s]", width, s.c_str());
        Log::print(list, "[%.*s]", width, s.c_str());
    }
    return 0;
}
