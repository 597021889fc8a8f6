/*
 * Checks the crash handler inside the test process, without crashing, by reading the launch block
 * it prepares. startCrashHandler fills and seals the header, registerCrashReportAttachments fills
 * the attachment list once and seals it, and formatCrashReporterCommandLine joins both with a dump
 * path into the command line. The three parts lie on separate pages so that they can be protected
 * one by one. The handler is state of the whole process, so the fixture starts it before a test
 * and stops it afterwards.
 */
#include "base/CrashHandler.h"

#include "CrashTestSupport.h"
#include "base/PathUtil.h"
#include "base/ProcessLauncher.h"
#include "base/StringUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(CrashReporterLaunchLayout, PageCountsFollowThePageSize) {
    struct Row {
        size_t pageSize, header, attachments, commandLine;
    };
    // The rows agree with a fixed byte need per part, rounded up to whole pages. For attachments,
    // five pages of 1024 bytes (5120) are too few while five of 1200 (6000) are enough, so 1024
    // takes six.
    const Row rows[] = {{4096, 1, 2, 2}, {16384, 1, 1, 1}, {65536, 1, 1, 1}, {1024, 2, 6, 8}, {1200, 2, 5, 7}};
    for (const Row& row : rows) {
        CrashReporterLaunchLayout layout = CrashReporterLaunchLayout::forPageSize(row.pageSize);
        EXPECT_EQ(layout.headerPages, row.header) << row.pageSize;
        EXPECT_EQ(layout.attachmentPages, row.attachments) << row.pageSize;
        EXPECT_EQ(layout.commandLinePages, row.commandLine) << row.pageSize;
    }
    // One header page, two for attachments and two for the command line.
    EXPECT_EQ(CrashReporterLaunchLayout::forPageSize(4096).totalBytes(), 5u * 4096u);
    size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Checks the real structure against the page size of the machine that runs the test.
    EXPECT_LE(sizeof(CrashReporterLaunchBlock),
              CrashReporterLaunchLayout::forPageSize(pageSize).headerPages * pageSize);
}

TEST(CrashHandler, TracerPidIsReadFromTheStatusText) {
    struct Row {
        const char* text;
        long expected;
    };
    // The key counts just at the start of a line, so the fourth row gives 0 and not 99. A missing
    // key or a value without digits gives -1, which keeps "unknown" apart from 0, "not traced".
    // The third row has blanks for the tab and no final newline.
    const Row rows[] = {
        {"Name:\tdravik\nState:\tR (running)\nTracerPid:\t0\nUid:\t1000\n", 0},
        {"Name:\tdravik\nTracerPid:\t4242\n", 4242},
        {"TracerPid:  17", 17},
        {"Name:\tTracerPid:\t99\nTracerPid:\t0\n", 0},  // a program named like the key
        {"Name:\tdravik\n", -1},
        {"TracerPid:\tx\n", -1},
        {"", -1},
    };
    for (const Row& row : rows) EXPECT_EQ(parseTracerPid(row.text, std::strlen(row.text)), row.expected) << row.text;
    // Not traced while the tests run, so a crash here would be dumped.
    EXPECT_TRUE(shouldWriteCrashDump(nullptr));
}

class InstalledCrashHandler : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = folder_.path() + "data home";
        environment_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_.c_str());
        startCrashHandler("10.0.0", "37260MA");
        block_ = getCrashReporterLaunchBlock();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use block_
        // without checking it.
        ASSERT_NE(block_, nullptr);
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the handler is gone before the variable is
        // restored. block_ must not be used after this.
        stopCrashHandler();
        EXPECT_EQ(getCrashReporterLaunchBlock(), nullptr);
    }

    // Protection of the mapping that holds address, as "r--p" / "rw-p".
    static std::string protectionOf(const void* address) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        auto at = reinterpret_cast<uintptr_t>(address);
        while (std::getline(maps, line)) {
            uintptr_t from = 0, to = 0;
            char permissions[5] = {};
            // The end address is the first byte after the mapping, hence at < to. The parts of the
            // block adjoin, so with <= the start of the attachments would match the header's
            // mapping. With no match the result is empty and the comparison fails.
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, permissions) == 3 && at >= from && at < to)
                return permissions;
        }
        return "";
    }

    TempDir folder_;
    std::string data_;
    std::unique_ptr<ScopedEnv> environment_;
    const CrashReporterLaunchBlock* block_ = nullptr;
};

