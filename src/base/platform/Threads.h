#pragma once
// What the system gives threads: names of at most 15 bytes and nice values in place of
// Windows thread priorities.

#include <string>
#include <string_view>

namespace Platform {

// The system name of a thread: the short form from our table for the program's long thread
// names (cutting alone would make "LuaDebuggerNetworkRecv" and "...Send" equal), else the name
// cut to 15 bytes at a character boundary.
std::string shortThreadName(std::string_view name);
void setCurrentThreadName(std::string_view name);

// Nice value offset for a Thread priority (0 highest .. 4 lowest, 2 unchanged, other normal).
// unchanged is set when the thread keeps what it inherited.
int niceOffsetForPriority(int priority, bool& unchanged);
// Applies the priority to the calling thread, relative to the process's nice value. A refusal
// (raising needs privileges) is logged once per process and is not fatal. False when refused.
bool applyCurrentThreadPriority(int priority, std::string_view threadName);

}  // namespace Platform
