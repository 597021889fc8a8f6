#pragma once
// The program's version identity. The application name names the profile folder and the
// single-instance lock, so different versions keep separate settings and run side by side.

#include <string>

const char* getApplicationVersion();  // "10.0.0"
const char* getBuildId();             // "37260MA"
std::string getApplicationName();     // "Corvane Dravik 10.0.0"

// The installed version packed as major, minor and patch bytes (0x0A0000).
unsigned getApplicationVersionNumber();
