/*
 * Builds a crash report ZIP in memory by giving minizip callbacks that write to a memory file
 * owned by the archive object. Between open and close, fillCrashReportArchive adds the dump, the
 * output of an external tool, a text summary and the attachments. Their bytes go through
 * zipAddFile or zipAddBuffer, which open an entry, copy in chunks and close the entry again, so
 * one entry is open at a time. Only a dump that cannot be added stops the filling. The central
 * directory is written by close, so the bytes must not be used as a ZIP before it.
 */
#include "app/crashreporter/report/ReportArchive.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "app/crashreporter/report/SystemInfo.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/io/NativeFile.h"
#include "base/platform/SystemSettings.h"

const char truncationMarker[] = "\n\n\n\n\n\n(truncated for crash upload)\n\n\n\n\n\n";
static_assert(sizeof truncationMarker - 1 == 40);

namespace {

constexpr uint32_t chunkSize = 8192;

// minizip's 32-bit callback set over the record's memory file.
voidpf ZCALLBACK zipOpenMemory(voidpf opaque, const char*, int) {
    // minizip hands back the opaque pointer set in open(), which is the archive itself. This runs
    // inside zipOpen2, so the memory file exists before writer_ is set.
    return static_cast<CrashReportArchive*>(opaque)->createMemoryFile();
}

uLong ZCALLBACK zipReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
    if (!stream) return 0;
    int32_t n = static_cast<File*>(stream)->read(buffer, static_cast<uint32_t>(size));
    return n > 0 ? static_cast<uLong>(n) : 0;
}

uLong ZCALLBACK zipWriteFile(voidpf, voidpf stream, const void* data, uLong size) {
    if (!stream) return 0;
    int32_t n = static_cast<File*>(stream)->write(data, static_cast<uint32_t>(size));
    // A negative result must not reach the cast, where it would become a huge count. Zero differs
    // from the requested size, which minizip takes as a write error.
    return n > 0 ? static_cast<uLong>(n) : 0;
}

long ZCALLBACK zipTellFile(voidpf, voidpf stream) {
    return stream ? static_cast<long>(static_cast<File*>(stream)->tell()) : 0;
}

// minizip needs seeking even for a fresh archive: when an entry ends it goes back to its local
// header to fill in the CRC and sizes, then returns to the end.
long ZCALLBACK zipSeekFile(voidpf, voidpf stream, uLong offset, int origin) {
    if (!stream) return 0;
    File* file = static_cast<File*>(stream);
    uint32_t distance = static_cast<uint32_t>(offset);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: file->seek(distance); return 0;
        case ZLIB_FILEFUNC_SEEK_CUR: file->seek(static_cast<uint64_t>(file->tell()) + distance); return 0;
        case ZLIB_FILEFUNC_SEEK_END: file->seek(static_cast<uint64_t>(file->getSize()) + distance); return 0;
        default: return -1;
    }
}

int ZCALLBACK zipCloseFile(voidpf, voidpf) { return 0; }  // the memory file lives on in the record

int ZCALLBACK zipErrorFile(voidpf, voidpf stream) { return stream && static_cast<File*>(stream)->isOpen() ? 0 : -1; }

bool openEntry(CrashReportArchive& archive, const std::string& entryName) {
    if (!archive.isOpen()) return false;
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2016;
    // Months count from 0 and days from 1, so 0 and 1 mean the first of January.
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    // The negative window size selects raw deflate without a zlib header, as ZIP entries require.
    // After success the caller has to close the entry with zipCloseFileInZip.
    return zipOpenNewFileInZip3(archive.writer(), entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                9, 0, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY, nullptr, 0) == ZIP_OK;
}

}  // namespace

CrashReportArchive::~CrashReportArchive() {
    // Closing still writes through the callbacks into memoryFile_, which is alive here because
    // members are destroyed after this body.
    if (writer_) (void)close();
}

MemoryBufferedFile* CrashReportArchive::createMemoryFile() {
    // Replaces the file of an earlier open(), so pointers taken from data() before a reopen become
    // invalid.
    memoryFile_ = std::make_unique<MemoryBufferedFile>(1u);
    return memoryFile_.get();
}

