// Crash hand-off on Linux: Breakpad's in-process exception handler writes the minidump; the
// reporter is started with a raw fork and execve because the crash-time code runs inside a
// signal handler, where nothing may allocate or take a lock.

#include "base/CrashHandler.h"

#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/ProcessLauncher.h"
#include "base/StringUtil.h"
#include "base/platform/Folders.h"

#include "client/linux/handler/exception_handler.h"
#include "client/linux/handler/minidump_descriptor.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The header range is at least one page, and pages here are at least 4 KiB.
static_assert(sizeof(CrashReporterLaunchBlock) <= 4096);

CrashReporterLaunchBlock* block = nullptr;
size_t blockBytes = 0;
void* scratch = nullptr;
size_t scratchBytes = 0;
CrashReporterLaunchLayout layout{};
bool attachmentsSealed = false;
std::string crashFolder;
std::string dumpFolder;

constexpr const char* crashFolderName = "Corvane Crash Reporter";
constexpr const char* reporterFileName = "CorvaneCrashReporter";

uint32_t length16(const char16_t* text) {
    uint32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Appends to a UTF-16 text of fixed capacity, counting what did not fit (like snprintf).
struct Utf16Writer {
    char16_t* out;
    uint32_t capacity;
    uint32_t length = 0;

    void put(char16_t unit) {
        if (length + 1 < capacity) out[length] = unit;
        ++length;
    }
    void put(const char16_t* text) {
        while (*text) put(*text++);
    }
    void putAscii(const char* text) {
        while (*text) put(static_cast<char16_t>(*text++));
    }
    // The text in double quotes, escaped for ProcessLauncher::splitArguments: a quote inside
    // becomes \", and the backslashes before a quote (also the closing one) are doubled.
    void putQuoted(const char16_t* text) {
        put(u'"');
        uint32_t backslashes = 0;
        for (; *text; ++text) {
            if (*text == u'\\') {
                ++backslashes;
            } else if (*text == u'"') {
                for (uint32_t i = 0; i < backslashes + 1; ++i) put(u'\\');
                backslashes = 0;
            } else {
                backslashes = 0;
            }
            put(*text);
        }
        for (uint32_t i = 0; i < backslashes; ++i) put(u'\\');
        put(u'"');
    }
    void putNumber(int32_t value) {
        char digits[12];
        int count = 0;
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) put(u'-');
        while (count) put(static_cast<char16_t>(digits[--count]));
    }
    void finish() {
        if (capacity) out[length < capacity ? length : capacity - 1] = 0;
    }
};

void releaseMemory() {
    if (block) munmap(block, blockBytes);
    if (scratch) munmap(scratch, scratchBytes);
    block = nullptr;
    scratch = nullptr;
    blockBytes = scratchBytes = 0;
}

