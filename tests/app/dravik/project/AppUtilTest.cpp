/*
 * Checks how project paths are turned into a stored form and back, and how files are classified,
 * versions read and user data files named. The path tests share a fixture that builds a temporary
 * tree and pins the special folders to it, so their expected strings can be built from the tree's
 * root. The remaining tests are free-standing, and the last one borrows the shared project model
 * for a moment. Pinned folders and the project model are state outside a single test, so a test
 * that changes either puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "TempTree.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class AppUtilPaths : public testing::Test {
protected:
    TempTree tree;
    // Must stay below tree: members are initialised in declaration order, and this one is built
    // from tree.
    PinnedFolders pinned{tree};
};

TEST_F(AppUtilPaths, StoredFormsAndTheirExpansion) {
    // Ends with a slash, so the rows append folder names to it directly.
    const std::string& R = tree.root;
    struct Case {
        std::string base;
        std::string path;
        std::string stored;
    };
    // From w1/w2/w3/proj/, reaching w1/x.lua means leaving proj, w3 and w2, which gives three
    // "../"; x.lua at the root would need a fourth and stays absolute. The %hiddenuserprofile% row
    // is only two levels up, yet the variable is still expected over a relative path.
    const Case cases[] = {
        // Relative to the project folder, up to three levels up.
        {R + "w1/w2/w3/proj/", R + "w1/w2/w3/proj/", ""},
        {R + "w1/w2/w3/proj/", R + "w1/w2/w3/proj/scripts/a.lua", "scripts/a.lua"},
        {R + "w1/w2/w3/proj/", R + "w1/w2/w3/sibling/file.lua", "../sibling/file.lua"},
        {R + "w1/w2/w3/proj/", R + "w1/x.lua", "../../../x.lua"},
        // Four levels up: absolute.
        {R + "w1/w2/w3/proj/", R + "x.lua", R + "x.lua"},
        // No common folder at all: absolute as given.
        {R + "w1/", "C:/other/y.lua", "C:/other/y.lua"},
        // Far from the project but under a special folder: the folder's variable.
        {R + "w1/w2/w3/proj/", R + "home/Documents/My Games/Velmora2025/mods/a.lua",
         "%gameuserprofile%/Velmora2025/mods/a.lua"},
        {R + "w1/w2/", R + "home/.local/share/Corvane/x.txt", "%hiddenuserprofile%/Corvane/x.txt"},
        // Files of the program's own folders always take their variable, even close by.
        {R + "program/", R + "program/scriptBindings/file.xml", "%debuggerscriptbindings%/file.xml"},
        {R + "w1/", R + "program/gameSources/g-1.0.zip", "%debuggergamesources%/g-1.0.zip"},
        // Already stored: unchanged.
        {R + "w1/", "%gameuserprofile%/a.lua", "%gameuserprofile%/a.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AppUtil::toPathVariables(c.base, c.path), c.stored);
        // The way back is checked only where it can return the same text. An empty stored form
        // stands for the project folder itself, and a path that already starts with a variable
        // would expand to a real folder instead of to c.path.
        if (!c.stored.empty() && c.path.back() != '/' && c.path[0] != '%') {
            EXPECT_EQ(AppUtil::expandPathVariables(c.base, c.stored), c.path);
        }
    }
}

TEST_F(AppUtilPaths, ComparisonsIgnoreLetterCaseButKeepThePathsOwn) {
    const std::string profile = pinned.folders.gameUserProfile;
    // The profile written in lower case still takes the variable; the rest keeps its case.
    EXPECT_EQ(AppUtil::toPathVariables(tree.root + "a/b/c/d/", lower(profile) + "X/a.xml"),
              "%gameuserprofile%/X/a.xml");
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root, "%GameUserProfile%/a.lua"), profile + "a.lua");
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root, "%DEBUGGERGAMESOURCES%/z.zip"),
              pinned.folders.programDir + "gameSources/z.zip");
}

TEST_F(AppUtilPaths, ExpandLeavesAbsolutePathsAndJoinsTheRest) {
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root + "a/b/", "/abs/x.lua"), "/abs/x.lua");
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root + "a/b/", "C:/x.lua"), "C:/x.lua");
    // The ".." is folded into the result: a/b/ with ../x.lua gives a/x.lua.
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root + "a/b/", "../x.lua"), tree.root + "a/x.lua");
    EXPECT_EQ(AppUtil::expandPathVariables(tree.root + "a/b/", "c/x.lua"), tree.root + "a/b/c/x.lua");
}

TEST_F(AppUtilPaths, AnUnknownSpecialFolderIsNeverMatched) {
    AppUtil::Folders folders = pinned.folders;
    // An empty folder name is a prefix of every path, so matching it would put the variable on
    // unrelated files. The file lies four levels up from a/b/c/d/, so neither a relative form nor
    // a variable applies and the absolute path is expected.
    folders.gameUserProfile.clear();
    AppUtil::pinFolders(folders);
    EXPECT_EQ(AppUtil::toPathVariables(tree.root + "a/b/c/d/", tree.root + "x/y.lua"), tree.root + "x/y.lua");
    // Reached even when the comparison above fails, since EXPECT_EQ does not leave the test.
    pinned.pin();
}

TEST(AppUtil, StripPrefixNoCase) {
    EXPECT_EQ(AppUtil::stripPrefixNoCase("C:/Game/Src/", "c:/game/src/a/b.lua"), "a/b.lua");
    EXPECT_EQ(AppUtil::stripPrefixNoCase("C:/Game/Src/", "C:/Other/a.lua"), "C:/Other/a.lua");
    EXPECT_EQ(AppUtil::stripPrefixNoCase("", "a.lua"), "a.lua");
    // A path shorter than the prefix comes back whole, like one that does not match.
    EXPECT_EQ(AppUtil::stripPrefixNoCase("long/prefix/", "long/"), "long/");
}

TEST(AppUtil, FileTypes) {
    struct Case {
        const char* path;
        FileType::Value type;
        bool known;
    };
    // Type and known are separate answers: "DPU:S12" and "a.xsd" have a type but are not known
    // files. The DPU: prefix is matched in exact case while extensions are not, and a dot in a
    // folder name does not count as an extension.
    const Case cases[] = {
        {"DPU:S12", FileType::Vsl, false},       {"DPU:12", FileType::DpuListing, false},
        {"dpu:S12", FileType::Other, false},     {"a/A.LUA", FileType::Lua, true},
        {"a.xsd", FileType::Xml, false},         {"folder.lua/file", FileType::Other, false},
        {"x.xml", FileType::Xml, true},          {"x.scena", FileType::Scena, true},
        {"x.PNG", FileType::Image, true},        {"x.jpg", FileType::Image, true},
        {"x.dds", FileType::Image, true},        {"x.ast", FileType::Image, true},
        {"x.dxt", FileType::Image, true},        {"x.dmap", FileType::DensityMap, true},
        {"x.rlei", FileType::DensityMap, true},  {"x.ies", FileType::Ies, true},
        {"x.wav", FileType::Sound, true},        {"x.ogg", FileType::Sound, true},
        {"x.vsl", FileType::Vsl, true},          {"x.txt", FileType::Text, true},
        {"noextension", FileType::Other, false}, {"x.jpeg", FileType::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AppUtil::getFileType(c.path), c.type);
        EXPECT_EQ(AppUtil::isKnownFile(c.path), c.known);
    }
    // The extension test itself is exact.
    EXPECT_TRUE(AppUtil::isKnownExtension(".lua"));
    // Unlike isKnownFile, which accepts "a/A.LUA", this needs the extension in lower case and with
    // its dot.
    EXPECT_FALSE(AppUtil::isKnownExtension(".LUA"));
    EXPECT_FALSE(AppUtil::isKnownExtension("lua"));
    EXPECT_FALSE(AppUtil::isKnownExtension(".xsd"));
}

TEST(AppUtil, ReadGameVersion) {
    TempTree tree;
    tree.write("Game/VERSION", "  1.2.0\r\n");
    tree.makeDir("Game/X64/");
    tree.write("Empty/VERSION", "");
    EXPECT_EQ(AppUtil::readGameVersion(tree.path("Game/")), "1.2.0");
    EXPECT_EQ(AppUtil::readGameVersion(tree.path("Game/X64/")), "1.2.0");
    // Game/x86/ is not created here, yet the version comes from the VERSION file in its parent,
    // Game/.
    EXPECT_EQ(AppUtil::readGameVersion(tree.path("Game/x86/")), "1.2.0");
    EXPECT_EQ(AppUtil::readGameVersion(tree.path("Empty/")), "");
    EXPECT_EQ(AppUtil::readGameVersion(tree.path("Missing/")), "");
}

TEST(AppUtil, UserDataFileName) {
    EXPECT_EQ(AppUtil::makeUserDataPath("C:/p/Mod.dvp", "PC1", "ann"), "C:/p/Mod.PC1.ann.dvpu");
    EXPECT_EQ(AppUtil::makeUserDataPath("/home/ann/p/Old.xdb", "box", "ann"), "/home/ann/p/Old.box.ann.dvpu");

    ProjectModel& model = ProjectModel::instance();
    const std::string previous = model.projectFilePath;
    model.projectFilePath = "/work/projects/Mod.dvp";
    const std::string name = AppUtil::getUserDataPath();
    // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the made-up path in the shared model.
    model.projectFilePath = previous;
    // Fatal on purpose: the substr below starts at 19, the length of "/work/projects/Mod.", and
    // the 5 it takes off is the length of ".dvpu".
    ASSERT_TRUE(name.starts_with("/work/projects/Mod.")) << name;
    ASSERT_TRUE(name.ends_with(".dvpu")) << name;
    // Computer and user name, neither empty, between the two.
    const std::string middle = name.substr(19, name.size() - 19 - 5);
    // Searches from the end, so a computer name containing dots still leaves text on both sides.
    const size_t dot = middle.rfind('.');
    ASSERT_NE(dot, std::string::npos) << name;
    EXPECT_GT(dot, 0u);
    EXPECT_LT(dot + 1, middle.size());
}

}  // namespace
