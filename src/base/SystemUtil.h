#pragma once
// System information and timing. Putting text on the clipboard is SystemUtil::copyTextToClipboard
// in app/common/Clipboard.h (it needs the GUI toolkit).

#include <cstdint>
#include <string>

namespace SystemUtil {

// Name of the user the process runs as; out is left unchanged on failure.
bool getUserName(std::string& out);
// Whether the system itself is 64-bit x86 (x86_64); every other architecture gives false.
bool isNative64BitOS();

// The performance counter: a monotonic clock in ticks, getPerformanceFrequency() ticks a
// second. Differences of readings go to ticksToMilliseconds.
uint64_t getPerformanceCounter();
uint64_t getPerformanceFrequency();
double ticksToMilliseconds(uint64_t ticks);

// Returns no earlier than microseconds have passed on the steady clock.
void sleepMicroseconds(uint32_t microseconds);

// Flush-to-zero and denormals-are-zero for the calling thread (SSE control bits 0x8040), on
// x86-64; nothing elsewhere.
void enableFlushToZero();

}  // namespace SystemUtil
