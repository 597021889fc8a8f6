#pragma once
// Crash hand-off from the main program to CorvaneCrashReporter.
//
// Everything the crash-time code needs is prepared at start-up in one block of whole pages (the
// launch block): the paths, the version texts, the attachment list and room for the reporter's
// command line. The prepared parts are made read-only once filled, so a crash that scribbles
// over memory cannot damage them, and the crash-time code allocates nothing. Breakpad writes
// the minidump into the "dumps" folder of "Corvane Crash Reporter" below the local
// application-data folder and then calls launchCrashReporter, which starts the reporter with
// the dump, the crashed program and the attachments on its command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace google_breakpad {
class ExceptionHandler;
class MinidumpDescriptor;
}  // namespace google_breakpad

// The header page range of the launch block, fields in this order.
struct CrashReporterLaunchBlock {
    static constexpr int32_t mainProgramId = 2;  // the reporter's number for the main program
    static constexpr uint32_t versionUnits = 26;
    static constexpr uint32_t pathUnits = 260;

    google_breakpad::ExceptionHandler* handler;  // owned by the block
    int32_t applicationId;
    char16_t version[versionUnits];
    char16_t revision[versionUnits];
    char16_t programPath[pathUnits];
    char16_t reporterPath[pathUnits];
    char16_t* attachments;        // start of the attachment pages
    char16_t* commandLine;        // start of the command-line pages
    uint32_t attachmentCapacity;  // in UTF-16 units
    uint32_t commandLineCapacity;
    // Room, reserved at start-up, in which the command line becomes the reporter's argument
    // vector at a crash (UTF-8 text and the pointers into it).
    char* argumentText;
    uint32_t argumentTextCapacity;
    char** argumentVector;
    uint32_t argumentVectorCapacity;
};

// Page counts of the three ranges for a page size: 1200, 5200 and 7800 bytes, each rounded
// down to whole pages plus one.
struct CrashReporterLaunchLayout {
    size_t pageSize;
    size_t headerPages;
    size_t attachmentPages;
    size_t commandLinePages;
    static CrashReporterLaunchLayout forPageSize(size_t pageSize);
    size_t totalBytes() const { return (headerPages + attachmentPages + commandLinePages) * pageSize; }
};

// Prepares the block and installs the exception handler. Reports nothing: when a step fails
// (no local application-data folder, an uncreatable crash folder, a reporter path of 260 bytes
// or more) no handler is installed and no block exists.
void startCrashHandler(const char* version, const char* revision);
// Appends the paths to the attachment list, each as a quote, the path, a quote and a blank; a
// path that does not fit is left out with every later one. The attachment pages are read-only
// afterwards and later calls do nothing.
void registerCrashReportAttachments(const std::vector<std::string>& paths);
// At exit: removes the handler and frees the block.
void stopCrashHandler();

// The installed block, null when none.
const CrashReporterLaunchBlock* getCrashReporterLaunchBlock();
// The crash folder ("Corvane Crash Reporter/" below the local application-data folder) and its
// "dumps" folder; empty when no handler is installed.
const std::string& getCrashDumpFolder();

// Breakpad's filter: false while a debugger (any tracer) is attached, so that no dump is
// written while debugging.
bool shouldWriteCrashDump(void* context);
// The TracerPid of a /proc/<pid>/status text; -1 when the field is missing.
long parseTracerPid(const char* statusText, size_t length);
// Breakpad's callback after the dump: starts the reporter; deletes the dump when it cannot be
// handed over (not written whole, a path the command line cannot carry, a reporter that cannot
// be started); always returns false so the crash goes on to the next handler.
bool launchCrashReporter(const google_breakpad::MinidumpDescriptor& descriptor, void* context, bool succeeded);

// Crash-time steps, exposed for tests. Formats the reporter's command line for the dump path
// into the command-line pages; false when it does not fit. Every text is quoted so that
// ProcessLauncher::splitArguments gives it back unchanged (quotes and backslashes included).
bool formatCrashReporterCommandLine(const char16_t* dumpPath);
// Starts the reporter from the formatted command line without handing on any open file;
// true when the program was executed.
[[nodiscard]] bool startCrashReporterProcess();
