#pragma once
// The crash report archive: one ZIP built in memory (minizip writing into a growable
// MemoryBufferedFile) holding "dump.dmp", the diagnostic tool's "dxdiag.xml", "sysinfo.txt" and
// the attachments. Every entry is deflated at level 9 with the fixed date 2016-01-01 00:00, so
// an archive built twice from the same files is byte-identical.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ProcessLauncher.h"
#include "base/io/MemoryBufferedFile.h"

class CrashReportArchive {
public:
    CrashReportArchive() = default;
    // Closes the writer if still open.
    ~CrashReportArchive();
    CrashReportArchive(const CrashReportArchive&) = delete;
    CrashReportArchive& operator=(const CrashReportArchive&) = delete;

    // Creates the archive; false when minizip refuses.
    [[nodiscard]] bool open();
    // Writes the central directory. The writer is gone afterwards, whatever the result.
    [[nodiscard]] bool close();
    bool isOpen() const { return writer_ != nullptr; }

    // The archive's bytes (complete after close).
    const uint8_t* data() const { return memoryFile_ ? memoryFile_->getData() : nullptr; }
    uint32_t size() const { return memoryFile_ ? static_cast<uint32_t>(memoryFile_->getSize()) : 0; }

    void* writer() const { return writer_; }
    // Called by minizip's open callback: the file that receives the bytes.
    MemoryBufferedFile* createMemoryFile();

private:
    void* writer_ = nullptr;  // minizip's zipFile
    std::unique_ptr<MemoryBufferedFile> memoryFile_;
};

// Adds a disk file as entryName. A file that cannot be opened or is empty gives an empty entry
// and true; false when minizip refuses the entry or the copy stops short.
[[nodiscard]] bool zipAddFile(CrashReportArchive& archive, const std::string& path, const std::string& entryName);
// Adds the bytes of an open memory file (an empty or closed one gives an empty entry).
[[nodiscard]] bool zipAddBuffer(CrashReportArchive& archive, MemoryBufferedFile& file, const std::string& entryName);

// Attachments of this size or more travel as their two ends around a marker.
constexpr uint32_t attachmentSizeLimit = 5000000;
constexpr uint32_t attachmentEndBytes = 2499900;
extern const char truncationMarker[];  // 40 bytes: six LF, "(truncated for crash upload)", six LF

// Adds one attachment: its file name (after the last separator) as entry; missing or empty files
// and empty names are skipped; files of attachmentSizeLimit bytes or more are cut to their ends.
void addAttachment(CrashReportArchive& archive, const std::string& path);

// What "sysinfo.txt" says.
struct SystemSummary {
    bool autoSubmit = false;
    bool inHouse = false;
    std::string reportUser;  // written only in-house
    std::string exeDir;      // the volume asked for free space and solid-state storage
    bool gpuCrash = false;
};
std::string buildSystemSummary(const SystemSummary& summary);

// The diagnostic tool: the program and how long it may run.
struct DiagnosticTool {
    std::string program;
    uint32_t timeLimitMs = ProcessLauncher::defaultPollLimitMs;
};
// The stand-in beside the reporter ("dxdiag" in exeDir), or the program the setting
// "crashReport.diagnosticTool" names.
DiagnosticTool defaultDiagnosticTool(const std::string& exeDir);
// Runs the tool with "/whql:off", "/x" and a temporary path in dataFolder and adds its output as
// "dxdiag.xml" when it ended in time with 1 to 4,999,999 bytes. A tool still running at the
// limit is ended with everything it started. The temporary file is deleted once the tool was
// started. Nothing happens without a data folder.
void addDiagnosticOutput(CrashReportArchive& archive, const std::string& dataFolder, const DiagnosticTool& tool);

// Everything a report archive is filled from, in entry order.
struct ReportContents {
    std::string dumpPath;
    std::string dataFolder;  // empty: no diagnostic output
    DiagnosticTool diagnosticTool;
    SystemSummary summary;
    std::vector<std::string> attachments;
};
// Fills an open archive: "dump.dmp" first (false when it cannot be added: the report fails),
// then "dxdiag.xml", "sysinfo.txt" and the attachments, whose failures only leave them out.
[[nodiscard]] bool fillCrashReportArchive(CrashReportArchive& archive, const ReportContents& contents);
