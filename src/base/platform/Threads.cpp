/*
 * Gives the calling thread a system name and a nice value. Names are shortened first because Linux
 * refuses one longer than 15 bytes. A priority becomes an offset that is added to the process's
 * nice value, limited to the valid range and set for this thread alone.
 */
#include "base/platform/Threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/Log.h"

namespace Platform {

namespace {

struct ShortName {
    const char* name;
    const char* shortName;
};

// Every short name is unique and at most 15 bytes.
const ShortName shortNames[] = {
    {"LuaDebuggerNetworkRecv", "LuaDbgNetRecv"},
    {"LuaDebuggerNetworkSend", "LuaDbgNetSend"},
    {"Corvane Symbols Worker Thread", "CvSymbolsWorker"},
    {"Corvane Xml Analysis Worker Thread", "CvXmlAnalysis"},
    {"Corvane Search Symbols Thread", "CvSearchSymbols"},
    {"Corvane Search Engine Thread", "CvSearchEngine"},
    {"Corvane SVN Thread", "CvSvn"},
    {"Corvane files cache thread", "CvFilesCache"},
    {"Corvane UpdateNotification", "CvUpdateNotify"},
};

}  // namespace

std::string shortThreadName(std::string_view name) {
    for (const ShortName& s : shortNames)
        if (name == s.name) return s.shortName;
    // With 14 ASCII letters and a two-byte character, n starts at 15, where name[15] is a
    // continuation byte; one step back to 14 drops the whole character.
    size_t n = name.size() < 15 ? name.size() : 15;
    // Do not cut a UTF-8 sequence in two.
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return std::string(name.substr(0, n));
}

void setCurrentThreadName(std::string_view name) { pthread_setname_np(pthread_self(), shortThreadName(name).c_str()); }

// A lower nice value means more processor time, so the highest priority has the most negative
// offset.
int niceOffsetForPriority(int priority, bool& unchanged) {
    unchanged = false;
    switch (priority) {
        case 0: return -10;
        case 1: return -5;
        case 2: unchanged = true; return 0;
        case 3: return 5;
        case 4: return 10;
        default: return 0;
    }
}

bool applyCurrentThreadPriority(int priority, std::string_view threadName) {
    bool unchanged;
    int offset = niceOffsetForPriority(priority, unchanged);
    if (unchanged) return true;
    // Linux keeps a nice value per thread; the process's is the main thread's.
    errno = 0;
    // getpriority may rightly return -1, so only errno, cleared beforehand, tells a failure.
    // Starting from the process's value keeps calls on a worker thread from adding up: priority 3
    // set twice in a process at 0 gives 5 both times.
    int base = getpriority(PRIO_PROCESS, 0 /* the calling thread */);
    if (errno == 0) {
        errno = 0;
        int processNice = getpriority(PRIO_PROCESS, getpid());
        if (errno == 0) base = processNice;
    }
    int target = base + offset;
    // Nice values run from -20 to 19; a base of 15 with offset 10 ends at 19.
    if (target < -20) target = -20;
    if (target > 19) target = 19;
    if (setpriority(PRIO_PROCESS, id_t(gettid()), target) == 0) return true;
    static std::atomic<bool> warned{false};
    // exchange returns the old value, so only one thread logs even if several are refused
    // together.
    if (!warned.exchange(true)) {
        int error = errno;
        LOG_WARNING(
            "Warning: [Thread] The system refused priority %d for thread '%.*s' (%s); it runs at the "
            "priority it inherited.\n",
            priority, int(threadName.size()), threadName.data(), std::strerror(error));
    }
    return false;
}

}  // namespace Platform
