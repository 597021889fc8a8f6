/*
 * Turns a crash into a 32-byte digest, from a minidump or from a GPU status file. For a minidump,
 * analyzeMinidump reduces the crashed thread's stack to plain records, stackSignatureInput turns
 * those into a text and a quality, and computeStackSignature hashes the text. For a GPU crash,
 * readGpuCrashFileList finds the status file's path, and computeGpuSignature hashes four of its
 * members. Both ways overwrite the high half of the digest's first byte with the quality, so 252
 * bits of the hash remain. hashToHex then gives the printable form.
 */
#include "app/crashreporter/report/CrashSignature.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "app/crashreporter/report/ElfSymbolSupplier.h"
#include "app/crashreporter/report/JsonValue.h"
#include "base/FileUtil.h"
#include "base/HashUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

#include "google_breakpad/processor/basic_source_line_resolver.h"
#include "google_breakpad/processor/call_stack.h"
#include "google_breakpad/processor/code_module.h"
#include "google_breakpad/processor/code_modules.h"
#include "google_breakpad/processor/minidump_processor.h"
#include "google_breakpad/processor/process_state.h"
#include "google_breakpad/processor/stack_frame.h"
#include "google_breakpad/processor/stack_frame_symbolizer.h"

namespace {

// Hashes the text, then puts the quality in the high four bits of byte 0: a digest starting with
// 0xA7 and quality 3 gives 0x37. The quality must fit in four bits, as higher ones are lost in the
// cast.
void finish(const std::string& input, uint8_t quality, CrashSignature& out) {
    ShaHash sha;
    sha.update(input.data(), input.size());
    sha.final(out.data());
    out[0] = static_cast<uint8_t>((out[0] & 0x0F) | (quality << 4));
}

// Frames the walker found by other means, such as scanning the stack or following frame pointers,
// count as untrusted and lower the signature's quality.
bool isTrusted(google_breakpad::StackFrame::FrameTrust trust) {
    return trust == google_breakpad::StackFrame::FRAME_TRUST_CFI ||
           trust == google_breakpad::StackFrame::FRAME_TRUST_CONTEXT ||
           trust == google_breakpad::StackFrame::FRAME_TRUST_LEAF;
}

// Compares base address and code file instead of pointers, so two objects describing the same
// module match. A null on either side gives false, so without a main module no frame is marked as
// lying in it.
bool sameModule(const google_breakpad::CodeModule* a, const google_breakpad::CodeModule* b) {
    return a && b && a->base_address() == b->base_address() && a->code_file() == b->code_file();
}

}  // namespace

namespace {

// Breakpad's processor and its symbol dumper write their diagnostics straight to standard error
// (std::clog, std::cerr and fprintf); while one of these is alive, that goes to /dev/null.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only when the old descriptor was saved, as the destructor could not undo it
        // otherwise.
        if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        // Descriptor 2 is now its own reference to /dev/null, so this one is no longer needed.
        if (nowhere >= 0) ::close(nowhere);
    }
    ~QuietStandardError() {
        // Flushes while descriptor 2 still leads to /dev/null, so that buffered diagnostics don't
        // appear after the switch back.
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    // Duplicate of the original standard error, owned by this object; negative means there is
    // nothing to restore.
    int saved_ = -1;
};

}  // namespace

bool analyzeMinidump(const std::string& dumpPath, std::vector<CrashReportFrame>& frames, bool verbose) {
    // Declared before the Breakpad objects and so destroyed after them, which keeps their
    // destructors quiet too, on every return path.
    std::optional<QuietStandardError> quiet;
    if (!verbose) quiet.emplace();
    // The symbolizer keeps pointers to the supplier and the resolver, and the processor one to the
    // symbolizer, so each must be declared before its user.
    NativeElfSymbolSupplier supplier;
    google_breakpad::BasicSourceLineResolver resolver;
    google_breakpad::StackFrameSymbolizer symbolizer(&supplier, &resolver);
    // The false turns off Breakpad's exploitability rating.
    google_breakpad::MinidumpProcessor processor(&symbolizer, false);
    google_breakpad::ProcessState state;
    if (processor.Process(dumpPath, &state) != google_breakpad::PROCESS_OK) return false;

    // Breakpad gives -1 when the dump names no requesting thread, so the sign is tested before the
    // cast to size_t.
    int index = state.requesting_thread();
    const auto* threads = state.threads();
    if (!threads || index < 0 || static_cast<size_t>(index) >= threads->size() || !(*threads)[index]) return false;
    const google_breakpad::CodeModule* mainModule = state.modules() ? state.modules()->GetMainModule() : nullptr;

    std::vector<CrashReportFrame> result;
    for (const google_breakpad::StackFrame* frame : *(*threads)[index]->frames()) {
        // The frames and modules belong to state and end with this function, so their values are
        // copied. A frame without a module still gets an empty record, which keeps its place in
        // the walk.
        CrashReportFrame record;
        if (frame && frame->module) {
            std::string path = frame->module->code_file();
            PathUtil::normalizeSeparators(path);
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is
            // kept.
            record.module = path.substr(path.rfind('/') + 1);
            record.mainModule = sameModule(frame->module, mainModule);
            uint64_t base = frame->module->base_address();
            // With base 0x400000 and instruction 0x401234 the offset is 0x1234, the same wherever
            // the module was loaded. When either is 0, the record stays untrusted with offset 0.
            if (base != 0 && frame->instruction != 0) {
                record.offset = frame->instruction - base;
                record.trusted = isTrusted(frame->trust);
            }
        }
        result.push_back(std::move(record));
    }
    frames = std::move(result);
    return true;
}

