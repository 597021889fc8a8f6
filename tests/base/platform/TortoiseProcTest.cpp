/*
 * Checks the translation of TortoiseProc-style arguments into an svn argument vector. Parsing
 * yields a request with command, paths and line, and svnArgumentsFor() turns it into separate
 * arguments, so spaces and quotes need no escaping.
 */
#include "base/platform/TortoiseProc.h"

#include <gtest/gtest.h>

// The stand-in TortoiseProc reads its argument vector into one svn run per command.
TEST(TortoiseProcStandIn, ArgumentsBecomeOneSvnRunWithLiteralPaths) {
    auto request = Platform::parseTortoiseArguments(
        {"/command:commit", "/path:/w/a b.lua*/w/-r.lua*/w/a@b.lua", "/unknown", "/line:12"});
    // '*' separates the paths, and the unknown switch is skipped without spoiling the rest.
    EXPECT_EQ(request.command, "commit");
    EXPECT_EQ(request.paths, (std::vector<std::string>{"/w/a b.lua", "/w/-r.lua", "/w/a@b.lua"}));
    EXPECT_EQ(request.line, 12);
    // "--" keeps "/w/-r.lua" from being read as an option. The path containing '@' gets another
    // '@' at its end, because svn takes the text after the last '@' as a peg revision.
    EXPECT_EQ(Platform::svnArgumentsFor(request, "msg; \"x\""),
              (std::vector<std::string>{"commit", "--non-interactive", "-m", "msg; \"x\"", "--", "/w/a b.lua",
                                        "/w/-r.lua", "/w/a@b.lua@"}));
    struct Case {
        const char* command;
        bool changes;
        const char* first;
    } cases[] = {{"update", true, "update"}, {"revert", true, "revert"}, {"add", true, "add"},
                 {"log", false, "log"},      {"blame", false, "blame"},  {"diff", false, "diff"}};
    for (const Case& c : cases) {
        Platform::TortoiseRequest one{c.command, {"/w/x.lua"}, 0};
        auto arguments = Platform::svnArgumentsFor(one, "");
        ASSERT_FALSE(arguments.empty()) << c.command;
        EXPECT_EQ(arguments.front(), c.first);
        EXPECT_EQ(arguments.back(), "/w/x.lua");
        EXPECT_EQ(arguments[arguments.size() - 2], "--");
        EXPECT_EQ(Platform::tortoiseCommandChanges(c.command), c.changes) << c.command;
    }
    // An unsupported command yields no arguments, and an empty path value yields no path instead
    // of an empty one.
    EXPECT_TRUE(Platform::svnArgumentsFor({"format", {"/w"}, 0}, "").empty());
    EXPECT_TRUE(Platform::parseTortoiseArguments({"/path:"}).paths.empty());
}
