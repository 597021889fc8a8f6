// Writes a minidump with Breakpad's Linux client into the folder given as its argument, then
// crashes on purpose three calls below main, so the dump's crashed thread has frames of this
// program that only call frame information can walk. Prints the dump's path before it dies.

#include "client/linux/handler/exception_handler.h"

#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs inside the signal handler: only async-signal-safe calls.
bool dumpWritten(const google_breakpad::MinidumpDescriptor& descriptor, void*, bool succeeded) {
    if (succeeded) {
        const char* path = descriptor.path();
        (void)!write(STDOUT_FILENO, path, std::strlen(path));
        (void)!write(STDOUT_FILENO, "\n", 1);
    }
    return false;  // let the signal end the program
}

volatile int* volatile target = nullptr;

// The fault is the point: a sanitizer build leaves it to Breakpad's handler.
__attribute__((noinline, no_sanitize("null"))) int writeThroughNull(int depth) {
    *target = depth;
    return depth + 1;
}

__attribute__((noinline)) int middle(int depth) {
    int result = writeThroughNull(depth + 1);
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
    return result * 3;
}

__attribute__((noinline)) int outer(int depth) {
    int result = middle(depth + 1);
    asm volatile("" ::: "memory");
    return result * 5;
}

}  // namespace

// Read by AddressSanitizer and ThreadSanitizer when the program is built with one: the crash
// signal goes to Breakpad.
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0"; }
extern "C" const char* __tsan_default_options() { return "handle_segv=0:handle_sigbus=0"; }

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    google_breakpad::MinidumpDescriptor descriptor(argv[1]);
    google_breakpad::ExceptionHandler handler(descriptor, nullptr, dumpWritten, nullptr, true, -1);
    return outer(argc);
}