bool CrashReportArchive::open() {
    if (writer_) return false;
    zlib_filefunc_def functions{};
    functions.zopen_file = zipOpenMemory;
    functions.zread_file = zipReadFile;
    functions.zwrite_file = zipWriteFile;
    functions.ztell_file = zipTellFile;
    functions.zseek_file = zipSeekFile;
    functions.zclose_file = zipCloseFile;
    functions.zerror_file = zipErrorFile;
    functions.opaque = this;
    writer_ = zipOpen2(nullptr, APPEND_STATUS_CREATE, nullptr, &functions);
    return writer_ != nullptr;
}

bool CrashReportArchive::close() {
    if (!writer_) return false;
    void* writer = writer_;
    // Cleared before zipClose, which frees the writer even when it fails, so the destructor cannot
    // close it a second time.
    writer_ = nullptr;
    return zipClose(writer, nullptr) == ZIP_OK;
}

bool zipAddFile(CrashReportArchive& archive, const std::string& path, const std::string& entryName) {
    if (!openEntry(archive, entryName)) return false;
    bool result = true;
    NativeFile file;
    if (file.open(path.c_str(), NativeFile::modeRead, false)) {
        uint32_t size = static_cast<uint32_t>(file.getSize());  // the low 32 bits
        uint32_t written = 0;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunkSize]);
        // The size is taken once: a file that grows meanwhile is cut at that size, and one that
        // shrinks ends in a read of 0 and a false result. 20000 bytes go in as 8192, 8192 and
        // 3616.
        while (written < size) {
            int32_t n = file.read(buffer.get(), std::min(chunkSize, size - written));
            if (n <= 0 || zipWriteInFileInZip(archive.writer(), buffer.get(), static_cast<unsigned>(n)) != ZIP_OK) {
                result = false;
                break;
            }
            written += static_cast<uint32_t>(n);
        }
    }
    // Reached after a failed copy too, so that the next entry can be opened. The failed entry
    // stays in the archive with what was written so far.
    zipCloseFileInZip(archive.writer());
    return result;
}

bool zipAddBuffer(CrashReportArchive& archive, MemoryBufferedFile& file, const std::string& entryName) {
    if (!openEntry(archive, entryName)) return false;
    bool result = true;
    if (file.isOpen()) {
        const uint8_t* data = file.getData();
        uint32_t size = static_cast<uint32_t>(file.getSize());
        for (uint32_t at = 0; at < size;) {
            uint32_t n = std::min(chunkSize, size - at);
            if (zipWriteInFileInZip(archive.writer(), data + at, n) != ZIP_OK) {
                result = false;
                break;
            }
            at += n;
        }
    }
    zipCloseFileInZip(archive.writer());
    return result;
}

void addAttachment(CrashReportArchive& archive, const std::string& path) {
    std::string normalized = path;
    PathUtil::normalizeSeparators(normalized);
    // Without a separator rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. A path ending in '/' gives an empty name and is skipped below.
    std::string name = normalized.substr(normalized.rfind('/') + 1);
    int64_t size = FileUtil::getFileSize(path);
    if (name.empty() || size <= 0) return;
    if (size < attachmentSizeLimit) {
        (void)zipAddFile(archive, path, name);
        return;
    }
    // Large logs: the head and the tail say most about a crash.
    NativeFile file;
    if (!file.open(path.c_str(), NativeFile::modeRead, false)) return;
    // Both ends and the marker fit: 2 * 2499900 + 40 = 4999840 bytes, below the limit of 5000000.
    // Raising attachmentEndBytes or lengthening the marker has to keep this sum within the buffer.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[attachmentSizeLimit]);
    int32_t head = file.read(buffer.get(), attachmentEndBytes);
    if (head <= 0) return;
    uint32_t used = static_cast<uint32_t>(head);
    std::memcpy(buffer.get() + used, truncationMarker, sizeof truncationMarker - 1);
    used += sizeof truncationMarker - 1;
    // The ends cannot overlap, since the size is at least 5000000. At exactly that size the tail
    // starts at 2500100 and 200 bytes are left out. If the seek or read fails, the head and the
    // marker are still added.
    if (file.seek(static_cast<uint64_t>(size) - attachmentEndBytes)) {
        int32_t tail = file.read(buffer.get() + used, attachmentEndBytes);
        if (tail > 0) used += static_cast<uint32_t>(tail);
    }
    MemoryBufferedFile bytes(buffer.get(), used);
    (void)zipAddBuffer(archive, bytes, name);
}

