/*
 * Turns the command line into a GameOptions in one pass from left to right. An option with a value
 * takes the next argument through a shared lambda that also moves the loop on. The first bad
 * argument ends the parse with a message, and fields set before it keep their new values. Options
 * that are not given keep what the caller passed in, except the game prefix, which is cleared.
 * When an option is repeated, the last one counts.
 */
#include "gamestub/GameOptions.h"

#include <charconv>

namespace {
// Accepts a text only when all of it is one decimal number that fits T. Spaces, a plus sign and an
// empty text fail, and so does a minus sign when T is unsigned. The range comes from the type: for
// the 16-bit connection port "65536" is refused here.
template <typename T>
bool number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    // For "12x" the conversion succeeds but stops at the x, so the pointer test is what refuses
    // it.
    return result.ec == std::errc() && result.ptr == end;
}
}  // namespace

// The defaults in this text are written out by hand, for example 61408 and 30 seconds, so a
// changed default in GameOptions has to be changed here too.
const char* gameOptionsUsage() {
    return "usage: gamestub [options]\n"
           "  -scripts <folder>            folder of the game's Lua scripts (default: the current folder)\n"
           "  -main <name>                 script run first, relative to the folder (default main.lua)\n"
           "  -gamePrefix <text>           put before a script's relative name to give its game name\n"
           "                               (default: the script folder's absolute path)\n"
           "  -profileFolder <folder>      what \"$profile$\" in paths from the program stands for (default: nothing)\n"
           "  -frames <n>                  calls of the global update(frame) after the main script; -1: until stopped\n"
           "  -frameMs <ms>                time between frames\n"
           "  -platform <index>            platform index reported to the program (default 0)\n"
           "  -scriptsFromDebugger         read the scripts through the program's file service\n"
           "  -debuggerAddress <host:port> connect to the program\n"
           "  -autoConnectDebugger         wait for the program and its hello before running\n"
           "  -scriptOptimizationLevel <n> accepted; Lua 5.1 has one level\n"
           "  -discoveryAddress <host:port> where to ask for a program without -debuggerAddress\n"
           "                               (default 127.0.0.1:61408)\n"
           "  -connectionPort <port>       the program's TCP port after discovery (default 61407)\n"
           "  -discoveryTimeout <seconds>  give up discovery after this (default 30)\n"
           "  -protocolVersion <2|4>       version in the greeting (default 4)\n"
           "  -noDebugger                  run without looking for a program\n";
}

bool parseGameOptions(const std::vector<std::string>& args, GameOptions& options, std::string& error) {
    bool prefixGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The next argument is taken whatever it looks like, which lets "-frames -1" work; it also
        // means "-main -frames" names a script "-frames".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // Moving the captured index here keeps the loop from reading the value as an option.
            // The arg reference stays bound to the option itself.
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "-help" || arg == "--help") {
            // Only a flag: parsing goes on, so an unknown option after it still makes the call
            // fail.
            options.help = true;
        } else if (arg == "-scripts") {
            if (!value(options.scriptFolder)) return false;
        } else if (arg == "-main") {
            if (!value(options.game.mainScript)) return false;
        } else if (arg == "-gamePrefix") {
            if (!value(options.game.gamePrefix)) return false;
            prefixGiven = true;
        } else if (arg == "-profileFolder") {
            if (!value(options.game.profileFolder)) return false;
        } else if (arg == "-frames") {
            // The tests run in order, so the number is read only when a value was there. The
            // message here replaces the one from the lambda. A number below -1, such as -5, is
            // already stored when it is refused.
            if (!value(v) || !number(v, options.game.frames) || options.game.frames < -1) {
                error = "-frames needs a number of frames or -1";
                return false;
            }
        } else if (arg == "-frameMs") {
            if (!value(v) || !number(v, options.game.frameMs) || options.game.frameMs > 60000) {
                error = "-frameMs needs milliseconds up to 60000";
                return false;
            }
        } else if (arg == "-platform") {
            if (!value(v) || !number(v, options.game.platform)) {
                error = "-platform needs an index from 0 to 255";
                return false;
            }
        } else if (arg == "-scriptsFromDebugger") {
            options.game.scriptsFromDebugger = true;
        } else if (arg == "-debuggerAddress") {
            if (!value(v) || !parseHostPort(v, options.debuggerAddress)) {
                error = "-debuggerAddress needs host:port";
                return false;
            }
            // Set only after the address has parsed, so the flag means that debuggerAddress holds
            // a usable host and port.
            options.hasDebuggerAddress = true;
        } else if (arg == "-autoConnectDebugger") {
            options.autoConnect = true;
        } else if (arg == "-scriptOptimizationLevel") {
            if (!value(v) || !number(v, options.scriptOptimizationLevel)) {
                error = "-scriptOptimizationLevel needs a number";
                return false;
            }
        } else if (arg == "-discoveryAddress") {
            if (!value(v) || !parseHostPort(v, options.discoveryAddress)) {
                error = "-discoveryAddress needs host:port";
                return false;
            }
        } else if (arg == "-connectionPort") {
            // 0 fits the type and passes number, so it needs its own test.
            if (!value(v) || !number(v, options.connectionPort) || options.connectionPort == 0) {
                error = "-connectionPort needs a port";
                return false;
            }
        } else if (arg == "-discoveryTimeout") {
            uint32_t seconds = 0;
            // The limit of one day also keeps the product below within 32 bits: 86400 * 1000 is
            // 86,400,000.
            if (!value(v) || !number(v, seconds) || seconds > 86400) {
                error = "-discoveryTimeout needs seconds";
                return false;
            }
            options.discoveryTimeoutMs = seconds * 1000;
        } else if (arg == "-protocolVersion") {
            // The version is stored first and then compared, so 3 parses as a number but is
            // refused.
            if (!value(v) || !number(v, options.game.protocolVersion) ||
                (options.game.protocolVersion != 2 && options.game.protocolVersion != 4)) {
                error = "-protocolVersion is 2 or 4";
                return false;
            }
        } else if (arg == "-noDebugger") {
            options.noDebugger = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (!prefixGiven) options.game.gamePrefix.clear();  // filled from the folder by the caller
    // No option changes connectTimeoutMs, so waiting for a reply gets the same limit as
    // connecting, 10 seconds unless the caller set another.
    options.game.replyTimeoutMs = options.connectTimeoutMs;
    return true;
}
