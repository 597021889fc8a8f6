// libs: crashreport base
// Hostile minidumps: bytes -> dump file -> analyzeMinidump -> signature. The reporter reads dumps
// it did not write itself; no input may crash it, hang it or exhaust its memory. Seeded with a
// real dump of a program that crashed under Breakpad's client.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "app/crashreporter/report/CrashSignature.h"

namespace {
// The dump lives in memory: writing and truncating a file on disk for every input took a sixth
// of the time.
int dumpFile = -1;
std::string dumpPath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Breakpad's processor logs every step to std::clog and std::cerr.
    std::clog.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    dumpFile = memfd_create("fuzz_minidump", 0);
    if (dumpFile < 0) std::abort();
    dumpPath = "/proc/self/fd/" + std::to_string(dumpFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(dumpFile, 0) != 0 || pwrite(dumpFile, data, size, 0) != ssize_t(size)) std::abort();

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