std::string buildSystemSummary(const SystemSummary& summary) {
    std::string text =
        "# More info is available in the dump. Run '.dumpdebug' in WinDBG and look at the SystemInfoStream, "
        "SystemMemoryInfoStream, and ProcessVmCountersStream.\n";
    text += std::string("auto=") + (summary.autoSubmit ? "true" : "false") + "\n";
    if (summary.inHouse) text += "username=" + summary.reportUser + "\n";
    std::string os;
    SystemInfo::osVersionString(os);
    text += "os=" + os + "\n";
    std::string cpu;
    SystemInfo::cpuName(cpu);
    text += "cpu=" + cpu + "\n";
    text += "ram_total=" + std::to_string(SystemInfo::totalPhysicalMemory()) + "\n";
    uint64_t freeBytes = 0;
    // A failed query leaves the line out instead of reporting 0 free bytes.
    if (SystemInfo::diskFreeBytes(summary.exeDir, freeBytes))
        text += "app_disk_free=" + std::to_string(freeBytes) + "\n";
    text += std::string("app_disk_ssd=") + (SystemInfo::isSolidStateDrive(summary.exeDir) ? "true" : "false") + "\n";
    text += std::string("gpu_crash=") + (summary.gpuCrash ? "true" : "false") + "\n";
    return text;
}

DiagnosticTool defaultDiagnosticTool(const std::string& exeDir) {
    DiagnosticTool tool;
    if (!Platform::getSystemSetting("crashReport.diagnosticTool", tool.program))
        tool.program = PathUtil::join(exeDir, "dxdiag");
    return tool;
}

void addDiagnosticOutput(CrashReportArchive& archive, const std::string& dataFolder, const DiagnosticTool& tool) {
    if (dataFolder.empty() || tool.program.empty()) return;
    char name[100];
    // The random number keeps the name apart from files of other runs in the same folder.
    std::snprintf(name, sizeof name, "dxdiag_%u.xml", static_cast<unsigned>(std::random_device()()));
    std::string temporary = PathUtil::join(dataFolder, name);

    ProcessLauncher launcher;
    if (!launcher.start(tool.program.c_str(), std::vector<std::string>{"/whql:off", "/x", temporary}, nullptr,
                        ProcessLauncher::EndWithLauncher | ProcessLauncher::NoWindow))
        return;
    bool exited = false;
    int32_t exitCode = 0;
    bool polled = launcher.poll(&exited, &exitCode, nullptr, tool.timeLimitMs);
    // Both flags count: poll must succeed and the tool must have ended. The exit code is not
    // examined; the size of the output file decides whether it is added.
    if (polled && exited) {
        int64_t size = FileUtil::getFileSize(temporary);
        if (size >= 1 && size < attachmentSizeLimit) (void)zipAddFile(archive, temporary, "dxdiag.xml");
    } else {
        launcher.terminate();
    }
    // The entry already holds a copy of the bytes, so the file can go whether or not it was added.
    FileUtil::deleteFile(temporary);
}

bool fillCrashReportArchive(CrashReportArchive& archive, const ReportContents& contents) {
    if (!zipAddFile(archive, contents.dumpPath, "dump.dmp")) return false;
    addDiagnosticOutput(archive, contents.dataFolder, contents.diagnosticTool);
    std::string summary = buildSystemSummary(contents.summary);
    MemoryBufferedFile summaryFile(summary.data(), static_cast<uint32_t>(summary.size()));
    (void)zipAddBuffer(archive, summaryFile, "sysinfo.txt");
    for (const std::string& attachment : contents.attachments) addAttachment(archive, attachment);
    return true;
}
