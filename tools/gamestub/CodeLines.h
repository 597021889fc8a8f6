#pragma once
// Lines of a Lua chunk that hold code, so that a breakpoint on a blank or comment line can move
// to the next line where execution can stop.

#include <cstdint>
#include <set>
#include <string>

namespace CodeLines {
// Compiles the chunk (without running it) and reads the line of every instruction of every
// function in it from its bytecode. Lines are counted from 0. False when it does not compile or
// the bytecode is not the Lua 5.1 form this reader knows.
bool compute(const std::string& source, const std::string& chunkName, std::set<uint32_t>& lines);
// Parses a Lua 5.1 bytecode dump (as lua_dump writes it on this machine); lines counted from 1.
bool parseDump(const std::string& dump, std::set<uint32_t>& lines);
}  // namespace CodeLines
