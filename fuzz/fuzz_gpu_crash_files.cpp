// libs: crashreport base
// GPU crash list and GPU status files as the crashed game leaves them: the list reader and the
// GPU signature never crash, and a signature, when made, carries quality 4.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/crashreporter/report/CrashSignature.h"

namespace {
std::string filePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    filePath = "/tmp/fuzz_gpu_crash_" + std::to_string(getpid()) + ".json";
    std::atexit([] { std::remove(filePath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::vector<std::string> attachments;
    std::string status;
    readGpuCrashFileList(filePath, attachments, status);
    for (const std::string& line : attachments) {
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
    }

    CrashSignature hash{};
    computeGpuSignature(filePath, hash);
    if (hash != CrashSignature{} && (hash[0] >> 4) != 4) std::abort();
    return 0;
}
