/*
 * Builds small folder trees on disk or straight from nodes, then checks how FilesCache scans,
 * sorts and filters them. The usual path is parseExcludes and makeRoots for the input, build for
 * the scan, and updateMatches on the result, which leaves its counts in the nodes themselves. One
 * dump of a tree as indented text pins names, order, nesting and archive paths in a single
 * comparison. A parent's child list owns its nodes, so raw pointers taken from it hold until that
 * child is removed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/FilesCache.h"
#include "support/TempDir.h"
#include "support/WriteZip.h"

namespace {
using TestSupport::writeZip;

// One line per node: indentation by depth, the name, '/' for folders, '#' for archives, and for
// archive entries "<archive file name|entry path>".
void dump(const FilesCacheNode& node, int depth, std::string& out) {
    // Children are written in stored order with no sorting here, so the expected text also tests
    // the order that the cache keeps.
    for (const auto& child : node.children) {
        out += std::string(size_t(depth) * 2, ' ') + child->name +
               (child->isArchive  ? "#"
                : child->isFolder ? "/"
                                  : "");
        if (!child->archivePath.empty())
            out += " <" + std::filesystem::path(child->archivePath).filename().string() + "|" + child->entryPath + ">";
        out += "\n";
        // Top-level nodes have a null parent instead of the unnamed holder node, so code that
        // climbs through parent ends at the top folder.
        EXPECT_EQ(child->parent, depth == 0 ? nullptr : &node) << child->name;
        dump(*child, depth + 1, out);
    }
}

std::string dump(const FilesCacheNode& root) {
    std::string out;
    dump(root, 0, out);
    return out;
}
}  // namespace

TEST(FilesCache, ScansFoldersArchivesAndExcludes) {
    TempDir dir;
    dir.write("src/Zeta.lua", "");
    dir.write("src/alpha.lua", "");
    dir.write("src/B.xml", "");
    dir.write("src/.hidden.lua", "");
    dir.write("src/notes.md", "");
    dir.write("src/a/deep/x.txt", "");
    dir.write("src/a/hidden/gone.lua", "");
    dir.write("src/Sub/in.lua", "");
    dir.write("src/sub/in.lua", "");
    dir.write("src/other/in.lua", "");
    std::filesystem::create_directories(dir / "src/empty");
    dir.write("src/broken.zip", "not an archive");
    // The entry order matters. "x/" comes before its file, so y.lua lands in that node.
    // "deep/er/z.xml" comes before "deep/er/", so folders are first made up from the file's path,
    // and the later explicit entry adds a second "er" whose entryPath keeps its '/'. run.exe is
    // left out of the tree.
    ASSERT_TRUE(writeZip(dir / "src/a/data.zip", {{"x/", ""},
                                                  {"x/y.lua", "return 1"},
                                                  {"deep/er/z.xml", "<a/>"},
                                                  {"run.exe", "MZ"},
                                                  {"Top.lua", ""},
                                                  {"deep/er/", ""}}));
    // The upper-case extension must still be recognised as an archive.
    ASSERT_TRUE(writeZip(dir / "src/PACK.ZIP", {{"p.lua", ""}}));
    // A link to a sibling folder is walked like a folder, so in.lua shows up under both "linked"
    // and "other".
    ASSERT_EQ(symlink((dir / "src/other").c_str(), (dir / "src/linked").c_str()), 0);
    dir.write("lib/l.lua", "");
    dir.write("lib/skip/s.lua", "");

    const std::string src = dir / "src";
    const std::string lib = dir / "lib";
    // Only an exact path hides: not another case, not '\', not a trailing '/' left on (removed).
    const std::vector<std::string> excludes =
        FilesCache::parseExcludes(src + "/a/hidden;" + src + "/SUB;" + src + "\\other;;" + lib + "/skip/;" + lib);
    // The nothing between ";;" still counts as a part, at index 3, which makes "lib/skip" index 4
    // and the total six.
    ASSERT_EQ(excludes.size(), 6u);
    EXPECT_EQ(excludes[4], lib + "/skip");

    // The empty text, the missing path and the plain file are dropped. The two folders left keep
    // the order they were given in; sorting by name happens later, in build.
    const std::vector<FilesTreeRoot> roots =
        FilesCache::makeRoots({src + "/", "", dir / "missing", dir / "src/Zeta.lua", lib});
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].parentPath + "/" + roots[0].name, src);
    EXPECT_EQ(roots[1].name, "lib");

    auto cache = FilesCache::build(roots, excludes);
    // Top-level folders in name order and expanded; the top folder named in the excludes stays.
    ASSERT_EQ(dump(*cache),
              "lib/\n"
              "  l.lua\n"
              "src/\n"
              "  PACK.ZIP#\n"
              "    p.lua <PACK.ZIP|p.lua>\n"
              "  Sub/\n"
              "    in.lua\n"
              "  a/\n"
              "    data.zip#\n"
              "      deep/ <data.zip|deep>\n"
              "        er/ <data.zip|deep/er>\n"
              "          z.xml <data.zip|deep/er/z.xml>\n"
              "        er/ <data.zip|deep/er/>\n"
              "      x/ <data.zip|x/>\n"
              "        y.lua <data.zip|x/y.lua>\n"
              "      Top.lua <data.zip|Top.lua>\n"
              "    deep/\n"
              "      x.txt\n"
              "  broken.zip#\n"
              "  empty/\n"
              "  linked/\n"
              "    in.lua\n"
              "  other/\n"
              "    in.lua\n"
              "  sub/\n"
              "    in.lua\n"
              "  B.xml\n"
              "  Zeta.lua\n"
              "  alpha.lua\n");
    for (const auto& top : cache->children) EXPECT_TRUE(top->expanded);
    // "lib" sorts before "src", so src is child 1 here although it was root 0.
    EXPECT_EQ(cache->children[1]->fullPath(), src);
    // Follows the dump above: src is child 1, its child 2 is "a" after PACK.ZIP and Sub, and
    // data.zip is the first child of "a".
    const FilesCacheNode& archive = *cache->children[1]->children[2]->children[0];
    EXPECT_TRUE(archive.isArchive);
    EXPECT_EQ(archive.fullPath(), src + "/a/data.zip");
    // Entries live under the archive's path without ".zip", the form the editors open.
    EXPECT_EQ(archive.children.back()->fullPath(), src + "/a/data/Top.lua");
    EXPECT_EQ(archive.children[0]->children[0]->children[0]->fullPath(), src + "/a/data/deep/er/z.xml");
    // fileType is held as a number so that it can be tested against the type mask given to
    // updateMatches.
    EXPECT_EQ(archive.children.back()->fileType, uint32_t(FileType::Lua));
}

TEST(FilesCache, InsertsInByteOrderAndCarriesExpandedMarks) {
    FilesCacheNode root("", "", true);
    // Folders go before files, and within each group names compare as unsigned bytes: 'Z' (0x5A)
    // before 'a' (0x61), "a.lu" before the longer "a.lua", and 0xC3 after all ASCII. A second "a"
    // is kept beside the first, not merged or refused.
    for (auto [name, folder] : std::vector<std::pair<const char*, bool>>{{"b.lua", false},
                                                                         {"Zeta.lua", false},
                                                                         {"ab.lua", false},
                                                                         {"a", true},
                                                                         {"\xc3\xa9.lua", false},
                                                                         {"Dir", true},
                                                                         {"a", true},
                                                                         {"a.lua", false},
                                                                         {"a.lu", false}})
        root.insertChild(std::make_unique<FilesCacheNode>(name, "/p", folder));
    std::string names;
    for (auto& child : root.children) names += child->name + ",";
    EXPECT_EQ(names, "Dir,a,a,Zeta.lua,a.lu,a.lua,ab.lua,b.lua,\xc3\xa9.lua,");
    FilesCacheNode* firstA = root.children[1].get();
    FilesCacheNode* secondA = root.children[2].get();
    firstA->insertChild(std::make_unique<FilesCacheNode>("in", "/p/a", true))->expanded = true;
    secondA->expanded = true;

    // Removal goes by the node's address, as two children share the name "a". The node is gone
    // afterwards, so firstA must not be used again.
    root.removeChild(firstA);
    // A node that is not a child is ignored, so nine children minus one leaves eight.
    FilesCacheNode stranger("x", "", false);
    root.removeChild(&stranger);
    EXPECT_EQ(root.children.size(), 8u);

    FilesCacheNode old("", "", true);
    FilesCacheNode* oldA = old.insertChild(std::make_unique<FilesCacheNode>("a", "/p", true));
    old.insertChild(std::make_unique<FilesCacheNode>("dir", "/p", true))->expanded = true;
    oldA->expanded = true;
    oldA->insertChild(std::make_unique<FilesCacheNode>("in", "/p/a", true))->expanded = true;
    FilesCacheNode fresh("", "", true);
    FilesCacheNode* freshA = fresh.insertChild(std::make_unique<FilesCacheNode>("a", "/p", true));
    FilesCacheNode* freshIn = freshA->insertChild(std::make_unique<FilesCacheNode>("in", "/p/a", true));
    FilesCacheNode* freshDir = fresh.insertChild(std::make_unique<FilesCacheNode>("Dir", "/p", true));
    // Marks are carried down level by level: "a" is matched first, then "in" below it. This is
    // what keeps folders open when a rescan replaces the tree.
    fresh.copyExpandedFrom(old);
    EXPECT_TRUE(freshA->expanded);
    EXPECT_TRUE(freshIn->expanded);
    EXPECT_FALSE(freshDir->expanded);  // names match exactly
}

TEST(FilesCache, CountsMatchesByNameAndType) {
    TempDir dir;
    for (const char* file : {"s/Main.lua", "s/ui/mainmenu.xml", "s/ui/help.txt", "s/fx/main.vsl", "s/none/x.png"})
        dir.write(file, "");
    auto cache = FilesCache::build(FilesCache::makeRoots({dir / "s"}), {});
    struct Case {
        const char* filter;
        uint32_t mask;
        int32_t files;
        int32_t topCount;  // folders and files directly in "s" that pass
    };
    // With "main" and all types, Main.lua, ui/mainmenu.xml and fx/main.vsl pass, so "s" counts one
    // file and two folders. With the Lua and Other bits only Main.lua is left. With Xml and Other,
    // mainmenu.xml passes, and "s" counts just the folder "ui" that holds it.
    const Case cases[] = {
        {"", 0xFFFFFFFFu, 5, 4},
        {"main", 0xFFFFFFFFu, 3, 3},
        {"main", FileType::Lua | FileType::Other, 1, 1},
        {"", FileType::Xml | FileType::Other, 1, 1},
        {"MAIN", 0xFFFFFFFFu, 0, 0},  // the filter is lower-cased by its owner
        {"zzz", 0xFFFFFFFFu, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The same tree serves all the cases, so each call has to overwrite the counts of the one
        // before; left-over counts would show up as soon as 3 drops to 1.
        EXPECT_EQ(FilesCache::updateMatches(*cache, c.filter, c.mask), c.files);
        EXPECT_EQ(cache->children[0]->matchCount, c.topCount);
    }
}

TEST(FilesCache, FilterAgreesWithAPlainSubstringSearchAndFollowsRenames) {
    // Names whose characters share the filter's quick test (digits beside the letters p to y,
    // punctuation, UTF-8 bytes) must still be decided by the name itself.
    const std::vector<std::string> names = {
        "p1q2.lua",  "0123.lua",  "pqrsxy.lua", "a-b c.lua", "a_b.lua", "\xc3\xa9t\xc3\xa9.lua",
        "x.y.z.lua", "Upper.LUA", "q.xml",      "1.lua"};
    auto cache = std::make_unique<FilesCacheNode>("", "", true);
    FilesCacheNode* top = cache->insertChild(std::make_unique<FilesCacheNode>("top", "/p", true));
    for (const std::string& name : names) top->insertChild(std::make_unique<FilesCacheNode>(name, "/p/top", false));
    // "pq1" has only characters found in "p1q2.lua", but not in that order, and "x.y.z.lua." is
    // one character longer than the name it resembles; both must give 0. "\xa9" is the second byte
    // of a two-byte character and is still found, since matching works on bytes.
    const std::vector<std::string> filters = {"p",    "1",     "q2",   "0",   "y.",  "-b ", "_b",      "\xc3\xa9t",
                                              "\xa9", "upper", ".lua", "z.l", "pq1", "qq",  "a_b.lua", "x.y.z.lua."};
    for (const std::string& filter : filters) {
        SCOPED_TRACE(filter);
        int32_t expected = 0;
        for (const std::string& name : names) {
            std::string lower = name;
            // Lowers ASCII letters only, so the UTF-8 bytes stay as they are.
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            expected += lower.find(filter) != std::string::npos;
        }
        EXPECT_EQ(FilesCache::updateMatches(*cache, filter, 0xFFFFFFFFu), expected);
    }
    // A renamed node is found under its new name only.
    FilesCacheNode* renamed = top->children[0].get();
    const std::string old = renamed->name;
    // Renaming has to go through setName, which also renews lowerName, the text that the filter is
    // compared with.
    renamed->setName("Renamed_K.lua");
    EXPECT_EQ(renamed->lowerName, "renamed_k.lua");
    EXPECT_EQ(FilesCache::updateMatches(*cache, "d_k", 0xFFFFFFFFu), 1);
    EXPECT_EQ(renamed->matchCount, 1);
    EXPECT_EQ(FilesCache::updateMatches(*cache, old.substr(0, 4), 0xFFFFFFFFu), 0);
}

namespace {
// Runs body on a thread; a walk that never ends fails the test program instead of hanging it.
template <typename Body>
void withinSeconds(int seconds, Body body) {
    // The async policy is needed: a deferred task would never become ready in wait_for and would
    // be taken for a hang.
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk did not end within " << seconds << " s";
        // _Exit does not flush streams, so the failure text is written out first. A normal return
        // would not work, because the future's destructor would wait for the thread that never
        // ends.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Passes on an exception thrown in the body, which would otherwise be lost with the future.
    done.get();
}

size_t countNodes(const FilesCacheNode& node) {
    size_t count = 1;
    for (const auto& child : node.children) count += countNodes(*child);
    return count;
}

const FilesCacheNode* child(const FilesCacheNode& node, const std::string& name) {
    for (const auto& c : node.children)
        if (c->name == name) return c.get();
    return nullptr;
}
}  // namespace

TEST(FilesCache, LinksBackIntoTheWalkAreListedButNotWalkedAgain) {
    TempDir dir;
    dir.write("s/main.lua", "");
    dir.write("s/sub/x.lua", "");
    const std::filesystem::path s = dir / "s";
    // Two links to their own folder would double the paths at each level if they were followed, so
    // even this small tree could not be finished.
    std::filesystem::create_directory_symlink(".", s / "a");
    std::filesystem::create_directory_symlink(".", s / "b");
    std::filesystem::create_directory_symlink("..", s / "sub/up");
    std::filesystem::create_directory_symlink(s, s / "sub/self");
    std::filesystem::create_directory_symlink("sub", s / "lib");  // a plain link to a folder is walked
    std::unique_ptr<FilesCacheNode> cache;
    // Capturing by reference is fine because withinSeconds returns only after the body has ended.
    withinSeconds(20, [&] { cache = FilesCache::build(FilesCache::makeRoots({s}), {}); });
    ASSERT_NE(cache, nullptr);
    const FilesCacheNode& top = *cache->children.at(0);
    for (const char* name : {"a", "b"}) {
        const FilesCacheNode* link = child(top, name);
        ASSERT_NE(link, nullptr) << name;
        EXPECT_TRUE(link->isFolder);
        EXPECT_TRUE(link->children.empty()) << name;
    }
    // "lib" and "sub" are the same folder, and both are walked in full. What stops a walk is a
    // link to a folder it is already inside, not a folder seen earlier on another branch.
    const FilesCacheNode* lib = child(top, "lib");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(child(*lib, "x.lua"), nullptr);
    const FilesCacheNode* sub = child(top, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(child(*sub, "x.lua"), nullptr);
    ASSERT_NE(child(*sub, "up"), nullptr);
    EXPECT_TRUE(child(*sub, "up")->children.empty());
    EXPECT_TRUE(child(*sub, "self")->children.empty());
    // cache, s, a, b, lib (up, self, x.lua), main.lua, sub (up, self, x.lua)
    EXPECT_EQ(countNodes(*cache), 13u);
}

TEST(FilesCache, ACancelledScanStopsAtTheNextFolderAndGivesNothing) {
    TempDir dir;
    for (int i = 0; i < 20; ++i) dir.write("s/f" + std::to_string(i) + "/x.lua", "");
    int asked = 0;
    // The callback says yes on its fourth call. A count of exactly 4 shows that it is not asked
    // again, though 20 folders were waiting, and the result is null instead of a partial tree.
    EXPECT_EQ(FilesCache::build(FilesCache::makeRoots({dir / "s"}), {}, [&] { return ++asked > 3; }), nullptr);
    EXPECT_EQ(asked, 4);
    EXPECT_NE(FilesCache::build(FilesCache::makeRoots({dir / "s"}), {}, [] { return false; }), nullptr);
}