bool isExecutableFrame(const CrashReportFrame& frame) {
    return frame.mainModule || (frame.module.size() >= 4 && StringUtil::endsWithNoCase(frame.module, ".exe"));
}

// Makes a text that does not depend on load addresses. The frames app.exe+0x10, libc.so, libm.so,
// app.exe+0x2a give "app.exe!10;sys;app.exe!2a;", with quality 3 if all are trusted. With the two
// libraries alone the result is "libc.so" and quality 1.
std::string stackSignatureInput(const std::vector<CrashReportFrame>& frames, uint8_t& quality) {
    // First-module rule: without any frame in an executable, the first module's name alone.
    const std::string* firstModule = nullptr;
    for (const CrashReportFrame& frame : frames) {
        if (frame.module.empty()) continue;
        if (isExecutableFrame(frame)) {
            firstModule = nullptr;
            break;
        }
        if (!firstModule) firstModule = &frame.module;
    }
    if (firstModule) {
        quality = 1;
        return *firstModule;
    }

    std::string input;
    quality = 3;
    bool anyFrame = false;
    bool inSystemCode = false;
    for (const CrashReportFrame& frame : frames) {
        // This also covers frames without a module or offset, since analyzeMinidump leaves those
        // untrusted.
        if (!frame.trusted) quality = 2;
        if (frame.module.empty() || frame.offset == 0) {
            // An unknown frame does not end a run of system code: library, unknown, library gives
            // "sys;?;", not a second "sys;".
            input += "?;";
            continue;
        }
        anyFrame = true;
        if (isExecutableFrame(frame)) {
            // Large enough for the longest case: "!", 16 hex digits, ";" and the terminating zero
            // make 19 characters.
            char offset[24];
            std::snprintf(offset, sizeof offset, "!%llx;", static_cast<unsigned long long>(frame.offset));
            input += frame.module;
            input += offset;
            inSystemCode = false;
        } else if (!inSystemCode) {
            input += "sys;";
            inSystemCode = true;
        }
    }
    if (!anyFrame) quality = 0;
    return input;
}

void computeStackSignature(const std::vector<CrashReportFrame>& frames, CrashSignature& out) {
    uint8_t quality = 0;
    std::string input = stackSignatureInput(frames, quality);
    finish(input, quality, out);
}

void computeGpuSignature(const std::string& statusPath, CrashSignature& out) {
    std::ifstream stream(statusPath);
    if (statusPath.empty() || !stream) return;
    JsonObject members;
    if (!parseJsonStream(stream, members)) return;

    // The returned pointer refers into members and is valid as long as that map. A member of
    // another type counts as absent.
    auto text = [&](const char* name) -> const std::string* {
        auto found = members.find(name);
        if (found == members.end() || !found->second || found->second->getTag() != JsonValue::tagString) return nullptr;
        return &found->second->getString();
    };
    const std::string* detector = text("detector");
    if (!detector) return;
    static const std::string unknown = "unknown";
    ShaHash sha;
    // The order of the fields is part of the signature; changing it changes every GPU digest.
    for (const std::string* field : {detector, text("gpuStatus"), text("shaderId"), text("marker")}) {
        const std::string& value = field ? *field : unknown;
        // The zero separates the fields: "ab" followed by "c" hashes differently from "a" followed
        // by "bc".
        sha.update(value.c_str(), value.size() + 1);  // with its terminating zero
    }
    sha.final(out.data());
    out[0] = static_cast<uint8_t>((out[0] & 0x0F) | (4 << 4));
}

void readGpuCrashFileList(const std::string& listPath, std::vector<std::string>& attachments,
                          std::string& gpuStatusPath) {
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(listPath.c_str(), &data, &size)) return;
    std::string text(data, size);
    delete[] data;

    size_t start = 0;
    // For "a\nb" (size 3) start goes 0, 2, 4, and 4 ends the loop. An end without LF is set to the
    // text's size, so the last line is read as well.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);  // a CR before the LF stays
        if (!line.empty()) {
            std::string extension;
            PathUtil::getExtension(line, extension);
            // Must come before the push_back, which moves line away.
            if (extension == ".json") gpuStatusPath = line;
            attachments.push_back(std::move(line));
        }
        start = end + 1;
    }
}

void hashToHex(const CrashSignature& hash, char out[64]) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < hash.size(); ++i) {
        out[2 * i] = digits[hash[i] >> 4];
        out[2 * i + 1] = digits[hash[i] & 15];
    }
}

std::string hashToHex(const CrashSignature& hash) {
    // Not zero-terminated, hence the explicit length in the string's constructor.
    char text[64];
    hashToHex(hash, text);
    return std::string(text, sizeof text);
}
