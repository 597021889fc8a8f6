#pragma once
// The crash signature: 32 bytes naming where a crash happened, sent with every report. A
// SHA-256 digest whose first byte carries in its high four bits how it was made (quality):
//   0 no frame with a module and an offset, 1 first-module rule (no frame in an executable),
//   2 frame walk with an untrusted frame, 3 frame walk with every frame trusted, 4 GPU crash.
// 32 zero bytes mean "not computed".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using CrashSignature = std::array<uint8_t, 32>;

// One frame of the crashed thread's stack, innermost first.
struct CrashReportFrame {
    std::string module;    // file name of the module's code file; empty without a module
    uint64_t offset = 0;   // instruction address minus the module's base; 0 when either is 0
    bool trusted = false;  // found through call frame information, a context or as a leaf
    // The frame lies in the dump's main module. Linux executables have no ".exe" ending, so the
    // main module counts as an executable as well.
    bool mainModule = false;

    bool operator==(const CrashReportFrame&) const = default;
};

// Reads the dump with Breakpad's processor, walking with the unwind data of the module images on
// this computer. False when the dump cannot be processed or names no crashed thread; frames is
// then left as it was. The processor's own diagnostics (over a thousand lines for one dump) go
// to standard error only when verbose.
[[nodiscard]] bool analyzeMinidump(const std::string& dumpPath, std::vector<CrashReportFrame>& frames,
                                   bool verbose = false);

// True for a module that counts as an executable in the signature: a name of at least 4
// characters ending in ".exe" without regard to case, or the dump's main module.
bool isExecutableFrame(const CrashReportFrame& frame);

// The text the stack signature hashes, and its quality.
std::string stackSignatureInput(const std::vector<CrashReportFrame>& frames, uint8_t& quality);
void computeStackSignature(const std::vector<CrashReportFrame>& frames, CrashSignature& out);

// GPU crash: from the members "detector", "gpuStatus", "shaderId" and "marker" of the GPU
// status file. out is written only when the file is a JSON object with a string "detector".
void computeGpuSignature(const std::string& statusPath, CrashSignature& out);

// Appends every non-empty LF-separated line of the list file to attachments; a line whose
// extension is exactly ".json" becomes gpuStatusPath (the last such line wins).
void readGpuCrashFileList(const std::string& listPath, std::vector<std::string>& attachments,
                          std::string& gpuStatusPath);

// 64 lower-case hex digits, byte 0 first; no terminating zero is written.
void hashToHex(const CrashSignature& hash, char out[64]);
std::string hashToHex(const CrashSignature& hash);
