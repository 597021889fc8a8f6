// gamestub: a stand-in game that runs a folder of Lua scripts and plays the game's end of the
// debugger link. See README.md (developer section) for running it against dravik.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gamestub/GameLink.h"
#include "gamestub/GameOptions.h"
#include "gamestub/ScriptGame.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    GameOptions options;
    std::string error;
    bool prefixGiven = false;
    // Remembered separately because an explicit prefix must survive the default set from the
    // script folder below.
    for (const std::string& a : args) prefixGiven |= a == "-gamePrefix";
    if (!parseGameOptions(args, options, error)) {
        std::fprintf(stderr, "gamestub: %s\n%s", error.c_str(), gameOptionsUsage());
        return 64;
    }
    if (options.help) {
        std::fputs(gameOptionsUsage(), stdout);
        return 0;
    }
    std::error_code ec;
    // Accepts a path that does not exist, so the directory test is still needed.
    std::filesystem::path folder = std::filesystem::weakly_canonical(options.scriptFolder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "gamestub: no script folder %s\n", options.scriptFolder.c_str());
        return 66;
    }
    std::string root = folder.generic_string();
    // A canonical folder normally lacks the final slash, but "/" already has it.
    if (root.empty() || root.back() != '/') root += '/';
    if (!prefixGiven) options.game.gamePrefix = root;

    ScriptGame game(options.game, std::make_unique<DiskScriptSource>(root));
    if (!options.noDebugger) {
        HostPort address = options.debuggerAddress;
        bool haveAddress = options.hasDebuggerAddress;
        // Without a given address, discovery supplies the host and the options supply the port.
        // Finding nobody is no error: the scripts then run without a debugger.
        if (!haveAddress) {
            std::string host;
            std::printf("[gamestub] asking %s:%u for a debugger\n", options.discoveryAddress.host.c_str(),
                        unsigned(options.discoveryAddress.port));
            // The search may block until its timeout, and buffered output would hide the reason
            // for the wait.
            std::fflush(stdout);
            if (Discovery::findProgram(options.discoveryAddress, options.game.platform, options.discoveryTimeoutMs,
                                       host, error)) {
                address = HostPort{host, options.connectionPort};
                haveAddress = true;
            } else {
                std::fprintf(stderr, "[gamestub] %s; running without debugger\n", error.c_str());
            }
        }
        if (haveAddress) {
            // A host found by discovery gets the full connect timeout, and so does a given address
            // with autoConnect. A given address alone gets 0.
            uint32_t wait = options.autoConnect || !options.hasDebuggerAddress ? options.connectTimeoutMs : 0;
            auto channel = TcpGameChannel::connect(address, options.game.protocolVersion, wait, error);
            if (channel)
                game.attach(std::move(channel));
            else
                std::fprintf(stderr, "[gamestub] %s; running without debugger\n", error.c_str());
        }
    }
    // The channel has to be attached before this call, whose result becomes the exit code.
    return game.run();
}
