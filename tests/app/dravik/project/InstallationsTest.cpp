/*
 * Checks how ProjectModel finds game installations, fills in and stores a project, and translates
 * file paths between the local disk and the game. The fixtures work in a temporary tree with the
 * program's folders pinned into it, so detection and defaults read only what a test has written.
 * detectInstallations fills the list that selectedInstallation indexes, and loading a project
 * needs that list in place beforehand. Path mapping relies on prefixes that updateSourceMappings
 * works out for each source folder. The last test covers publish and snapshot, through which other
 * threads read the model.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TempTree.h"
#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/project/ProjectModel.h"

namespace {

// Fixture for tests on detection, selection and project defaults, with a model that starts out
// empty.
class Installations : public testing::Test {
protected:
    // The installed game's folder inside the user profile.
    std::string profile() const { return pinned.folders.gameUserProfile + "Velmora2025/"; }

    // Writes the three files that together make an installation count. The archive holds just two
    // bytes, which is enough because detection looks for the file and does not open it.
    void installGame(const std::string& version) {
        tree.write("home/Documents/My Games/Velmora2025/VERSION", version);
        tree.write("home/Documents/My Games/Velmora2025/debugger/gameSource.zip", "PK");
        tree.write("home/Documents/My Games/Velmora2025/debugger/scriptBinding.xml", "<scriptBinding/>");
    }

    // The order of these members matters: the pinned folders are built from the tree, so the tree
    // must be made first and destroyed last.
    TempTree tree;
    PinnedFolders pinned{tree};
    ProjectModel model;
};

TEST_F(Installations, InstalledGameFirstThenVersionsBesideTheProgramLastListedFirst) {
    installGame("2.4.1\n");
    tree.write("program/scriptBindings/game_pc-1.0.xml", "");
    tree.write("program/scriptBindings/game_pc-1.1.xml", "");
    // These three must be skipped: a name without '-' has no version part, a .txt file is no
    // binding, and a folder does not count even when its name ends in ".xml".
    tree.write("program/scriptBindings/nodash.xml", "");
    tree.write("program/scriptBindings/game-2.0.txt", "");
    tree.makeDir("program/scriptBindings/dir-3.0.xml/");
    tree.write("program/gameSources/game_pc-1.1.zip", "PK");

    model.detectInstallations();
    ASSERT_EQ(model.installations.size(), 3u);

    const GameInstallation& installed = model.installations[0];
    EXPECT_EQ(installed.version, "2.4.1\n");  // taken as it is, line feed included
    EXPECT_EQ(installed.name, "Velmora2025");
    EXPECT_EQ(installed.gameSourceZip, profile() + "debugger/gameSource.zip");
    EXPECT_EQ(installed.gameSourceFolder, profile() + "debugger/gameSource/");
    EXPECT_EQ(installed.scriptBinding, profile() + "debugger/scriptBinding.xml");

    const std::string program = pinned.folders.programDir;
    EXPECT_EQ(model.installations[1].version, "1.1");
    EXPECT_EQ(model.installations[1].gameSourceZip, program + "gameSources/game_pc-1.1.zip");
    EXPECT_EQ(model.installations[1].gameSourceFolder, program + "gameSources/game_pc-1.1/");
    EXPECT_EQ(model.installations[1].scriptBinding, program + "scriptBindings/game_pc-1.1.xml");
    // A version without a matching archive is still listed, with both source paths empty.
    EXPECT_EQ(model.installations[2].version, "1.0");
    EXPECT_EQ(model.installations[2].gameSourceZip, "");
    EXPECT_EQ(model.installations[2].gameSourceFolder, "");

    // Names are added behind what the list already holds. '_' becomes a space and the '-' before
    // the version does too, so "game_pc-1.1" reads "game pc 1.1".
    std::vector<std::string> names{"kept"};
    model.getInstallationNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Current Installation - Velmora2025 2.4.1\n", "game pc 1.1",
                                               "game pc 1.0"}));
}

TEST_F(Installations, VersionTextIsAtMost32Bytes) {
    // Forty characters go in and the first 32 are kept; a long text is cut, not refused.
    installGame(std::string(40, '7'));
    model.detectInstallations();
    ASSERT_EQ(model.installations.size(), 1u);
    EXPECT_EQ(model.installations[0].version, std::string(32, '7'));
}

TEST_F(Installations, AnIncompleteInstallationIsNotListed) {
    // VERSION and the archive are there but the binding file is not, and this alone keeps the
    // installation off the list.
    tree.write("home/Documents/My Games/Velmora2025/VERSION", "1.0");
    tree.write("home/Documents/My Games/Velmora2025/debugger/gameSource.zip", "PK");
    model.detectInstallations();
    EXPECT_TRUE(model.installations.empty());

    // Without a VERSION file nothing is listed either, even with both debugger files.
    std::filesystem::remove(profile() + "VERSION");
    tree.write("home/Documents/My Games/Velmora2025/debugger/scriptBinding.xml", "");
    model.detectInstallations();
    EXPECT_TRUE(model.installations.empty());
}

TEST_F(Installations, GameSourceDirectorySelectsAMatchingInstallation) {
    installGame("1.0");
    // Becomes index 1, behind the installed game. It has no archive, so its gameSourceZip is
    // empty, which the last case below depends on.
    tree.write("program/scriptBindings/game-0.9.xml", "");
    model.detectInstallations();
    model.projectFilePath = tree.path("work/p.dvp");

    struct Case {
        std::string text;
        int32_t selected;
    };
    // The cases run in turn on one model, so a text that matches nothing must also clear the
    // earlier selection: the fourth case goes from 0 back to -1.
    const Case cases[] = {
        {profile() + "debugger/gameSource/", 0},
        {profile() + "debugger/gameSource.zip", 0},
        {"gameSource.zip", 0},  // the archive's file name, before resolving
        {tree.path("work/elsewhere/"), -1},
        {"", 1},  // an empty archive name matches the version without one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model.setGameSourceDirectory(c.text);
        EXPECT_EQ(model.selectedInstallation, c.selected);
    }
}

TEST_F(Installations, SelectedInstallationIsStoredSoItIsSelectedAgain) {
    installGame("1.0");
    tree.write("program/scriptBindings/game-0.9.xml", "");
    tree.write("program/gameSources/game-0.9.zip", "PK");
    tree.write("program/scriptBindings/game-0.8.xml", "");
    model.detectInstallations();
    // Index 0 is the installed game, 1 is version 0.9 with an archive, and 2 is version 0.8
    // without one.
    ASSERT_EQ(model.installations.size(), 3u);
    model.createDefault(tree.makeDir("work/") + "p.dvp");

    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index);
        model.selectedInstallation = index;
        ASSERT_TRUE(model.save());
        const std::string text = tree.read(model.projectFilePath);
        // The binding path is left out of the file because it follows from the selected
        // installation, and loading takes it from there.
        EXPECT_EQ(text.find("<scriptBinding>"), std::string::npos);

        ProjectModel loaded;
        // The list must be set before load, which finds the selection by comparing the stored game
        // source directory with it.
        loaded.installations = model.installations;
        ASSERT_TRUE(loaded.load(model.projectFilePath));
        EXPECT_EQ(loaded.selectedInstallation, index);
        EXPECT_EQ(loaded.scriptBinding, model.installations[static_cast<size_t>(index)].scriptBinding);
    }
    // The file still holds the save for index 1, the last of the loop. The program's archive
    // folder is written as a variable, so the project does not depend on where the program lies.
    EXPECT_NE(tree.read(model.projectFilePath).find("<gameSourceDirectory>%debuggergamesources%/game-0.9.zip<"),
              std::string::npos);

    // A version without an archive cannot be selected again; its binding file is kept.
    model.selectedInstallation = 2;
    ASSERT_TRUE(model.save());
    ProjectModel loaded;
    loaded.installations = model.installations;
    ASSERT_TRUE(loaded.load(model.projectFilePath));
    EXPECT_EQ(loaded.selectedInstallation, -1);
    EXPECT_EQ(loaded.scriptBinding, model.installations[2].scriptBinding);
}

TEST_F(Installations, NewProjectDefaults) {
    model.builtInTableWriteProtection = false;
    model.createDefault(tree.path("work/My Mod-1.dvp"));
    // The name comes from the file name without its extension, and the space and the '-' are
    // dropped.
    EXPECT_EQ(model.projectName, "MyMod1");
    EXPECT_EQ(model.gameUserProfileAppDirectory, profile());
    // createDefault makes the profile folder itself; nothing in this test created it.
    EXPECT_TRUE(std::filesystem::is_directory(profile()));
    ASSERT_EQ(model.sources.size(), 1u);
    EXPECT_EQ(model.sources[0].path, profile() + "mods/MyMod1");
    EXPECT_EQ(model.sources[0].gamePrefix, "");
    ASSERT_EQ(model.launchProfiles.size(), 1u);
    EXPECT_EQ(model.launchProfiles[0].name, "default");
    // These are fixed fallback paths. Once gameInstallDir is pinned further down, the executable
    // is built from that folder instead.
    EXPECT_EQ(model.launchWorkingDirectory, "C:/Program Files(x86)/Velmora 2022/");
    EXPECT_EQ(model.launchExecutable, "C:/Program Files(x86)/Velmora 2022/x64/Velmora2022Game.exe");
    EXPECT_EQ(model.scriptBinding, "C:/Program Files(x86)/Velmora 2022/sdk/debugger/scriptBinding.xml");
    EXPECT_EQ(model.connectionPort, 61407u);
    EXPECT_FALSE(model.builtInTableWriteProtection);  // kept from before

    AppUtil::Folders folders = pinned.folders;
    folders.gameInstallDir = tree.path("Games/Velmora/");
    // The changed folders must be pinned before createDefault runs, since it reads them at the
    // time of the call.
    AppUtil::pinFolders(folders);
    model.createDefault(tree.path("work/b.dvp"));
    EXPECT_EQ(model.launchExecutable, tree.path("Games/Velmora/x64/Velmora2022Game.exe"));
    EXPECT_EQ(model.gameSourceDirectory, tree.path("Games/Velmora/"));
}

TEST_F(Installations, DefaultProjectPath) {
    // Asking for the path has a side effect: the folder is created, as the next check shows.
    EXPECT_EQ(model.getDefaultProjectPath(), tree.path("home/Documents/My VLM 25 Mods/NewProject.dvp"));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("home/Documents/My VLM 25 Mods/")));
}

TEST_F(Installations, Validate) {
    model.projectFilePath = tree.path("work/p.dvp");
    model.launchExecutable = tree.write("work/game.exe", "");
    std::vector<std::string> messages;
    EXPECT_TRUE(model.validate(messages));
    EXPECT_TRUE(messages.empty());

    model.scriptBinding = tree.path("work/missing.xml");
    // This path exists but is a folder, so being present is not enough for an executable.
    model.launchExecutable = tree.path("work/");
    EXPECT_FALSE(model.validate(messages));
    // Both problems are reported in one call, the binding first, instead of stopping at the first
    // one.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Script binding file does not exists. " + tree.path("work/missing.xml"),
                                        "Launch executable does not exists. " + tree.path("work/")}));
}

// Source folders and how their files are named towards the game.
class PathMapping : public testing::Test {
protected:
    // The folders below the profile are part of the test: a source outside the script root is
    // mapped only if a mod or extra content folder of its name exists here.
    PathMapping() {
        model.projectFilePath = tree.path("work/p.dvp");
        model.gameSourceDirectory = tree.makeDir("game/scripts/");
        model.gameUserProfileAppDirectory = tree.makeDir("profile/");
        tree.makeDir("profile/mods/MyMod/");
        tree.makeDir("profile/pdlc/extraContent/");
    }

    // Adds a source with empty prefixes and lets the model work them out. The returned reference
    // points into model.sources, so it is void after the next added source or a clear.
    const ProjectSource& addSource(const std::string& relative) {
        model.sources.push_back({tree.makeDir(relative), "", ""});
        model.updateSourceMappings();
        return model.sources.back();
    }

    TempTree tree;
    PinnedFolders pinned{tree};
    ProjectModel model;
};

TEST_F(PathMapping, SourceMappings) {
    struct Case {
        std::string source;
        std::string gamePrefix;  // "" = no mapping; otherwise relative or absolute under the tree
        bool absolute;
    };
    // A source below the script root gets a relative prefix, and one matched to a profile folder
    // gets an absolute one. "MyMod.beta" is matched as "MyMod", without the part from the dot on,
    // and "extraContent/data" is matched by its parent folder. A source that already lies in the
    // profile needs no mapping.
    const Case cases[] = {
        {"game/scripts/mymod/", "mymod/", false},
        {"game/scripts/", "", false},
        {"dev/MyMod/", "profile/mods/MyMod/", true},
        {"dev/MyMod.beta/", "profile/mods/MyMod/", true},
        {"dev/dlc/extraContent/data/", "profile/pdlc/extraContent/", true},
        {"profile/mods/Inside/", "", false},
        {"dev/Unknown/", "", false},
        // A folder that only shares the beginning of its name with the script root.
        {"game/scriptsOld/x/", "", false},
        // The game root appearing inside another folder's path is not the game root.
        {"backup" + tree.root + "game/scripts/y/", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        model.sources.clear();
        const ProjectSource& source = addSource(c.source);
        const std::string expected = c.absolute ? tree.path(c.gamePrefix) : c.gamePrefix;
        EXPECT_EQ(source.gamePrefix, expected);
        // The script root itself is mapped although its gamePrefix is empty, so localPrefix is
        // what tells a mapped source from an unmapped one. The trailing '/' keeps
        // "game/scriptsOld/" out of this test.
        const bool mapped = c.absolute || c.source.starts_with("game/scripts/");
        EXPECT_EQ(source.localPrefix, mapped ? tree.path(c.source) : "");
    }
}

TEST_F(PathMapping, AnEmptyGameFolderMapsNothingByItself) {
    // Any path begins with an empty string, so an empty game folder must be left out of the prefix
    // test or it would claim every source.
    model.gameSourceDirectory.clear();
    const ProjectSource& mod = addSource("dev/MyMod/");
    EXPECT_EQ(mod.gamePrefix, tree.path("profile/mods/MyMod/"));
    model.sources.clear();
    const ProjectSource& plain = addSource("dev/Plain/");
    EXPECT_EQ(plain.gamePrefix, "");
    EXPECT_EQ(plain.localPrefix, "");
    EXPECT_EQ(model.toGamePath(tree.path("dev/Plain/a.lua")), tree.path("dev/Plain/a.lua"));
}

TEST_F(PathMapping, ToAndFromGamePaths) {
    addSource("game/scripts/mymod/");
    addSource("dev/MyMod/");
    addSource("profile/mods/Inside/");
    // The files are really written because the way back from a game path to a source folder checks
    // that the local file exists.
    const std::string inScripts = tree.write("game/scripts/mymod/ai/brain.lua", "");
    const std::string inMod = tree.write("dev/MyMod/main.lua", "");
    const std::string inProfile = tree.write("profile/mods/Inside/x.lua", "");

    struct Case {
        std::string local;
        std::string game;
    };
    // For the first case the local prefix ending in "game/scripts/mymod/" is swapped for "mymod/"
    // and "ai/brain.lua" is kept. The third has no mapping and passes unchanged both ways.
    const Case cases[] = {
        {inScripts, "mymod/ai/brain.lua"},
        {inMod, tree.path("profile/mods/MyMod/main.lua")},
        {inProfile, inProfile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(model.toGamePath(c.local), c.game);
        EXPECT_EQ(model.fromGamePath(c.game), c.local);
    }
    // A local file outside every source is named as it is; unknown game paths come back unchanged.
    EXPECT_EQ(model.toGamePath(tree.path("elsewhere/a.lua")), tree.path("elsewhere/a.lua"));
    EXPECT_EQ(model.fromGamePath("mymod/missing.lua"), "mymod/missing.lua");
    // A game path that does not begin with a source's prefix is never cut by that prefix's length.
    tree.write("game/scripts/mymod/other/a.lua", "");
    // "xymod/" is as long as "mymod/", so cutting six characters without comparing them would lead
    // to the existing file other/a.lua.
    EXPECT_EQ(model.fromGamePath("xymod/other/a.lua"), "xymod/other/a.lua");
}

TEST_F(PathMapping, ModFilesCrossTheLinkUnderTheProfileVariable) {
    addSource("dev/MyMod/");
    const std::string local = tree.write("dev/MyMod/ai/brain.lua", "");

    // The IDE names the file by its game path; the link replaces the profile folder.
    auto packet = TCPDebugUtil::createPacket(DebugMessageType::ReloadScript);
    // The context holds a pointer to the model's profile folder, which must therefore outlive it.
    const WireContext ide{&model.gameUserProfileAppDirectory};
    ReloadScriptMessage{model.toGamePath(local)}.write(*packet, ide);
    const uint32_t size = TCPDebugUtil::finishPacket(*packet);

    ReloadScriptMessage atGame;
    BitStream received(packet->data(), size, false);
    // Positions are counted in bits, hence the factor 8 to step over the header.
    received.setReadPos(TCPDebugUtil::headerBytes * 8);
    // With an empty context there is no folder to put in, so the variable stays in the path as it
    // was sent.
    ASSERT_TRUE(atGame.read(received, WireContext{}));
    EXPECT_EQ(atGame.path, "$profile$mods/MyMod/ai/brain.lua");

    // The way back: expanded by the link, then mapped to the local file.
    ReloadScriptMessage atIde;
    // The first read moved the position to the end of the message, so it is set back to read the
    // same bytes again.
    received.setReadPos(TCPDebugUtil::headerBytes * 8);
    ASSERT_TRUE(atIde.read(received, ide));
    EXPECT_EQ(model.fromGamePath(atIde.path), local);
}

TEST_F(PathMapping, SelectedInstallationMapsThroughItsArchiveFolder) {
    GameInstallation installation;
    installation.gameSourceZip = tree.path("install/gameSource.zip");
    installation.gameSourceFolder = tree.path("install/gameSource/");
    model.installations.push_back(installation);
    model.selectedInstallation = 0;
    // With an installation selected its source folder replaces gameSourceDirectory as the script
    // root, and it is compared without regard to case.
    EXPECT_EQ(model.toGamePath(tree.path("install/GAMESOURCE/a/b.lua")), "a/b.lua");
    EXPECT_EQ(model.toGamePath(tree.path("other/b.lua")), tree.path("other/b.lua"));
    // '\' is turned into '/'. No such file was written, so unlike with source folders the result
    // is given without a check on disk.
    EXPECT_EQ(model.fromGamePath("a\\b.lua"), tree.path("install/gameSource/a/b.lua"));

    std::vector<std::string> roots;
    model.sources = {{tree.path("dev/"), "", ""}};
    model.getSearchRoots(roots);
    // The source folders come first. The game's scripts are searched in the archive itself, not in
    // the folder named after it.
    EXPECT_EQ(roots, (std::vector<std::string>{tree.path("dev/"), tree.path("install/gameSource.zip")}));
    // Without a selection, gameSourceDirectory takes the archive's place as the last root.
    model.selectedInstallation = -1;
    roots.clear();
    model.getSearchRoots(roots);
    EXPECT_EQ(roots, (std::vector<std::string>{tree.path("dev/"), tree.path("game/scripts/")}));
}

TEST_F(PathMapping, IsInSourcePaths) {
    // a source folder stored with or without its trailing '/' claims only what lies in it
    for (const char* stored : {"dev/Mod/", "dev/Mod"}) {
        model.sources.clear();
        addSource(stored);
        // Puts back the exact text under test, since addSource stores the path in the form that
        // makeDir returned.
        model.sources[0].path = tree.path(stored);
        SCOPED_TRACE(stored);
        EXPECT_TRUE(model.isInSourcePaths(tree.path("dev/Mod/a.lua")));
        EXPECT_TRUE(model.isInSourcePaths(tree.path("dev/Mod/sub/b.lua")));
        // Case counts here, unlike in the comparison with an installation's source folder.
        EXPECT_FALSE(model.isInSourcePaths(tree.path("dev/mod/a.lua")));
        EXPECT_FALSE(model.isInSourcePaths(tree.path("dev/Other/a.lua")));
        EXPECT_FALSE(model.isInSourcePaths(tree.path("dev/ModX/a.lua")));
        EXPECT_FALSE(model.isInSourcePaths(tree.path("dev/Mod.lua")));
    }
}

// One thread changes and publishes the model while another reads snapshots. The name always states
// the number of sources, so a reader that saw half a change would find, say, three sources under
// the name "2".
TEST(ProjectSnapshot, ReadersOnOtherThreadsSeeWholeStates) {
    ProjectModel model;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::atomic<bool> torn{false};
    // The reader touches the model only through snapshot and reports through the atomic flag; the
    // checks are made on the main thread after the join.
    std::thread reader([&] {
        uint64_t last = 0;
        while (!stop.load()) {
            auto snapshot = model.snapshot();
            // Each published state has as many sources as its name says.
            if (!snapshot->projectName.empty() && std::to_string(snapshot->sources.size()) != snapshot->projectName)
                torn = true;
            // Revisions may repeat between two reads but must not go back.
            if (snapshot->revision < last) torn = true;
            last = snapshot->revision;
            ++seen;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The working state does not fit together between this line and the next, which is
        // harmless because readers get only what publish hands out.
        model.sources.assign(static_cast<size_t>(i % 7), ProjectSource{"/p/", "", ""});
        model.projectName = std::to_string(i % 7);
        model.publish();
    }
    while (seen.load() < 10) std::this_thread::yield();
    // By now the reader has taken at least ten snapshots, so the test cannot pass just because the
    // thread started too late.
    stop = true;
    reader.join();
    EXPECT_FALSE(torn.load());
    // 1999 % 7 is 4, so the last published state has the name "4" and four sources.
    EXPECT_EQ(model.snapshot()->projectName, std::to_string(1999 % 7));
    EXPECT_EQ(model.snapshot()->getSourcePaths().size(), static_cast<size_t>(1999 % 7));
}

}  // namespace
