#pragma once
// Command line of the stand-in game. The program appends "-debuggerAddress localhost:<port>",
// "-autoConnectDebugger" and "-scriptOptimizationLevel 1" to the launch profile's parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "gamestub/GameLink.h"
#include "gamestub/ScriptGame.h"

struct GameOptions {
    GameConfig game;
    std::string scriptFolder = ".";
    bool hasDebuggerAddress = false;
    HostPort debuggerAddress;
    bool autoConnect = false;
    int scriptOptimizationLevel = 0;
    bool noDebugger = false;
    HostPort discoveryAddress{"127.0.0.1", 61408};
    uint16_t connectionPort = 61407;
    uint32_t discoveryTimeoutMs = 30000;
    uint32_t connectTimeoutMs = 10000;
    bool help = false;
};

// False with a message for an unknown option or a bad value.
bool parseGameOptions(const std::vector<std::string>& args, GameOptions& options, std::string& error);
const char* gameOptionsUsage();