long readTracerPid() {
    char status[2048];
    int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    size_t total = 0;
    while (total < sizeof(status)) {
        ssize_t got = read(file, status + total, sizeof(status) - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    close(file);
    return parseTracerPid(status, total);
}

pid_t forkRaw() {
    // glibc's fork runs its at-fork handlers and takes allocator locks; a crash may have left
    // them held.
#ifdef SYS_fork
    return static_cast<pid_t>(syscall(SYS_fork));
#else
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#endif
}

void closeFrom(int first, int last) {
    if (first > last) return;
    if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (long fd = first; fd <= last && fd < limit; ++fd) close(static_cast<int>(fd));
}

}  // namespace

CrashReporterLaunchLayout CrashReporterLaunchLayout::forPageSize(size_t pageSize) {
    return {pageSize, 1200 / pageSize + 1, 5200 / pageSize + 1, 7800 / pageSize + 1};
}

void startCrashHandler(const char* version, const char* revision) {
    if (block) return;
    std::string folder;
    if (!PathUtil::getUserDataDir(folder, true, true)) return;
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += crashFolderName;
    folder += '/';
    if (!FileUtil::createDirectory(folder)) return;

    // The program folder as the file system names it: the path helpers' separator rule would
    // turn a backslash in a folder name into a '/'.
    std::string programPath;
    if (!Platform::getExecutablePath(programPath)) return;
    std::string programFolder = programPath.substr(0, programPath.rfind('/') + 1);
    if (programFolder.size() > 5) {
        // A program in an "x64" or "x86" folder finds the reporter one folder up, as
        // PathUtil::getExecutableDir has it.
        std::string_view last = std::string_view(programFolder).substr(programFolder.size() - 5);
        if (last[0] == '/' && (last[1] == 'x' || last[1] == 'X') &&
            (last.substr(2, 3) == "64/" || last.substr(2, 3) == "86/"))
            programFolder.resize(programFolder.size() - 4);
    }
    std::string reporterPath = programFolder + reporterFileName;
    if (programFolder.empty() || reporterPath.size() >= CrashReporterLaunchBlock::pathUnits) return;

    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    layout = CrashReporterLaunchLayout::forPageSize(static_cast<size_t>(pageSize));
    blockBytes = layout.totalBytes();
    void* memory = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        blockBytes = 0;
        return;
    }
    block = static_cast<CrashReporterLaunchBlock*>(memory);
    char* base = static_cast<char*>(memory);
    block->applicationId = CrashReporterLaunchBlock::mainProgramId;
    StringUtil::utf8ToUtf16(version ? version : "", block->version, CrashReporterLaunchBlock::versionUnits);
    StringUtil::utf8ToUtf16(revision ? revision : "", block->revision, CrashReporterLaunchBlock::versionUnits);
    StringUtil::utf8ToUtf16(reporterPath.c_str(), block->reporterPath, CrashReporterLaunchBlock::pathUnits);
    StringUtil::utf8ToUtf16(programPath.c_str(), block->programPath, CrashReporterLaunchBlock::pathUnits);
    block->attachments = reinterpret_cast<char16_t*>(base + layout.headerPages * layout.pageSize);
    block->commandLine =
        reinterpret_cast<char16_t*>(base + (layout.headerPages + layout.attachmentPages) * layout.pageSize);
    block->attachmentCapacity = static_cast<uint32_t>(layout.attachmentPages * layout.pageSize / 2);
    block->commandLineCapacity = static_cast<uint32_t>(layout.commandLinePages * layout.pageSize / 2);

    // Room for the argument vector: each UTF-16 unit takes at most 3 bytes of UTF-8, and an
    // argument needs at least two characters of the text (itself and a separator).
    block->argumentTextCapacity = block->commandLineCapacity * 3 + 1;
    block->argumentVectorCapacity = block->commandLineCapacity / 2 + 2;
    scratchBytes = block->argumentTextCapacity + sizeof(char*) * block->argumentVectorCapacity;
    scratch = mmap(nullptr, scratchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (scratch == MAP_FAILED) {
        scratch = nullptr;
        releaseMemory();
        return;
    }
    block->argumentVector = static_cast<char**>(scratch);
    block->argumentText = static_cast<char*>(scratch) + sizeof(char*) * block->argumentVectorCapacity;

    crashFolder = folder;
    dumpFolder = PathUtil::join(folder, "dumps");
    static_cast<void>(FileUtil::createDirectory(dumpFolder));  // Breakpad reports a dump it cannot write

    block->handler = new google_breakpad::ExceptionHandler(
        google_breakpad::MinidumpDescriptor(dumpFolder), shouldWriteCrashDump, launchCrashReporter, nullptr, true, -1);
    mprotect(block, layout.headerPages * layout.pageSize, PROT_READ);
    attachmentsSealed = false;
}

void registerCrashReportAttachments(const std::vector<std::string>& paths) {
    if (!block || attachmentsSealed) return;
    uint32_t position = 0;
    char16_t* list = block->attachments;
    for (const std::string& path : paths) {
        char16_t converted[CrashReporterLaunchBlock::pathUnits];
        StringUtil::utf8ToUtf16(path.c_str(), converted, CrashReporterLaunchBlock::pathUnits);
        // Quoted and escaped like every text of the command line.
        char16_t quoted[2 * CrashReporterLaunchBlock::pathUnits + 4];
        Utf16Writer writer{quoted, sizeof(quoted) / sizeof(quoted[0])};
        writer.putQuoted(converted);
        writer.finish();
        uint32_t n = writer.length;                               // quotes included
        if (position + n + 2 > block->attachmentCapacity) break;  // this and every later path are left out
        std::memcpy(list + position, quoted, n * sizeof(char16_t));
        list[position + n] = u' ';
        list[position + n + 1] = 0;
        position += n + 1;
    }
    mprotect(block->attachments, layout.attachmentPages * layout.pageSize, PROT_READ);
    attachmentsSealed = true;
}

void stopCrashHandler() {
    if (!block) return;
    delete block->handler;
    releaseMemory();
    attachmentsSealed = false;
    crashFolder.clear();
    dumpFolder.clear();
}

const CrashReporterLaunchBlock* getCrashReporterLaunchBlock() { return block; }

const std::string& getCrashDumpFolder() { return dumpFolder; }

long parseTracerPid(const char* statusText, size_t length) {
    static const char key[] = "TracerPid:";
    const size_t keyLength = sizeof(key) - 1;
    for (size_t i = 0; i + keyLength <= length; ++i) {
        if ((i != 0 && statusText[i - 1] != '\n') || std::memcmp(statusText + i, key, keyLength) != 0) continue;
        size_t at = i + keyLength;
        while (at < length && (statusText[at] == ' ' || statusText[at] == '\t')) ++at;
        if (at >= length || statusText[at] < '0' || statusText[at] > '9') return -1;
        long value = 0;
        while (at < length && statusText[at] >= '0' && statusText[at] <= '9' && value < 100000000)
            value = value * 10 + (statusText[at++] - '0');
        return value;
    }
    return -1;
}

bool shouldWriteCrashDump(void*) { return readTracerPid() <= 0; }

bool formatCrashReporterCommandLine(const char16_t* dumpPath) {
    if (!block) return false;
    // Always empty; it keeps the reporter's command line in its established shape, with two
    // blanks before "--".
    char16_t noOptions[CrashReporterLaunchBlock::pathUnits] = {};
    Utf16Writer line{block->commandLine, block->commandLineCapacity};
    line.putQuoted(block->reporterPath);
    line.putAscii(" -app ");
    line.putNumber(block->applicationId);
    line.putAscii(" -version ");
    line.putQuoted(block->version);
    line.putAscii(" -revision ");
    line.putQuoted(block->revision);
    line.putAscii(" -exe ");
    line.putQuoted(block->programPath);
    line.putAscii(" -dump ");
    line.putQuoted(dumpPath);
    line.putAscii(" ");
    line.put(noOptions);
    line.putAscii(" -- ");
    line.put(block->attachments);
    line.finish();
    return line.length > 0 && line.length < block->commandLineCapacity;
}

bool startCrashReporterProcess() {
    if (!block) return false;
    // The command line as UTF-8, split by the launcher's rule into the reporter's arguments.
    char* text = block->argumentText;
    uint32_t used = 0;
    const char16_t* line = block->commandLine;
    for (uint32_t i = 0; line[i] && used + 5 <= block->argumentTextCapacity; ++i) {
        uint32_t codePoint = line[i];
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            ++i;
        }
        used += StringUtil::encodeUtf8(codePoint, text + used);
    }
    text[used] = '\0';
    char** argv = block->argumentVector;
    size_t count = ProcessLauncher::splitArgumentsInPlace(text, argv, block->argumentVectorCapacity);
    if (count == 0 || count >= block->argumentVectorCapacity) return false;

    // The child reports a failed execve through this pipe; it closes unread when execve works.
    int status[2] = {-1, -1};
    bool watched = pipe2(status, O_CLOEXEC) == 0;
    pid_t child = forkRaw();
    if (child < 0) {
        if (watched) {
            close(status[0]);
            close(status[1]);
        }
        return false;
    }
    if (child == 0) {
        // Only the standard streams go to the reporter, and none of the crash's signal state.
        if (watched) {
            closeFrom(3, status[1] - 1);
            closeFrom(status[1] + 1, 0x7fffffff);
        } else {
            closeFrom(3, 0x7fffffff);
        }
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &standard, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, environ);
        int error = errno;
        if (watched) {
            ssize_t written = write(status[1], &error, sizeof(error));
            (void)written;
        }
        _exit(127);
    }
    if (!watched) return true;
    close(status[1]);
    int error = 0;
    ssize_t got;
    do {
        got = read(status[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    if (got > 0) {
        waitpid(child, nullptr, 0);
        return false;
    }
    return true;
}

bool launchCrashReporter(const google_breakpad::MinidumpDescriptor& descriptor, void*, bool succeeded) {
    if (!block) return false;
    if (!succeeded) {
        // What Breakpad left of a dump it could not finish (it fails on a program folder that
        // is not UTF-8) is of no use to anyone.
        if (descriptor.path() && descriptor.path()[0]) unlink(descriptor.path());
        return false;
    }
    // Twice the path room, so that a path that is too long is seen as such and not cut.
    char16_t dumpPath[2 * CrashReporterLaunchBlock::pathUnits];
    StringUtil::utf8ToUtf16(descriptor.path(), dumpPath, 2 * CrashReporterLaunchBlock::pathUnits);
    uint32_t length = length16(dumpPath);
    // The reporter finds the dump only by the text it is given: a path that is not UTF-8 (it
    // comes back with U+FFFD in it) cannot be handed over.
    bool handedOver = length >= 1 && length < CrashReporterLaunchBlock::pathUnits;
    if (handedOver) {
        char back[4 * CrashReporterLaunchBlock::pathUnits];
        uint32_t used = 0;
        for (uint32_t i = 0; i < length && used + 5 <= sizeof(back); ++i) {
            uint32_t codePoint = dumpPath[i];
            if (codePoint >= 0xD800 && codePoint < 0xDC00 && dumpPath[i + 1] >= 0xDC00 && dumpPath[i + 1] < 0xE000) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (dumpPath[i + 1] - 0xDC00);
                ++i;
            }
            used += StringUtil::encodeUtf8(codePoint, back + used);
        }
        back[used] = '\0';
        handedOver = std::strcmp(back, descriptor.path()) == 0;
    }
    handedOver = handedOver && formatCrashReporterCommandLine(dumpPath) && startCrashReporterProcess();
    // A dump that no reporter will read is not left behind.
    if (!handedOver) unlink(descriptor.path());
    return false;
}
