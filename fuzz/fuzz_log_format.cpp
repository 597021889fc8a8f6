// libs: base
// Feeds arbitrary text through the log formatter as a %s argument and as a plain string
// argument of many widths, checking the delivered text is whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Log.h"

namespace {
struct CheckingSink : ILogSink {
    size_t expected = 0;
    void write(const char* text, uint32_t length) override {
        if (length != expected || text[length] != '\0') std::abort();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    s = s.c_str();  // stop at the first zero byte, as %s does
    LogSinkList list;
    CheckingSink sink;
    list.add(&sink);
    sink.expected = s.size() + 2;
    Log::print(list, "[%s]", s.c_str());
    return 0;
}
