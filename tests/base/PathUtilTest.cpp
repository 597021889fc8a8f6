/*
 * Checks the path helpers, from pure text rules to lookups that depend on the environment and the
 * disk. The first tests are tables of input and expected output and touch no files, so paths with
 * drive letters and server names work on any host. The later ones build a temporary folder, point
 * environment variables or the working directory into it, and compare the folders found. One test
 * runs a copy of this binary as a child process, which prints its answer before the test framework
 * starts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/PathUtil.h"
#include "support/TempDir.h"

TEST(PathUtil, SeparatorRules) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Backslashes become slashes, except that a leading pair of either kind, which marks a server,
    // ends up as two backslashes. A drive followed directly by a name gets a slash, so C:dir/a
    // becomes C:/dir/a, while a bare C: stays as it is.
    const Case cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"//server/share", "\\\\server/share"},
        {"\\\\server\\x", "\\\\server/x"},
        {"C:dir/a", "C:/dir/a"},
        {"C:", "C:"},
        {"C:\\", "C:/"},
        {"/usr/lib", "/usr/lib"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathUtil::getNormalizedSeparators(c.in), c.out) << c.in;
        std::string s = c.in;
        // The in-place variant has to agree with the copying one on the same inputs.
        PathUtil::normalizeSeparators(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(PathUtil, Cleaning) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A folder followed by /../ is removed together with it, but not the first name of a relative
    // path, a drive, a server or a name starting with a dot. So a/b/../../c loses b and stops at
    // a/../c. A final .. without a slash after it stays too, as in a/b/.. here.
    const Case cases[] = {
        {"C:/a/b/../c", "C:/a/c"},
        {"C:\\a\\b\\..\\c", "C:/a/c"},
        {"/a/../b", "/b"},
        {"a/b/../../c", "a/../c"},
        {"a/../b", "a/../b"},
        {"C:/../b", "C:/../b"},
        {"x/.git/../y", "x/.git/../y"},
        {"a/b/..", "a/b/.."},
        {"//server/a/../b", "\\\\server/b"},
        {"\\\\server/../b", "\\\\server/../b"},
        {"/home/u/p/scripts/../../data/x.lua", "/home/u/data/x.lua"},
        {"/../x", "/../x"},
    };
    for (const Case& c : cases) {
        std::string out;
        PathUtil::getCleanPath(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
        std::string s = c.in;
        PathUtil::cleanPath(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(PathUtil, CollapseParentDirs) {
    struct Case {
        const char* in;
        const char* out;
        bool ok;
    };
    // Unlike cleanPath, this also removes the first name of a relative path: a/../c becomes c. The
    // result tells whether the text is free of ".." afterwards, so a/../../c is shortened to ../c
    // and still returns false. The check looks at the characters, not at whole names, which is why
    // ab../c fails as well.
    const Case cases[] = {
        {"a/b/../c", "a/c", true},   {"a/../c", "c", true},          {"a/../../c", "../c", false},
        {"ab../c", "ab../c", false}, {"/a/../c", "/c", true},        {"plain/x", "plain/x", true},
        {"../x", "../x", false},     {"a/b/c/../../d", "a/d", true},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(PathUtil::collapseParentDirs(s), c.ok) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(PathUtil, NormalizePath) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The strictest form: empty and "." parts and a trailing slash go away. A surplus .. is
    // dropped below a root, drive or server, since nothing lies above it, but kept in a relative
    // path: in ../a/../../b the second .. cancels a and the third stays, giving ../../b. A path
    // that cancels out completely becomes ".", whereas an empty one stays empty.
    const Case cases[] = {
        {"", ""},
        {"a//b/./c/", "a/b/c"},
        {"/usr/../lib", "/lib"},
        {"/../x", "/x"},
        {"../a/../../b", "../../b"},
        {"C:/../x", "C:/x"},
        {"C:\\a\\..\\..\\b", "C:/b"},
        {"\\\\srv\\share\\..\\..\\x", "\\\\srv/x"},
        {"a/..", "."},
        {"/", "/"},
        {"./", "."},
    };
    for (const Case& c : cases) {
        // The old content shows that out is replaced, even when the result is empty.
        std::string out = "junk";
        PathUtil::normalizePath(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(PathUtil, PartsOfAPath) {
    struct Case {
        const char* path;
        const char* parent;    // without trailing slash; "=" means out unchanged
        const char* fileName;  // without extension
        const char* fileNameExt;
        const char* directory;
        const char* extension;
        const char* noExtension;
    };
    // The name splits at its last dot, so b.tar.gz gives b.tar and .gz, and .hidden is all
    // extension with an empty name. A dot in a folder name gives no extension. A path ending in a
    // slash has an empty file name. The root keeps its slash as a parent, because without it
    // nothing would be left.
    const Case cases[] = {
        {"a/b.tar.gz", "a", "b.tar", "b.tar.gz", "a/", ".gz", "a/b.tar"},
        {"a/.hidden", "a", "", ".hidden", "a/", ".hidden", "a/"},
        {"a/name", "a", "name", "name", "a/", "", "a/name"},
        {"dir.old/file", "dir.old", "file", "file", "dir.old/", "", "dir"},
        {"name", "=", "name", "name", "", "", "name"},
        {"/name", "/", "name", "name", "/", "", "/name"},
        {"C:/x/y/", "C:/x/y", "", "", "C:/x/y/", "", "C:/x/y/"},
    };
    for (const Case& c : cases) {
        // Reset for each case, because getParentPath leaves out untouched when the path has no
        // folder. The other calls reuse the same string and must overwrite it, even with an empty
        // result.
        std::string out = "=";
        PathUtil::getParentPath(c.path, out, false);
        EXPECT_EQ(out, c.parent) << c.path;
        PathUtil::getFileName(c.path, out, false);
        EXPECT_EQ(out, c.fileName) << c.path;
        PathUtil::getFileName(c.path, out, true);
        EXPECT_EQ(out, c.fileNameExt) << c.path;
        PathUtil::getDirectory(c.path, out);
        EXPECT_EQ(out, c.directory) << c.path;
        PathUtil::getExtension(c.path, out);
        EXPECT_EQ(out, c.extension) << c.path;
        PathUtil::removeExtension(c.path, out);
        EXPECT_EQ(out, c.noExtension) << c.path;
    }
    std::string out;
    PathUtil::getParentPath("C:/a/b", out, true);
    EXPECT_EQ(out, "C:/a/");
}

TEST(PathUtil, MakeAbsolute) {
    struct Case {
        const char* base;
        const char* rel;
        const char* out;
    };
    // Leading ../ parts each take one folder off the base. When an absolute base has too few,
    // nothing is taken off and the two are simply joined: /home/ with ../f gives /f, but with
    // ../../f it gives /home/../../f. A relative base is used up as far as it goes, so a/ with
    // ../../x gives ../x. An absolute second path replaces the base.
    const Case cases[] = {
        {"C:/a/b/", "../c.lua", "C:/a/c.lua"},
        {"C:/a/", "x/y", "C:/a/x/y"},
        {"C:/a/", "../../c", "C:/a/../../c"},
        {"C:/a/", "../../x", "C:/a/../../x"},
        {"C:/a/", ".", "C:/a/"},
        {"C:/a/", "D:/z", "D:/z"},
        {"C:/a/", "\\\\srv/z", "\\\\srv/z"},
        {"", "x", "x"},
        {"C:/a/", "./x", "C:/a/./x"},
        {"/home/u/p/", "../q/f", "/home/u/q/f"},
        {"/home/", "../f", "/f"},
        {"/home/", "../../f", "/home/../../f"},
        {"/", "../f", "/../f"},
        {"/home/", "/etc/x", "/etc/x"},
        {"a/b/", "../x", "a/x"},
        {"a/", "../../x", "../x"},
    };
    for (const Case& c : cases) {
        std::string out;
        PathUtil::makeAbsolute(c.base, c.rel, out);
        EXPECT_EQ(out, c.out) << c.base << " + " << c.rel;
    }
}

TEST(PathUtil, MakeRelative) {
    struct Case {
        const char* base;
        const char* compare;
        const char* path;
        bool ok;
        const char* out;
    };
    // The common part is found in base and compare, which are already lower-case, and the result
    // is cut from path at the same offset to keep its letter case. Both therefore need equal
    // lengths. For c:/proj/scripts/ and c:/proj/data/x.lua the common part is c:/proj/; the one
    // base folder left gives one ../, followed by Data/X.lua. Shared letters alone do not count:
    // ab/ and ac/x have no common folder, so the call fails.
    const Case cases[] = {
        {"c:/proj/scripts/", "c:/proj/scripts/a/x.lua", "C:/Proj/Scripts/a/X.lua", true, "a/X.lua"},
        {"c:/proj/scripts/", "c:/proj/data/x.lua", "C:/Proj/Data/X.lua", true, "../Data/X.lua"},
        {"c:/a/", "d:/a/x", "D:/a/x", false, ""},
        {"", "x/y", "x/y", true, "x/y"},
        {"/home/u/p/", "/home/u/q/f", "/home/u/q/f", true, "../q/f"},
        {"/home/a/", "/usr/x", "/usr/x", true, "../../usr/x"},
        {"ab/", "ac/x", "ac/x", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(PathUtil::makeRelative(c.base, c.compare, c.path, out), c.ok) << c.compare;
        // On failure the content of out is not part of the contract checked here.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.compare;
        }
    }
}

TEST(PathUtil, Join) {
    struct Case {
        const char* a;
        const char* b;
        const char* out;
    };
    // Exactly one separator ends up between two non-empty parts. One already at the end of the
    // first part is kept as written, even a backslash; otherwise a slash is used. An empty part
    // adds nothing, so "" with /b keeps its leading slash.
    const Case cases[] = {
        {"a", "b", "a/b"},    {"a/", "/b", "a/b"}, {"C:\\dir\\", "file", "C:\\dir\\file"},
        {"", "/b", "/b"},     {"a", "", "a"},      {"a", "\\b", "a/b"},
        {"/", "etc", "/etc"},
    };
    for (const Case& c : cases) EXPECT_EQ(PathUtil::join(c.a, c.b), c.out) << c.a << " + " << c.b;
}

TEST(PathUtil, IsAbsolute) {
    EXPECT_TRUE(PathUtil::isAbsolute("/x"));
    EXPECT_TRUE(PathUtil::isAbsolute("C:/x"));
    EXPECT_TRUE(PathUtil::isAbsolute("\\\\srv/x"));
    EXPECT_FALSE(PathUtil::isAbsolute("x/y"));
    EXPECT_FALSE(PathUtil::isAbsolute(""));
}

TEST(PathUtil, AbsolutePathAgainstWorkingDirectory) {
    TempDir dir;
    CurrentDirectory cd(dir.path());
    // The working directory is reported with symbolic links resolved, so the expected text needs
    // the resolved path too.
    std::string real = dir.realPath();
    std::string out;
    // The result is the folder of the file, with a trailing slash. The file need not exist:
    // nothing creates scripts/main.lua here.
    ASSERT_TRUE(PathUtil::getAbsolutePath("scripts/main.lua", out));
    EXPECT_EQ(out, real + "scripts/");
    ASSERT_TRUE(PathUtil::getAbsolutePath("main.lua", out));
    EXPECT_EQ(out, real);
    ASSERT_TRUE(PathUtil::getAbsolutePath("/etc/hosts", out));
    EXPECT_EQ(out, "/etc/");
    ASSERT_TRUE(PathUtil::getAbsolutePath("C:\\x\\y.lua", out));
    EXPECT_EQ(out, "C:/x/");
}

TEST(PathUtil, ExecutableDirIsTheTestBinaryFolder) {
    std::string out;
    ASSERT_TRUE(PathUtil::getExecutableDir(out));
    // Ties the test to the build layout: the binary has to run from the tests folder of the build
    // directory.
    EXPECT_EQ(out, std::string(DRAVIK_BINARY_DIR) + "/tests/");
}

namespace {
// A copy of this binary started by ExecutableDirDropsAFinalArchitectureFolder only prints the
// folder it finds for itself.
[[maybe_unused]] const bool executableDirChild = [] {
    if (!std::getenv("DRAVIK_PRINT_EXECUTABLE_DIR")) return false;
    std::string out;
    if (PathUtil::getExecutableDir(out)) std::printf("EXEDIR=%s\n", out.c_str());
    // _Exit does not promise to flush stdio buffers, and output to a pipe is buffered, so without
    // this the parent could read nothing.
    std::fflush(stdout);
    std::_Exit(0);
}();
}  // namespace

TEST(PathUtil, ExecutableDirDropsAFinalArchitectureFolder) {
    TempDir dir;
    struct Case {
        const char* folder;
        const char* reported;
    };
    // The architecture names match whatever their letter case, but just the known ones: amd64
    // stays part of the reported folder.
    const Case cases[] = {{"Tools/X64/", "Tools/"}, {"Tools/x86/", "Tools/"}, {"Tools/amd64/", "Tools/amd64/"}};
    for (const Case& c : cases) {
        dir.mkdir(c.folder);
        std::string copy = dir / (std::string(c.folder) + "child");
        // A real copy is needed, not a link, because the child has to find itself inside the new
        // folder.
        std::filesystem::copy_file("/proc/self/exe", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        std::string command = "DRAVIK_PRINT_EXECUTABLE_DIR=1 '" + copy + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string output;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        pclose(pipe);
        // Searches for the line instead of comparing the whole output, so other text from the
        // child does no harm.
        EXPECT_NE(output.find("EXEDIR=" + dir.path() + c.reported + "\n"), std::string::npos) << output;
    }
}

TEST(PathUtil, UserDataFoldersFollowXdg) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir.path() + "data").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() + "config").c_str());
    ScopedEnv home("HOME", (dir.path() + "home").c_str());

    std::string out;
    // The first flag chooses the data folder over the documents folder; the second asks for the
    // folder to be created.
    ASSERT_TRUE(PathUtil::getUserDataDir(out, true, true));
    EXPECT_EQ(out, dir.path() + "data/");
    EXPECT_TRUE(dir.isFolder("data"));

    // Documents without user-dirs.dirs: ~/Documents; "My Games" only created on request.
    ASSERT_TRUE(PathUtil::getUserDataDir(out, false, false));
    EXPECT_EQ(out, dir.path() + "home/Documents/My Games/");
    EXPECT_FALSE(dir.isFolder("home/Documents/My Games"));
    ASSERT_TRUE(PathUtil::getUserDataDir(out, false, true));
    EXPECT_TRUE(dir.isFolder("home/Documents/My Games"));

    // A configured documents folder, and "My Games" found with the letter case on disk.
    dir.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The folder exists in lower case before the call, so the lookup must return this spelling and
    // not add a second folder beside it.
    dir.mkdir("home/Dokumente/my games");
    ASSERT_TRUE(PathUtil::getUserDataDir(out, false, true));
    EXPECT_EQ(out, dir.path() + "home/Dokumente/my games/");

    // A relative XDG_DATA_HOME is ignored.
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");
    ASSERT_TRUE(PathUtil::getUserDataDir(out, true, true));
    EXPECT_EQ(out, dir.path() + "home/.local/share/");
}

TEST(PathUtil, GameInstallDirComesFromOurSettings) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() + "config").c_str());
    ScopedEnv home("HOME", (dir.path() + "home").c_str());
    std::string out = "unchanged";
    EXPECT_FALSE(PathUtil::findGameInstallDir(out));
    // A failed search must leave the caller's string alone.
    EXPECT_EQ(out, "unchanged");

    // The Steam library entry of the configured application number.
    dir.write("config/dravik/system.ini", "# test\ngame.steamAppId = 4711\n");
    // The search is a chain: the application number from system.ini, the library path from this
    // file, the folder name from the manifest with that number in the library, and finally
    // steamapps/common/ plus that name.
    dir.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + dir.path() + "lib2\"\n\t}\n}\n");
    dir.write("lib2/steamapps/appmanifest_4711.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Velmora\"\n}\n");
    EXPECT_FALSE(PathUtil::findGameInstallDir(out));  // the folder itself is missing
    dir.mkdir("lib2/steamapps/common/Velmora");
    ASSERT_TRUE(PathUtil::findGameInstallDir(out));
    EXPECT_EQ(out, dir.path() + "lib2/steamapps/common/Velmora/");

    // The installer's location wins.
    dir.write("config/dravik/system.ini", "game.installLocation = C:\\Games\\Velmora\ngame.steamAppId = 4711\n");
    ASSERT_TRUE(PathUtil::findGameInstallDir(out));
    // The configured location comes back with slashes and a trailing slash added. No such folder
    // is created here, so it is accepted without being found on disk.
    EXPECT_EQ(out, "C:/Games/Velmora/");
}