TEST_F(InstalledCrashHandler, HeaderHoldsVersionsPathsAndCapacities) {
    long pageSize = sysconf(_SC_PAGESIZE);
    CrashReporterLaunchLayout layout = CrashReporterLaunchLayout::forPageSize(static_cast<size_t>(pageSize));
    EXPECT_NE(block_->handler, nullptr);
    EXPECT_EQ(block_->applicationId, 2);
    EXPECT_EQ(std::u16string(block_->version), u"10.0.0");
    EXPECT_EQ(std::u16string(block_->revision), u"37260MA");
    std::string programFolder;
    ASSERT_TRUE(PathUtil::getExecutableDir(programFolder));
    EXPECT_EQ(crashtest::toUtf8(block_->reporterPath), programFolder + "CorvaneCrashReporter");
    EXPECT_EQ(crashtest::toUtf8(block_->programPath), fs::read_symlink("/proc/self/exe").string());

    const char* base = reinterpret_cast<const char*>(block_);
    // Each part starts on a page boundary right behind the one before, because protection can be
    // set just for whole pages.
    EXPECT_EQ(reinterpret_cast<const char*>(block_->attachments), base + layout.headerPages * pageSize);
    EXPECT_EQ(reinterpret_cast<const char*>(block_->commandLine),
              base + (layout.headerPages + layout.attachmentPages) * pageSize);
    // Capacities count UTF-16 units of two bytes: two pages of 4096 bytes hold 4096 units.
    EXPECT_EQ(block_->attachmentCapacity, layout.attachmentPages * pageSize / 2);
    EXPECT_EQ(block_->commandLineCapacity, layout.commandLinePages * pageSize / 2);
    if (pageSize == 4096) {
        EXPECT_EQ(block_->attachmentCapacity, 4096u);
        EXPECT_EQ(block_->commandLineCapacity, 4096u);
    }
    EXPECT_EQ(getCrashDumpFolder(), data_ + "/Corvane Crash Reporter/dumps");
    EXPECT_TRUE(fs::is_directory(getCrashDumpFolder()));
}

TEST_F(InstalledCrashHandler, FilledPartsBecomeReadOnly) {
    // The header is sealed by the start itself, while the list stays writable until registration.
    // The substr drops the fourth letter, which tells private from shared.
    EXPECT_EQ(protectionOf(block_).substr(0, 3), "r--");
    EXPECT_EQ(protectionOf(block_->attachments).substr(0, 3), "rw-");
    registerCrashReportAttachments({"/profile/dravik.xml"});
    EXPECT_EQ(protectionOf(block_->attachments).substr(0, 3), "r--");
    // The command line is written only at a crash.
    EXPECT_EQ(protectionOf(block_->commandLine).substr(0, 3), "rw-");
}

TEST_F(InstalledCrashHandler, AttachmentListQuotesEachPathAndEndsWithABlank) {
    registerCrashReportAttachments({"/home/u/.local/share/Corvane Dravik 10.0.0/dravik.xml",
                                    "/home/u/.local/share/Corvane Dravik 10.0.0/dravik_log.txt"});
    // Every path gets its own quotes and a blank behind it, the last one too.
    EXPECT_EQ(std::u16string(block_->attachments),
              u"\"/home/u/.local/share/Corvane Dravik 10.0.0/dravik.xml\" "
              u"\"/home/u/.local/share/Corvane Dravik 10.0.0/dravik_log.txt\" ");
    // Registration happens once; the sealed list is not touched again.
    registerCrashReportAttachments({"/other"});
    EXPECT_EQ(std::u16string(block_->attachments).find(u"/other"), std::u16string::npos);
}

TEST_F(InstalledCrashHandler, AttachmentThatDoesNotFitIsLeftOutWithAllLaterOnes) {
    // Each 250-unit path takes 253 units plus the terminator; a short path after the first that
    // does not fit would fit on its own, but is left out too.
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        std::string path = "/" + std::to_string(i) + "/";
        // Pads to exactly 250 units, whether the number has one digit or two, so the sums below
        // hold for each path.
        path.resize(250, 'p');
        paths.push_back(path);
    }
    paths.push_back("/short");
    registerCrashReportAttachments(paths);
    // Counts the paths that fit, terminator included. With 4096 units, 15 paths leave room for
    // another (15 * 253 + 254 = 4049) and 16 do not (4302), so 16 fit.
    size_t fitting = 0;
    while (fitting * 253 + 250 + 4 <= block_->attachmentCapacity) ++fitting;
    // Some path has to be left out, or the checks below would not test the limit.
    ASSERT_LT(fitting, 40u);
    std::u16string list = block_->attachments;
    EXPECT_EQ(list.size(), fitting * 253);
    // The list ends with a whole entry and not in the middle of a path.
    EXPECT_EQ(list.substr(list.size() - 3), u"p\" ");
    EXPECT_EQ(list.find(u"/short"), std::u16string::npos);
    // Paths are numbered from 0, so with 16 fitting the last one starts with /15/.
    std::string last = std::to_string(fitting - 1);
    EXPECT_NE(list.find(u"\"/" + std::u16string(last.begin(), last.end()) + u"/"), std::u16string::npos);
}

