/*
 * Checks how ProjectModel loads, converts, resolves and saves project files, using real files in a
 * temporary folder tree. A global environment adds a loader to the registry before the first test
 * runs, and the fixture then gives each test its own tree, special folders pinned inside it, and a
 * fresh model. Most tests build a project text, write it into the tree, load it and compare the
 * model's public fields; the saving tests read the file back as bytes or load it into a second
 * model. Folders a test expects with a trailing '/' have to exist before the load, because the
 * model looks at the disk to decide on that slash.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TempTree.h"
#include "app/dravik/project/ProjectModel.h"
#include "base/io/FileLoaderRegistry.h"
#include "support/LogCapture.h"
#include "support/RefusedWrites.h"

namespace {

// Project files are read through the loader registry, as the program does once it has started.
class NativeFiles : public testing::Environment {
public:
    // The loader is handed over as a raw pointer and this class keeps no copy, so it must not be
    // deleted here.
    void SetUp() override { FileLoaderRegistry::instance().addLoader(new NativeFileLoader(0)); }
};
// GoogleTest takes ownership of the environment. The constant exists so that its initialiser
// registers the environment before main starts the tests.
testing::Environment* const nativeFiles = testing::AddGlobalTestEnvironment(new NativeFiles);

// TempTree::read opens the path it is given without prepending its root, so an empty tree serves
// here for its binary read. A fixture that cannot be opened gives an empty string, not an error.
std::string readFixture(const std::string& name) {
    TempTree none;
    return none.read(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, because an empty string is found at
// every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A project file with the given root attributes and body lines.
std::string projectText(const std::string& rootAttributes, const std::string& body = "") {
    // The attributes follow the element name directly, so a non-empty string has to start with a
    // space. Neither argument is escaped; callers pass finished XML.
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n<corvaneDravikProject" +
           rootAttributes + ">\n" + body + "</corvaneDravikProject>";
}

// Gives each test a project folder, work/mods/p/, and a model whose special folders lie inside the
// temporary tree.
class ProjectFile : public testing::Test {
protected:
    // Starts each test from a known value; RootAttributes sets its own before each load.
    ProjectFile() { model.builtInTableWriteProtection = true; }

    // Relative paths in the project text resolve against work/mods/p/. Writing the same name again
    // replaces the file, which the table-driven tests use to load one path repeatedly.
    std::string writeProject(const std::string& name, const std::string& text) {
        return tree.write("work/mods/p/" + name, text);
    }

    // The order of these members matters: the pinned folders are created in the tree, so the tree
    // comes first, and on destruction they are unpinned while the tree still exists.
    TempTree tree;
    PinnedFolders pinned{tree};
    ProjectModel model;
};

// Takes an old-layout file through load, save and a second load and save. The folders are made
// first so that the loaded paths end with '/', as the expectations and the expected file require.
TEST_F(ProjectFile, LegacyFileConvertsAndSavesInTheCurrentLayout) {
    tree.makeDir("work/mods/legacy/scripts/");
    tree.makeDir("work/game/src/");
    tree.makeDir("work/game/x64/");
    tree.makeDir("home/Documents/My Games/Velmora2025/");
    const std::string path = tree.write("work/mods/legacy/legacy.xdb", readFixture("legacy.xdb"));

    // Taken before the load, so the difference of exactly one afterwards shows that no half-filled
    // state was published on the way.
    const uint64_t revision = model.snapshot()->revision;
    ASSERT_TRUE(model.load(path));
    // Published once, whole.
    EXPECT_EQ(model.snapshot()->revision, revision + 1);
    EXPECT_EQ(model.snapshot()->sources.size(), 1u);
    EXPECT_EQ(model.snapshot()->excludePaths, "scripts/tmp;scripts/old");
    EXPECT_EQ(model.projectName, "Legacy Mod");
    ASSERT_EQ(model.sources.size(), 1u);
    EXPECT_EQ(model.sources[0].path, tree.path("work/mods/legacy/scripts/"));
    EXPECT_EQ(model.gameSourceDirectory, tree.path("work/game/src/"));
    EXPECT_EQ(model.gameUserProfileAppDirectory, tree.path("home/Documents/My Games/Velmora2025/"));
    EXPECT_EQ(model.launchWorkingDirectory, tree.path("work/game/x64/"));
    ASSERT_EQ(model.launchProfiles.size(), 2u);
    EXPECT_EQ(model.launchProfiles[1].parameters, "-window \"big\" -level a&b");

    ASSERT_TRUE(model.save());
    // The temporary root differs from run to run, so the expected file carries a marker in its
    // place. The root brings its own trailing '/'.
    const std::string expected = replaceAll(readFixture("legacy_expected.dvp"), "@ROOT@", tree.root);
    EXPECT_EQ(tree.read(path), expected);

    // The converted file reads back to the same bytes.
    ProjectModel again;
    ASSERT_TRUE(again.load(path));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(tree.read(path), expected);
}

// Each row gives the root attributes and the values they must produce. Ports accept 0x and 0b
// prefixes (0x1000 is 4096, 0b101 is 5) and lose a fraction (5000.5 gives 5000), while text such
// as 12x and numbers outside 1 to 65535 give the default. Of the values tried for the write
// protection, FALSE and false turn it off, and "no" or an empty value leaves it on. The editor
// type is matched by case.
TEST_F(ProjectFile, RootAttributes) {
    struct Case {
        std::string attributes;
        uint32_t connectionPort;
        uint32_t listeningPort;
        bool writeProtection;
        bool editor;
    };
    const Case cases[] = {
        {" version=\"1\"", 61407, 61408, true, false},
        {" version=\"1\" connectionPort=\"abc\" listeningPort=\"12x\"", 61407, 61408, true, false},
        {" version=\"1\" connectionPort=\"0x1000\" listeningPort=\"65535\"", 4096, 65535, true, false},
        {" version=\"1\" connectionPort=\"\" listeningPort=\"0b101\"", 61407, 5, true, false},
        {" version=\"1\" connectionPort=\"1\" listeningPort=\"70000\"", 1, 61408, true, false},
        {" version=\"1\" connectionPort=\"0\" listeningPort=\"65536\"", 61407, 61408, true, false},
        {" version=\"1\" connectionPort=\"5000.5\"", 5000, 61408, true, false},
        {" version=\"1\" builtInTableWriteProtection=\"FALSE\"", 61407, 61408, false, false},
        {" version=\"1\" builtInTableWriteProtection=\"false\"", 61407, 61408, false, false},
        {" version=\"1\" builtInTableWriteProtection=\"no\"", 61407, 61408, true, false},
        {" version=\"1\" builtInTableWriteProtection=\"\"", 61407, 61408, true, false},
        {" type=\"Editor\" version=\"1\"", 61407, 61408, true, false},
        {" type=\"editor\" version=\"1\"", 61407, 61408, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Starts from the opposite of the expected value, so the check passes if the load really
        // set the flag, even where the attribute is missing.
        model.builtInTableWriteProtection = !c.writeProtection;
        // One model serves all rows, so a row without a port also proves that the port of the row
        // before does not linger: 4096 is followed by a row that expects 61407.
        ASSERT_TRUE(model.load(writeProject("a.dvp", projectText(c.attributes))));
        EXPECT_EQ(model.connectionPort, c.connectionPort);
        EXPECT_EQ(model.listeningPort, c.listeningPort);
        EXPECT_EQ(model.builtInTableWriteProtection, c.writeProtection);
        EXPECT_EQ(model.editorProject, c.editor);
    }
}

TEST_F(ProjectFile, APortOutsideTheRangeFallsBackToTheDefaultWithALogLine) {
    // Has to exist before the load, or the lines it is meant to catch are gone.
    LogCapture log;
    const std::string path =
        writeProject("p.dvp", projectText(" version=\"1\" connectionPort=\"70000\" listeningPort=\"0\""));
    ASSERT_TRUE(model.load(path));
    EXPECT_EQ(model.connectionPort, 61407u);
    EXPECT_EQ(model.listeningPort, 61408u);
    // The message quotes the rejected number and ends with the file's path, so a user can find the
    // attribute to correct.
    EXPECT_NE(log.lines.find("connectionPort 70000 is not a port (1 to 65535); the default 61407 is used: " + path),
              std::string::npos)
        << log.lines;
    EXPECT_NE(log.lines.find("listeningPort 0 is not a port (1 to 65535); the default 61408 is used"),
              std::string::npos)
        << log.lines;
}

TEST_F(ProjectFile, EditorTypeIsWrittenBack) {
    const std::string path = writeProject("e.dvp", projectText(" type=\"editor\" version=\"1\""));
    ASSERT_TRUE(model.load(path));
    ASSERT_TRUE(model.save());
    // The source text has no connectionPort, so finding it here shows that save wrote the root
    // element anew, with the type ahead of the version.
    EXPECT_NE(tree.read(path).find("<corvaneDravikProject type=\"editor\" version=\"1\" connectionPort="),
              std::string::npos);
}

// The old projectBaseDirectory element becomes a source when the version is 0, missing or
// unreadable. From version 1 on it is ignored, so the same body yields no source.
TEST_F(ProjectFile, VersionDecidesTheConversion) {
    const std::string body = "<projectBaseDirectory>base</projectBaseDirectory>\n";
    tree.makeDir("work/mods/p/base/");
    struct Case {
        std::string version;
        size_t sources;
    };
    const Case cases[] = {
        {" version=\"1\"", 0}, {" version=\"1.0\"", 0}, {" version=\"0\"", 1}, {"", 1}, {" version=\"x\"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(model.load(writeProject("v.dvp", projectText(c.version, body))));
        // Stops the test on a wrong count, so that sources[0] is not read from an empty list.
        ASSERT_EQ(model.sources.size(), c.sources);
        if (c.sources == 1) {
            EXPECT_EQ(model.sources[0].path, tree.path("work/mods/p/base/"));
        }
    }
}

TEST_F(ProjectFile, MissingValuesTakeTheirDefaults) {
    // Made before the load so that the working directory, taken from the folder of bin/game.exe,
    // comes back with its trailing '/'.
    tree.makeDir("work/mods/p/bin/");
    const std::string path = writeProject(
        "d.dvp",
        projectText(
            " version=\"1\"",
            "<projectSources><source path=\"a\"/><other/><source/></projectSources>\n"
            "<launchExecutable>bin/game.exe</launchExecutable>\n"
            "<launchProfiles><launchProfile name=\"x\"/><launchProfile parameters=\"-y\"/></launchProfiles>\n"));
    ASSERT_TRUE(model.load(path));
    // A loaded file without a name gets this text, while a reset project is called "Untitled
    // Project".
    EXPECT_EQ(model.projectName, "Unknown Name");
    // Every child counts as a source; the missing third reads as the project folder.
    ASSERT_EQ(model.sources.size(), 3u);
    // No folder "a" exists, so the path has no trailing '/'.
    EXPECT_EQ(model.sources[0].path, tree.path("work/mods/p/a"));
    EXPECT_EQ(model.sources[2].path, tree.path("work/mods/p/"));
    // The first profile lacks its parameters and the second its name. Both are dropped, and the
    // empty list is then filled with one default profile.
    ASSERT_EQ(model.launchProfiles.size(), 1u);
    EXPECT_EQ(model.launchProfiles[0].name, "default");
    EXPECT_EQ(model.launchProfiles[0].parameters, "");
    EXPECT_EQ(model.launchWorkingDirectory, tree.path("work/mods/p/bin/"));
    // The profile folder inside "My Games" is made and used.
    EXPECT_EQ(model.gameUserProfileAppDirectory, tree.path("home/Documents/My Games/Velmora2025/"));
    EXPECT_TRUE(std::filesystem::is_directory(model.gameUserProfileAppDirectory));

    // Reset puts the contents back to their defaults but keeps the file path, so a later save
    // still has its target.
    model.reset();
    EXPECT_EQ(model.projectName, "Untitled Project");
    EXPECT_EQ(model.projectFilePath, path);
}

TEST_F(ProjectFile, ValuesWithReservedCharactersReadBackUnchanged) {
    // Save does not create missing folders, so the project's folder has to be there first.
    tree.makeDir("work/mods/p/");
    model.projectFilePath = tree.path("work/mods/p/esc.dvp");
    // The escapes are UTF-8 bytes. The 't' between them is not a hex digit, so it ends the escape
    // before it.
    model.projectName = "A <b> & \"c\" 'd' \xC3\xA9t\xC3\xA9";
    model.sources = {{tree.path("work/mods/p/x&<y>\"z\"/"), "", ""}};
    model.excludePaths = "a&b;<c>;\"d\"";
    model.launchExecutable = tree.path("work/g&<>/game.exe");
    model.launchWorkingDirectory = tree.path("work/g&<>/");
    model.gameSourceDirectory = tree.path("work/src\"&/");
    model.scriptBinding = tree.path("work/b<>.xml");
    model.gameUserProfileAppDirectory = tree.path("work/profile&/");
    // XML turns a raw line break inside an attribute into a space, so the first value survives
    // only if save writes its breaks as character references.
    model.launchProfiles = {{"n\"<&>", "-a \"quoted\" <x> y&z\nline2\rx"}, {"entity", "-v &amp; -w"}};
    ASSERT_TRUE(model.save());

    ProjectModel loaded;
    ASSERT_TRUE(loaded.load(model.projectFilePath));
    EXPECT_EQ(loaded.projectName, model.projectName);
    ASSERT_EQ(loaded.sources.size(), 1u);
    // This folder was saved with a trailing '/' but does not exist on disk, so it loads without
    // one. The other folders below lose theirs for the same reason.
    EXPECT_EQ(loaded.sources[0].path, tree.path("work/mods/p/x&<y>\"z\""));
    EXPECT_EQ(loaded.excludePaths, model.excludePaths);
    EXPECT_EQ(loaded.launchExecutable, model.launchExecutable);
    EXPECT_EQ(loaded.launchWorkingDirectory, tree.path("work/g&<>"));
    EXPECT_EQ(loaded.gameSourceDirectory, tree.path("work/src\"&"));
    EXPECT_EQ(loaded.scriptBinding, model.scriptBinding);
    EXPECT_EQ(loaded.gameUserProfileAppDirectory, tree.path("work/profile&"));
    ASSERT_EQ(loaded.launchProfiles.size(), 2u);
    EXPECT_EQ(loaded.launchProfiles[0].name, model.launchProfiles[0].name);
    EXPECT_EQ(loaded.launchProfiles[0].parameters, model.launchProfiles[0].parameters);
    // Parameters are decoded once more than XML decodes them: a typed entity becomes its character.
    EXPECT_EQ(loaded.launchProfiles[1].parameters, "-v & -w");
}

// Tries a missing file, a truncated one, an empty one and one with a foreign root element. None of
// them may touch the open project, so a load has to succeed in full before it changes the model.
TEST_F(ProjectFile, AFailedLoadKeepsTheOpenProject) {
    tree.makeDir("work/mods/p/src/");
    ASSERT_TRUE(
        model.load(writeProject("ok.dvp", projectText(" version=\"1\"",
                                                      "<projectName>Kept</projectName>\n"
                                                      "<projectSources><source path=\"src\"/></projectSources>\n"))));
    const std::string keptPath = model.projectFilePath;
    const auto keptSnapshot = model.snapshot();

    EXPECT_FALSE(model.load(tree.path("work/mods/p/missing.dvp")));
    EXPECT_FALSE(model.load(writeProject("broken.dvp", "<corvaneDravikProject version=\"1\"><projectName>")));
    EXPECT_FALSE(model.load(writeProject("empty.dvp", "")));
    EXPECT_FALSE(model.load(writeProject("other.xml", "<settings><projectName>No</projectName></settings>")));

    EXPECT_EQ(model.projectName, "Kept");
    EXPECT_EQ(model.projectFilePath, keptPath);
    ASSERT_EQ(model.sources.size(), 1u);
    EXPECT_EQ(model.sources[0].path, tree.path("work/mods/p/src/"));
    // Compares the snapshot pointers, so publishing a new snapshot with equal contents would fail
    // too.
    EXPECT_EQ(model.snapshot(), keptSnapshot);
}

TEST_F(ProjectFile, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string path = tree.write("work/p/p.dvp", "old content");
    model.projectFilePath = path;
    model.projectName = "New";
    {
        // The limit ends with this block; the file above was written before it and the last save
        // below needs it gone.
        ScopedFileSizeLimit fullDisk(4);  // the write fails as on a full disk, for any user
        EXPECT_FALSE(model.save());
    }
    EXPECT_EQ(tree.read(path), "old content");

    model.projectFilePath = tree.path("work/no/such/folder/p.dvp");
    EXPECT_FALSE(model.save());
    // A failed save must not leave part of the missing folder chain behind.
    EXPECT_FALSE(std::filesystem::exists(tree.path("work/no/")));
    model.projectFilePath.clear();
    EXPECT_FALSE(model.save());

    // The same model saves normally once the path is good again, so the failures left nothing
    // behind that blocks it.
    model.projectFilePath = path;
    EXPECT_TRUE(model.save());
    EXPECT_NE(tree.read(path).find("<projectName>New</projectName>"), std::string::npos);
}

TEST_F(ProjectFile, SaveReplacesTheFileWhole) {
    tree.makeDir("work/mods/p/");
    // Longer than the saved project, so writing over it without truncation would leave a tail of
    // 'x' that the byte comparison finds.
    const std::string path = tree.write("work/mods/p/p.dvp", std::string(10000, 'x'));
    model.reset();
    model.projectFilePath = path;
    model.launchProfiles = {{"default", ""}};
    ASSERT_TRUE(model.save());
    EXPECT_EQ(tree.read(path), model.serialize());
    EXPECT_EQ(std::filesystem::directory_iterator(tree.path("work/mods/p/"))->path().filename(), "p.dvp");
}

// Paths resolve against the folder of projectFilePath. An existing folder ends with exactly one
// '/', while a file or a missing path ends with none, whatever the input had. Backslashes count as
// separators and ".." steps are folded away.
TEST_F(ProjectFile, ResolvePath) {
    tree.makeDir("work/mods/p/dir/");
    tree.write("work/mods/p/file.lua", "");
    model.projectFilePath = tree.path("work/mods/p/p.dvp");
    EXPECT_EQ(model.resolvePath(""), tree.path("work/mods/p/"));
    EXPECT_EQ(model.resolvePath("dir"), tree.path("work/mods/p/dir/"));
    EXPECT_EQ(model.resolvePath("dir//"), tree.path("work/mods/p/dir/"));
    EXPECT_EQ(model.resolvePath("dir\\"), tree.path("work/mods/p/dir/"));
    EXPECT_EQ(model.resolvePath("file.lua/"), tree.path("work/mods/p/file.lua"));
    EXPECT_EQ(model.resolvePath("missing/"), tree.path("work/mods/p/missing"));
    EXPECT_EQ(model.resolvePath("../p/dir"), tree.path("work/mods/p/dir/"));
    // The placeholder stands for the pinned folder, which already ends with '/', so the slash
    // written after it must not be doubled.
    EXPECT_EQ(model.resolvePath("%gameuserprofile%/"), tree.path("home/Documents/My Games/"));
    // "." steps name no folder of their own.
    EXPECT_EQ(model.resolvePath("./"), tree.path("work/mods/p/"));
    EXPECT_EQ(model.resolvePath("."), tree.path("work/mods/p/"));
    EXPECT_EQ(model.resolvePath("./dir/./"), tree.path("work/mods/p/dir/"));
    EXPECT_EQ(model.resolvePath(".\\dir"), tree.path("work/mods/p/dir/"));
    // Traced from work/mods/p/: ".." leads to work/mods/, "p" leads back, and both "." steps drop
    // out.
    EXPECT_EQ(model.resolvePath("./../p/./file.lua"), tree.path("work/mods/p/file.lua"));
}

TEST_F(ProjectFile, ProjectFilePathIsMadeAbsolute) {
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // in between are EXPECTs, since a failed ASSERT would return before that.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(tree.makeDir("work/cwd/"));
    model.setProjectFilePath("a.dvp");
    EXPECT_EQ(model.projectFilePath, tree.path("work/cwd/a.dvp"));
    model.setProjectFilePath("../b.dvp");
    EXPECT_EQ(model.projectFilePath, tree.path("work/b.dvp"));
    // A drive letter makes a path absolute here too: it is not joined to the working directory,
    // and its backslashes become slashes.
    model.setProjectFilePath("C:\\x\\c.dvp");
    EXPECT_EQ(model.projectFilePath, "C:/x/c.dvp");
    model.setProjectFilePath(tree.path("abs.dvp"));
    EXPECT_EQ(model.projectFilePath, tree.path("abs.dvp"));
    std::filesystem::current_path(previous);
}

TEST_F(ProjectFile, LaunchProfiles) {
    // Empty lists still leave one profile, named "default".
    model.setLaunchProfiles({}, {});
    ASSERT_EQ(model.launchProfiles.size(), 1u);
    EXPECT_EQ(model.launchProfiles[0].name, "default");
    model.setLaunchProfiles({"a", "b"}, {"-x", ""});
    // The getter appends to both lists and does not clear them, so the entries already there stay
    // in front. Names and parameters belong together by index.
    std::vector<std::string> names{"kept"}, parameters{"kept"};
    model.getLaunchProfiles(names, parameters);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "a", "b"}));
    EXPECT_EQ(parameters, (std::vector<std::string>{"kept", "-x", ""}));
}

}  // namespace
