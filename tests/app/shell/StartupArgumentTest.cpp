#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/StartupArgument.h"

#include <gtest/gtest.h>

TEST(StartupArgument, KindsByExtension) {
    struct Case {
        const char* argument;
        const char* path;
        bool isProject;
    };
    const Case cases[] = {
        {"C:\\Mods\\Test.DVP", "C:/Mods/Test.DVP", true},
        {"/home/me/old.xdb", "/home/me/old.xdb", true},
        {"notes.txt", "notes.txt", false},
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
    EXPECT_EQ(getApplicationVersionNumber(), 0x0A0000u);
}
