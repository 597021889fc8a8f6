// The stand-in game's command line as the program builds it, and the script-name guard.

#include <gtest/gtest.h>

#include "gamestub/GameOptions.h"
#include "gamestub/ScriptSource.h"

TEST(GameOptions, ProgramLaunchLine) {
    GameOptions options;
    std::string error;
    // The value -1 after -frames begins with a dash, yet it must be taken as the option's value
    // and not as another option.
    ASSERT_TRUE(parseGameOptions({"-scripts", "/tmp/s", "-frames", "-1", "-debuggerAddress", "localhost:5123",
                                  "-autoConnectDebugger", "-scriptOptimizationLevel", "1"},
                                 options, error))
        << error;
    EXPECT_EQ(options.scriptFolder, "/tmp/s");
    EXPECT_EQ(options.game.frames, -1);
    EXPECT_TRUE(options.hasDebuggerAddress);
    // The address is split at the colon into the host text and a numeric port.
    EXPECT_EQ(options.debuggerAddress.host, "localhost");
    EXPECT_EQ(options.debuggerAddress.port, 5123);
    EXPECT_TRUE(options.autoConnect);
    EXPECT_EQ(options.scriptOptimizationLevel, 1);
}

// Covers a missing port, ports outside 1 to 65535, a frame count below -1, an option without its
// value, a platform that does not fit in a byte and an unknown option.
TEST(GameOptions, BadValuesAreRefused) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"-debuggerAddress", "localhost"},
                                                                               {"-debuggerAddress", "localhost:0"},
                                                                               {"-debuggerAddress", "localhost:70000"},
                                                                               {"-frames", "-2"},
                                                                               {"-frames"},
                                                                               {"-protocolVersion", "3"},
                                                                               {"-platform", "256"},
                                                                               {"-unknown"}}) {
        // Fresh for each case, so a non-empty error can only come from the line just parsed.
        GameOptions options;
        std::string error;
        EXPECT_FALSE(parseGameOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// Two dots are refused only as a whole path element: "..a.lua" is an ordinary name, while "sub/.."
// is refused even though it leads back to the folder itself. Backslashes separate elements too,
// and a drive letter counts as an absolute path.
TEST(ScriptSource, NamesStayInsideTheScriptFolder) {
    struct Case {
        const char* name;
        bool confined;
    } cases[] = {{"main.lua", true},      {"sub/a.lua", true},  {"..a.lua", true},      {"", false},
                 {"../x.lua", false},     {"a/../../x", false}, {"/etc/passwd", false}, {"C:/x.lua", false},
                 {"a\\..\\x.lua", false}, {"sub/..", false}};
    for (const Case& c : cases) EXPECT_EQ(isConfinedScriptName(c.name), c.confined) << c.name;
}
