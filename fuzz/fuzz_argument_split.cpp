// libs: base
// Splits arbitrary argument lines (they come from project files) and checks what the launcher
// relies on: the in-place form stays inside its text and within the vector bound it promises,
// and agrees with the allocating form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ProcessLauncher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));  // an argument line ends at its first zero byte

    std::vector<std::string> split = ProcessLauncher::splitArguments(text.c_str());

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char*> argv(text.size() / 2 + 2);
    size_t count = ProcessLauncher::splitArgumentsInPlace(buffer.data(), argv.data(), argv.size());
    if (count >= argv.size() || argv[count] != nullptr || count != split.size()) std::abort();
    const char* begin = buffer.data();
    const char* end = buffer.data() + buffer.size();
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        if (argv[i] < begin || argv[i] >= end || split[i] != argv[i]) std::abort();
        bytes += split[i].size();
    }
    if (bytes > text.size()) std::abort();
    return 0;
}
