/*
 * Checks loading and saving of XML documents against real files. A test puts raw bytes into its
 * own temporary folder, loads them, may change a value, saves, and then reads the bytes back
 * without the XML code. The folder listing shows whether a save left something behind, and a log
 * sink registered for the length of the test shows which errors were reported. Golden files hold
 * the exact bytes a save must give.
 */
#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/xml/DomXMLFile.h"
#include "support/RefusedWrites.h"

namespace {

namespace fs = std::filesystem;

// Copies the text by its length, one entry per call and with its line feed, so a test can count
// messages as well as compare them.
struct CapturingSink : ILogSink {
    std::vector<std::string> lines;
    void write(const char* text, uint32_t length) override { lines.emplace_back(text, length); }
};

class DomXMLFileIOTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registry is a shared instance, while gtest may run the suite set-up again when tests
        // are repeated; the flag keeps a second loader from being added.
        static bool registered = false;
        if (!registered) {
            FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
            registered = true;
        }
    }
    // The list is given a pointer to a member of this fixture, so TearDown must take it out before
    // the fixture is destroyed.
    void SetUp() override { LogSinkList::instance().add(&log); }
    void TearDown() override { LogSinkList::instance().remove(&log); }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string data(const char* name) { return read(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name); }
    std::vector<std::string> folderNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    TempDir temp;
    // Built from temp, so it must stay declared after it. The tests append file names without a
    // separator, which needs a path that ends in a slash.
    const std::string dir = temp.path();
    CapturingSink log;
};

TEST_F(DomXMLFileIOTest, LoadedCrlfSettingsAreSavedWithCrlfAndByteOrderMark) {
    std::string path = dir + "dravik.xml";
    write(path, data("settings_crlf.xml"));
    DomXMLFile doc;
    ASSERT_TRUE(doc.load(path.c_str()));
    EXPECT_EQ(doc.getPath(), path);
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(read(path), data("settings_crlf.golden.xml"));
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"dravik.xml"}) << "no temporary file is left";
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(DomXMLFileIOTest, CreatedDocumentIsSavedWithLf) {
    std::string path = dir + "new.xml";
    DomXMLFile doc;
    doc.create(path.c_str(), "root");
    doc.setValue("root.a#b", "x&y");
    doc.setValue("root.c", "1<2");
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(read(path), data("created_lf.golden.xml"));

    DomXMLFile back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_FALSE(back.usesCRLF());
    EXPECT_STREQ(back.getValue("root.a#b"), "x&y");
}

TEST_F(DomXMLFileIOTest, SavingKeepsTheFilePermissions) {
    std::string path = dir + "private.xml";
    write(path, "<r/>");
    // 0600 is narrower than what a new file usually gets, so a save that replaced the file without
    // carrying its mode over would fail below.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    DomXMLFile doc;
    ASSERT_TRUE(doc.load(path.c_str()));
    doc.setValue("r#a", "1");
    ASSERT_TRUE(doc.save());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DomXMLFileIOTest, FailedWriteReturnsFalseLogsAndKeepsTheOldFile) {
    std::string path = dir + "dravik.xml";
    write(path, "<dravik><keep/></dravik>");
    DomXMLFile doc;
    ASSERT_TRUE(doc.load(path.c_str()));
    doc.setValue("dravik.new", "value");
    {
        // The root's opening tag alone takes 8 bytes, so the new text cannot fit and the write
        // breaks off. The block ends the limit before the old file is read back.
        ScopedFileSizeLimit fullDisk(8);
        EXPECT_FALSE(doc.save());
    }
    EXPECT_EQ(read(path), "<dravik><keep/></dravik>");
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"dravik.xml"}) << "no temporary file is left";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Error: Failed to save xml file '" + path + "'", 0), 0u) << log.lines[0];
}

TEST_F(DomXMLFileIOTest, SavingThroughALinkReplacesItsTarget) {
    fs::create_directory(dir + "real");
    std::string target = dir + "real/dravik.xml";
    write(target, "<r/>");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::string link = dir + "dravik.xml";
    fs::create_symlink(target, link);
    DomXMLFile doc;
    ASSERT_TRUE(doc.load(link.c_str()));
    doc.setValue("r#a", "1");
    ASSERT_TRUE(doc.save());
    // Renaming a new file onto the link itself would turn it into a plain file and leave the
    // target unchanged, so the save has to follow the link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read(target).find("a=\"1\""), std::string::npos) << read(target);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

TEST_F(DomXMLFileIOTest, FailedReplaceReturnsFalseAndRemovesTheTemporaryFile) {
    std::string path = dir + "taken.xml";
    fs::create_directory(path);  // a folder where the file should go
    fs::create_directory(path + "/inside");
    DomXMLFile doc;
    doc.create(path.c_str(), "root");
    // A file cannot be renamed over a folder, so the save fails at the replace step and has to
    // clean up its temporary file.
    EXPECT_FALSE(doc.save());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"taken.xml"});
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(DomXMLFileIOTest, SaveNeedsAPathAndADocument) {
    DomXMLFile empty;
    EXPECT_FALSE(empty.save());
    DomXMLFile noPath;
    noPath.create("", "root");
    EXPECT_FALSE(noPath.save());
    DomXMLFile missingFolder;
    missingFolder.create((dir + "no/such/folder/x.xml").c_str(), "root");
    EXPECT_FALSE(missingFolder.save());
}

TEST_F(DomXMLFileIOTest, LoadFailuresAreLoggedAndKeepAnEarlierDocument) {
    std::string good = dir + "good.xml";
    write(good, "<r a=\"1\"/>");
    write(dir + "empty.xml", "");
    write(dir + "broken.xml", "<r><x></r>");
    DomXMLFile doc;
    ASSERT_TRUE(doc.load(good.c_str()));

    // True does not mean that something was loaded: for a missing or empty file the log entry is
    // the sign, and the earlier document and path stay.
    EXPECT_TRUE(doc.load((dir + "missing.xml").c_str()));
    EXPECT_TRUE(doc.load((dir + "empty.xml").c_str()));
    EXPECT_STREQ(doc.getValue("r#a"), "1");
    EXPECT_EQ(doc.getPath(), good);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Error: Failed to open xml file '" + dir + "missing.xml'.\n");
    EXPECT_EQ(log.lines[1], "Error: Trying to open empty xml file '" + dir + "empty.xml'.\n");

    // Text that does not parse is treated differently: the result is false and the earlier
    // document is gone.
    EXPECT_FALSE(doc.load((dir + "broken.xml").c_str()));
    EXPECT_EQ(doc.getDocument(), nullptr);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[2].rfind("Error: " + dir + "broken.xml. ", 0), 0u) << log.lines[2];
}

}  // namespace