TEST_F(InstalledCrashHandler, CommandLineHasTheReporterLayout) {
    registerCrashReportAttachments({"/p/dravik.xml", "/p/dravik_log.txt"});
    ASSERT_TRUE(formatCrashReporterCommandLine(u"/d/dumps/1234.dmp"));
    // The blanks count: two stand before the -- and one ends the line, since the attachment list
    // is copied with its own trailing blank. The application number goes without quotes.
    std::u16string expected = u"\"" + std::u16string(block_->reporterPath) +
                              u"\" -app 2 -version \"10.0.0\" -revision \"37260MA\" -exe \"" +
                              std::u16string(block_->programPath) +
                              u"\" -dump \"/d/dumps/1234.dmp\"  -- \"/p/dravik.xml\" \"/p/dravik_log.txt\" ";
    EXPECT_EQ(std::u16string(block_->commandLine), expected);
}

TEST_F(InstalledCrashHandler, CommandLineSplitsBackIntoTheSameTexts) {
    // The second path ends in a backslash, which has to be doubled or it would escape the closing
    // quote. The third has two backslashes before a quote, then a tab and a blank.
    const std::vector<std::string> attachments = {"/p/say \"hi\"/dravik.xml", "/p/ends with\\", "/p/\\\\\"\t x"};
    registerCrashReportAttachments(attachments);
    for (const std::string dump :
         {"/d/dumps/1234.dmp", "/d/\"quoted\"/1.dmp", "/d/back\\\"slash\\/1.dmp", "/d/trailing\\\\",
          "/d/tab\there  two\"\"/x.dmp", "/d/\xC3\xA9\xF0\x9F\x98\x80.dmp"}) {
        SCOPED_TRACE(dump);
        // The formatter takes UTF-16. In the last path the accented letter becomes one unit and
        // the emoji a surrogate pair, and both must come back as the same UTF-8.
        std::u16string wide;
        StringUtil::utf8ToWide(dump, wide);
        // May be called again: each call has to replace the line of the round before.
        ASSERT_TRUE(formatCrashReporterCommandLine(wide.c_str()));
        std::string line;
        StringUtil::utf16ToUtf8(block_->commandLine, line);
        std::vector<std::string> expected = {crashtest::toUtf8(block_->reporterPath),
                                             "-app",
                                             "2",
                                             "-version",
                                             "10.0.0",
                                             "-revision",
                                             "37260MA",
                                             "-exe",
                                             crashtest::toUtf8(block_->programPath),
                                             "-dump",
                                             dump,
                                             "--"};
        expected.insert(expected.end(), attachments.begin(), attachments.end());
        // Compares after splitting and not character by character, so what counts is the arguments
        // the reporter would get.
        EXPECT_EQ(ProcessLauncher::splitArguments(line.c_str()), expected);
    }
}

TEST_F(InstalledCrashHandler, CommandLineThatDoesNotFitIsRefused) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        std::string path = "/" + std::to_string(i) + "/";
        path.resize(250, 'q');
        paths.push_back(path);
    }
    registerCrashReportAttachments(paths);
    // With 4096-byte pages, 16 paths take 4048 of the 4096 units. The remaining 48 cannot hold the
    // option names and versions, let alone the two program paths, so the call reports false.
    EXPECT_FALSE(formatCrashReporterCommandLine(u"/d/dumps/1234.dmp"));
}

TEST(CrashHandler, NoHandlerWithoutADataFolder) {
    TempDir folder;
    // A plain file as the parent makes creating the folder fail whatever rights the user has,
    // which missing permissions would not do for root.
    std::string blocker = folder.path() + "file";
    std::ofstream(blocker) << "not a folder";
    ScopedEnv environment("XDG_DATA_HOME", (blocker + "/below").c_str());
    // The failure is not reported by the call itself; it shows in the null block and the empty
    // dump folder.
    startCrashHandler("10.0.0", "37260MA");
    EXPECT_EQ(getCrashReporterLaunchBlock(), nullptr);
    EXPECT_EQ(getCrashDumpFolder(), "");
    // Registration and release have nothing to do.
    registerCrashReportAttachments({"/p/dravik.xml"});
    stopCrashHandler();
    // Without a block there is nowhere to write the line, so the result is false.
    EXPECT_FALSE(formatCrashReporterCommandLine(u"/d/x.dmp"));
}

}  // namespace
