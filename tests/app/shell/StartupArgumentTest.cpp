/*
 * Startup arguments are sorted into projects and other files by extension, with paths made
 * absolute and slashes unified, and the version strings and number are pinned.
 */
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/StartupArgument.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

TEST(StartupArgument, KindsByExtension) {
    TempDir folder;
    const std::string cwd = folder.path().substr(0, folder.path().size() - 1);
    CurrentDirectory inFolder(cwd);
    // Extensions match in any case. An unsupported or missing one gives an empty path, and a dot
    // in a folder name does not count as an extension.
    struct Case {
        std::string argument;
        std::string path;
        bool isProject;
    };
    const Case cases[] = {
        {"C:\\Mods\\Test.DVP", "C:/Mods/Test.DVP", true},
        {"/home/me/old.xdb", "/home/me/old.xdb", true},
        {"notes.txt", cwd + "/notes.txt", false},  // relative: against the working folder
        {"mods/../a.lua", cwd + "/a.lua", false},
        {"sub\\Test.dvp", cwd + "/sub/Test.dvp", true},
        {"/p/script.LUA", "/p/script.LUA", false},
        {"/p/readme.md", "", false},
        {"/p.dir/noextension", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        StartupArgument argument = classifyStartupArgument(c.argument);
        EXPECT_EQ(argument.path, c.path) << c.argument;
        EXPECT_EQ(argument.isProject, c.isProject) << c.argument;
    }
}

TEST(AppVersion, NamesTheProfileFolderAndTheLock) {
    EXPECT_STREQ(getApplicationVersion(), "10.0.0");
    EXPECT_STREQ(getBuildId(), "37260MA");
    EXPECT_EQ(getApplicationName(), "Corvane Dravik 10.0.0");
    // One byte per part: 10.0.0 becomes 10 << 16, which is 0x0A0000.
    EXPECT_EQ(getApplicationVersionNumber(), 0x0A0000u);
}
