// Installs the crash handler like the main program and then, by its first argument:
//   crash               writes through a null pointer
//   write-header        writes into the launch block's header (read-only by then)
//   write-attachments   writes into the attachment list (read-only by then)
//   probe               prints "installed" or "none", removes the handler and ends normally
// Further arguments are registered as crash-report attachments. Before a write it prints the
// address it writes to.

#include "base/CrashHandler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

// Read by AddressSanitizer when the program is built with it: the crash signal goes to our handler.
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0"; }

// The faulting write is the point: a sanitizer build leaves it to the handler.
__attribute__((no_sanitize("null"))) int main(int argc, char** argv) {
    if (argc < 2) return 2;
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the test reads our minidump, not a core file

    startCrashHandler("10.0.0", "37260MA");
    registerCrashReportAttachments(std::vector<std::string>(argv + 2, argv + argc));
    const CrashReporterLaunchBlock* block = getCrashReporterLaunchBlock();

    std::string mode = argv[1];
    if (mode == "probe") {
        std::printf("%s", block ? "installed" : "none");
        stopCrashHandler();
        return 0;
    }
    // A file of ours the reporter must not inherit.
    std::FILE* own = std::fopen(argv[0], "rb");
    (void)own;

    volatile char16_t* target = nullptr;
    if (mode == "write-header" && block)
        target = const_cast<char16_t*>(block->version);
    else if (mode == "write-attachments" && block)
        target = block->attachments;
    else if (mode != "crash")
        return 2;
    std::printf("%p\n", const_cast<char16_t*>(target));
    std::fflush(stdout);
    *target = u'X';
    return 3;  // the write did not fault
}
