// libs: crashreport base
// Hostile minidumps: bytes -> dump file -> analyzeMinidump -> signature. The reporter reads dumps
// it did not write itself; no input may crash it, hang it or exhaust its memory. Seeded with a
// real dump of a program that crashed under Breakpad's client.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "app/crashreporter/report/CrashSignature.h"

namespace {
std::string dumpPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Breakpad's processor logs every step to std::clog and std::cerr.
    std::clog.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    dumpPath = "/tmp/fuzz_minidump_" + std::to_string(getpid()) + ".dmp";
    std::atexit([] { std::remove(dumpPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(dumpPath.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::vector<CrashReportFrame> frames = {CrashReportFrame{"kept", 1, true, false}};
    if (analyzeMinidump(dumpPath, frames)) {
        CrashSignature hash{};
        computeStackSignature(frames, hash);
        char hex[64];
        hashToHex(hash, hex);
    } else if (frames.size() != 1 || frames[0].module != "kept") {
        std::abort();  // a failed analysis must leave the list alone
    }
    return 0;
}
