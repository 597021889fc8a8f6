#pragma once
// The system queries behind "sysinfo.txt", in their Linux forms.

#include <cstdint>
#include <string>

namespace SystemInfo {

// "Linux <major>.<minor>" from the kernel release, with " 64-bit" on x86-64, " 32-bit" on x86
// and nothing on other architectures.
void osVersionString(std::string& out);
// Turns a kernel release and machine name into that text.
std::string formatOsVersion(const char* release, const char* machine);
// The first "model name" of /proc/cpuinfo; out is left empty when there is none.
void cpuName(std::string& out);
// Total physical memory in bytes.
uint64_t totalPhysicalMemory();
// Bytes available to unprivileged users on the volume holding path.
[[nodiscard]] bool diskFreeBytes(const std::string& path, uint64_t& out);
// Whether the disk holding path is not rotational, as the kernel reports it; false when the
// volume is no block device (tmpfs, overlay) or sysfs does not say.
bool isSolidStateDrive(const std::string& path);

}  // namespace SystemInfo
