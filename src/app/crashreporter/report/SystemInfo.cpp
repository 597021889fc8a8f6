/*
 * Answers each query straight from the kernel, through uname, sysinfo, statvfs and stat or by
 * reading /proc and /sys. The functions share no state and can be called in any order. A failed
 * query yields a fallback such as plain "Linux", 0 or false, or leaves the output argument
 * untouched.
 */
#include "app/crashreporter/report/SystemInfo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/StringUtil.h"

namespace SystemInfo {

std::string formatOsVersion(const char* release, const char* machine) {
    unsigned major = 0, minor = 0;
    // Reading stops at the first character that does not fit: "6.8.0-45-generic" gives 6 and 8. A
    // release without leading numbers leaves the zeros and reads "Linux 0.0".
    std::sscanf(release, "%u.%u", &major, &minor);
    std::string machineName = machine;
    const char* suffix = "";
    if (machineName == "x86_64")
        suffix = " 64-bit";
    else if (machineName == "i386" || machineName == "i486" || machineName == "i586" || machineName == "i686")
        suffix = " 32-bit";
    char text[64];
    std::snprintf(text, sizeof text, "Linux %u.%u%s", major, minor, suffix);
    return text;
}

void osVersionString(std::string& out) {
    utsname names{};
    if (uname(&names) != 0) {
        out = "Linux";
        return;
    }
    out = formatOsVersion(names.release, names.machine);
}

void cpuName(std::string& out) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        // The name follows the colon, as in "model name : X", and trim removes the blanks around
        // it. The first such line ends the search, as the entry is repeated for each processor.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        out = StringUtil::trim(line.substr(colon + 1));
        return;
    }
}

uint64_t totalPhysicalMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes. Widening before the multiplication keeps the
    // product from overflowing where unsigned long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

bool diskFreeBytes(const std::string& path, uint64_t& out) {
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) return false;
    // f_bavail is counted in fragments of f_frsize bytes, not in f_bsize blocks.
    out = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    return true;
}

bool isSolidStateDrive(const std::string& path) {
    struct stat info {};
    // Major number 0 marks file systems without a block device behind them, so sysfs has no entry
    // to look up.
    if (stat(path.c_str(), &info) != 0 || major(info.st_dev) == 0) return false;
    char device[64];
    std::snprintf(device, sizeof device, "/sys/dev/block/%u:%u", major(info.st_dev), minor(info.st_dev));
    char resolved[PATH_MAX];
    // The entry is a link into the device tree. For a partition it may resolve to ".../sda/sda1",
    // where "/.." leads to the disk "sda" that has the queue folder.
    if (!realpath(device, resolved)) return false;
    // A partition keeps its disk's queue one folder up.
    for (std::string folder : {std::string(resolved), std::string(resolved) + "/.."}) {
        std::ifstream rotational(folder + "/queue/rotational");
        int value = -1;
        // The kernel writes 0 for a non-rotational disk and 1 for a rotational one. When no number
        // can be read, the loop tries the next folder.
        if (rotational >> value) return value == 0;
    }
    return false;
}

}  // namespace SystemInfo
