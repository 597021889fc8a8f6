// The report archive read back by minizip's reader and by zipinfo; "sysinfo.txt" against what
// the system's own tools say; the diagnostic tool with the stand-in (checked by xmllint) and
// with misbehaving fakes.

#include "app/crashreporter/report/ReportArchive.h"
#include "app/crashreporter/report/SystemInfo.h"
#include "support/TempDir.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// One ZIP entry as minizip's reader returns it. The fields come from the central directory, except
// data, which holds the decompressed bytes so that tests can compare them with the source file.
// date is the decoded form of the packed dosDate.
struct Entry {
    std::string name;
    int method = 0;
    tm_unz date{};
    uLong dosDate = 0;
    std::string data;
};

// Every entry through minizip's own reader, from a copy of the archive on disk.
std::vector<Entry> readArchive(const CrashReportArchive& archive, const std::string& path) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. With a named stream still open, unzOpen below could find a file whose last bytes, the
    // ones holding the ZIP end record, are not written yet.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
    std::vector<Entry> entries;
    // An archive without entries is the 22-byte end record alone, which minizip will not open.
    if (archive.size() == 22 && std::memcmp(archive.data(), "PK\5\6", 4) == 0) return entries;
    unzFile zip = unzOpen(path.c_str());
    // ASSERT_NE cannot be used here, since gtest's fatal assertions return without a value and
    // this function returns a vector. The failure is therefore recorded first and the null handle
    // is handled by the early return.
    EXPECT_NE(zip, nullptr);
    if (!zip) return entries;
    unz_global_info global{};
    unzGetGlobalInfo(zip, &global);
    EXPECT_EQ(global.size_comment, 0u);
    // The loop ends at the end-of-list status and just the same at an error, so a damaged
    // directory shows up as too few entries. Callers notice that because they compare the names or
    // the count.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        Entry entry;
        unz_file_info info{};
        char name[512];
        EXPECT_EQ(unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        entry.name = name;
        entry.method = static_cast<int>(info.compression_method);
        entry.date = info.tmu_date;
        entry.dosDate = info.dosDate;
        EXPECT_EQ(info.size_file_extra, 0u);
        EXPECT_EQ(info.size_file_comment, 0u);
        EXPECT_EQ(info.external_fa, 0u);
        // internal_fa is not checked: zlib marks entries it finds to be text, whatever we pass.
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        // The size recorded in the directory decides how much is read. A successful read returns
        // exactly that many bytes, so a shorter entry fails the comparison. An empty entry skips
        // the read, having no buffer to fill.
        entry.data.resize(info.uncompressed_size);
        if (!entry.data.empty()) {
            EXPECT_EQ(unzReadCurrentFile(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())),
                      static_cast<int>(entry.data.size()));
        }
        // minizip compares the CRC when an entry is closed after all of its bytes were read, and
        // returns an error code if it differs. This close is therefore the content check and has
        // to follow the full read above.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC of " << name;
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes from 33 to 93, from the remainder 0 to 60 plus 33. The C++ standard fixes the output of
// mt19937, so a seed gives the same content in each run, and different seeds keep the test files
// distinguishable.
std::string randomBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() % 61 + 33);  // text-like, so it compresses a little
    return bytes;
}

// Writes a shell script that can be started directly as the diagnostic tool: the "#!" line names
// the interpreter and the mode bits allow the execution. Using a name again replaces the earlier
// script, as the table test below does in its loop.
std::string writeTool(const TempDir& dir, const std::string& name, const std::string& script) {
    dir.write(name, "#!/bin/sh\n" + script);
    chmod((dir / name).c_str(), 0755);
    return dir / name;
}

// Directory iteration has no defined order, so the names are sorted before they are compared. The
// iterator throws if the folder does not exist; callers create it first.
std::vector<std::string> dataFolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReportArchiveTest, EntriesInOrderWithTheFixedFormatAsZipinfoAndMinizipReadThem) {
    TempDir dir;
    dir.write("dumps/crash.dmp", randomBytes(300000, 1));
    dir.write("profile/dravik.xml", "<settings/>\n");
    dir.write("profile/dravik_log.txt", randomBytes(5000000, 2));
    dir.write("profile/almost.txt", randomBytes(4999999, 3));
    dir.write("profile/empty.txt", "");
    dir.write("other/dravik.xml", "second file of the same name\n");
    fs::create_directories(dir / "data");
    // The tool receives its output path as the third argument, so the script writes to "$3".
    // printf adds no line end, which lets the entry be compared with the exact string further
    // down.
    std::string tool = writeTool(dir, "tool", "printf '<?xml version=\"1.0\"?><DxDiag/>' > \"$3\"\n");

    ReportContents contents;
    contents.dumpPath = dir / "dumps/crash.dmp";
    contents.dataFolder = dir / "data";
    contents.diagnosticTool.program = tool;
    contents.summary.exeDir = dir.path();
    // The list mixes the edge cases: a missing file, an empty one, one of exactly 5,000,000 bytes,
    // one a byte shorter, and two files that share a name but lie in different folders.
    contents.attachments = {dir / "profile/dravik.xml",     dir / "profile/missing.txt", dir / "profile/empty.txt",
                            dir / "profile/dravik_log.txt", dir / "profile/almost.txt",  dir / "other/dravik.xml"};
    CrashReportArchive archive;
    ASSERT_TRUE(archive.open());
    ASSERT_TRUE(fillCrashReportArchive(archive, contents));
    ASSERT_TRUE(archive.close());
    EXPECT_FALSE(archive.isOpen());
    EXPECT_TRUE(dataFolderFiles(dir / "data").empty()) << "the temporary diagnostic file was left behind";

    std::vector<Entry> entries = readArchive(archive, dir / "report.zip");
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    // The three fixed entries come first, then the attachments in the order given. Of the six
    // attachments, missing.txt and empty.txt leave no entry, while the second dravik.xml keeps its
    // name without being renamed or merged, so 3 + 4 = 7 entries remain.
    EXPECT_EQ(names, (std::vector<std::string>{"dump.dmp", "dxdiag.xml", "sysinfo.txt", "dravik.xml", "dravik_log.txt",
                                               "almost.txt", "dravik.xml"}));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.method, Z_DEFLATED);
        EXPECT_EQ(e.date.tm_year, 2016u);
        // minizip counts months from 0, so January is 0, while days count from 1.
        EXPECT_EQ(e.date.tm_mon, 0u);
        EXPECT_EQ(e.date.tm_mday, 1u);
        EXPECT_EQ(e.date.tm_hour + e.date.tm_min + e.date.tm_sec, 0u);
    }
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].data, readWhole(contents.dumpPath));
    EXPECT_EQ(entries[1].data, "<?xml version=\"1.0\"?><DxDiag/>");
    EXPECT_EQ(entries[3].data, "<settings/>\n");
    std::string log = readWhole(dir / "profile/dravik_log.txt");
    // At 5,000,000 bytes a log is cut in the middle: the first and the last 2,499,900 bytes stay,
    // 4,999,800 together, and the marker adds 40. The 200 bytes between them are lost. almost.txt,
    // one byte shorter, is stored whole.
    ASSERT_EQ(entries[4].data.size(), 4999840u);
    EXPECT_EQ(entries[4].data, log.substr(0, 2499900) + truncationMarker + log.substr(5000000 - 2499900));
    EXPECT_EQ(entries[5].data, readWhole(dir / "profile/almost.txt"));
    EXPECT_EQ(entries[6].data, "second file of the same name\n");

    // zipinfo, which shares nothing with minizip: deflate at maximum ("defX"), the fixed date,
    // no ZIP64 (every entry needs version 2.0 to extract, no ZIP64 end record).
    std::string listing;
    ASSERT_EQ(testsupport::runProgram({"zipinfo", dir / "report.zip"}, listing), 0) << listing;
    // The groups are permissions, version, size, method, date, time and name, with the columns
    // between them matched but not captured. Heading and total lines do not fit the pattern and
    // are skipped. A name containing a blank would be skipped too, so the test uses none.
    std::regex line(R"((\S+)\s+(\d\.\d)\s+\S+\s+(\d+)\s+\S+\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
    std::vector<std::string> listed;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        SCOPED_TRACE(text);
        EXPECT_EQ(m[4], "defX");
        EXPECT_EQ(m[5], "16-Jan-01");
        EXPECT_EQ(m[6], "00:00");
        listed.push_back(m[7]);
    }
    // Besides the order, this proves that the pattern matched the listing at all; without it, a
    // changed zipinfo layout would let the loop above pass without checking anything.
    EXPECT_EQ(listed, names);
    std::string verbose;
    ASSERT_EQ(testsupport::runProgram({"zipinfo", "-v", dir / "report.zip"}, verbose), 0);
    std::regex extract(R"(minimum software version required to extract:\s+(\S+))");
    int versions = 0;
    for (std::sregex_iterator it(verbose.begin(), verbose.end(), extract), end; it != end; ++it, ++versions)
        EXPECT_EQ((*it)[1], "2.0");
    // One version line per entry must have been found, otherwise the "2.0" comparison could pass
    // on no matches.
    EXPECT_EQ(versions, 7);
    std::string lower = verbose;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("zip64"), std::string::npos) << "ZIP64 records";
    std::string test;
    // "unzip -t" decompresses each entry and compares its CRC without writing files, and exits
    // with 0 when it finds no error.
    EXPECT_EQ(testsupport::runProgram({"unzip", "-tq", dir / "report.zip"}, test), 0) << test;
}

// Builds the archive twice from unchanged input. Entry dates taken from the clock or from the
// files would make the rounds differ sooner or later. The log of 6,000,000 bytes is over the
// cutting limit, so the shortened form has to be repeatable as well.
TEST(ReportArchiveTest, TheSameFilesGiveTheSameBytes) {
    TempDir dir;
    dir.write("a.dmp", randomBytes(100000, 4));
    dir.write("log.txt", randomBytes(6000000, 5));
    std::string first;
    for (int round = 0; round < 2; ++round) {
        CrashReportArchive archive;
        ASSERT_TRUE(archive.open());
        ASSERT_TRUE(zipAddFile(archive, dir / "a.dmp", "dump.dmp"));
        std::string text = "fixed text\n";
        MemoryBufferedFile memory(text.data(), static_cast<uint32_t>(text.size()));
        ASSERT_TRUE(zipAddBuffer(archive, memory, "sysinfo.txt"));
        addAttachment(archive, dir / "log.txt");
        ASSERT_TRUE(archive.close());
        std::string bytes(reinterpret_cast<const char*>(archive.data()), archive.size());
        // The comparison is made inside EXPECT_TRUE, because EXPECT_EQ would print two archives of
        // several megabytes when they differ.
        if (round == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "archives differ";
    }
    // Two equal but nearly empty archives would also pass the comparison. The random text shrinks
    // to roughly three quarters, so the dump alone stays below 100,000 bytes and the log must be
    // present to exceed it.
    EXPECT_GT(first.size(), 100000u);
}

TEST(ReportArchiveTest, EdgesOfEntries) {
    TempDir dir;
    CrashReportArchive archive;
    // Nothing can be added before the archive is open.
    dir.write("x.txt", "x");
    // Refusal depends on the archive's state here, not on the file, which exists. The same
    // function accepts a missing file once the archive is open.
    EXPECT_FALSE(zipAddFile(archive, dir / "x.txt", "x.txt"));
    ASSERT_TRUE(archive.open());
    // A missing dump gives an empty entry (and the filling goes on).
    EXPECT_TRUE(zipAddFile(archive, dir / "missing.dmp", "dump.dmp"));
    MemoryBufferedFile closed;
    EXPECT_TRUE(zipAddBuffer(archive, closed, "closed.txt"));
    addAttachment(archive, dir.path());  // a folder: no entry
    addAttachment(archive, dir / "x.txt");
    ASSERT_TRUE(archive.close());
    EXPECT_FALSE(archive.close());  // the writer is closed exactly once
    std::vector<Entry> entries = readArchive(archive, dir / "r.zip");
    // The add before opening and the folder left nothing behind. A missing dump still keeps its
    // place with an empty entry, whereas addAttachment drops what it cannot read as a file.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "dump.dmp");
    EXPECT_TRUE(entries[0].data.empty());
    EXPECT_EQ(entries[1].name, "closed.txt");
    EXPECT_EQ(entries[2].name, "x.txt");
}

// Returns the value of the first line that begins with the key and "=". Searching at position 0
// alone keeps "app_disk" from matching "app_disk_free=...". An absent key gives "<missing>", which
// differs from the empty string of a line such as "cpu=".
std::string summaryValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "<missing>";
}

TEST(ReportArchiveTest, SystemSummaryAgreesWithTheSystemsOwnTools) {
    TempDir dir;
    SystemSummary summary;
    summary.exeDir = dir.path();
    summary.autoSubmit = true;
    summary.gpuCrash = false;
    // Built before inHouse and reportUser are set, so this is the public form; the second text
    // comes from the same structure with those two set and both flags swapped.
    std::string publicText = buildSystemSummary(summary);
    summary.inHouse = true;
    summary.reportUser = "Zoë Tester";
    summary.gpuCrash = true;
    summary.autoSubmit = false;
    std::string inHouseText = buildSystemSummary(summary);

    const std::string first =
        "# More info is available in the dump. Run '.dumpdebug' in WinDBG and look at the SystemInfoStream, "
        "SystemMemoryInfoStream, and ProcessVmCountersStream.\n";
    EXPECT_EQ(publicText.rfind(first, 0), 0u);
    // The pattern must match the whole text, so an additional, missing or moved line fails. cpu
    // may be empty, while os must have a value.
    std::regex layout(
        R"(# More[^\n]*\nauto=true\nos=[^\n]+\ncpu=[^\n]*\nram_total=\d+\napp_disk_free=\d+\napp_disk_ssd=(true|false)\ngpu_crash=false\n)");
    EXPECT_TRUE(std::regex_match(publicText, layout)) << publicText;
    EXPECT_EQ(summaryValue(publicText, "username"), "<missing>");
    EXPECT_EQ(summaryValue(inHouseText, "username"), "Zoë Tester");
    EXPECT_EQ(summaryValue(inHouseText, "auto"), "false");
    EXPECT_EQ(summaryValue(inHouseText, "gpu_crash"), "true");
    std::istringstream inHouseLines(inHouseText);
    std::vector<std::string> keys;
    // The opening remark contains no "=", so find returns npos and substr keeps the entire line.
    // That is why the first expected key is the remark without its line end.
    for (std::string line; std::getline(inHouseLines, line);) keys.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(keys, (std::vector<std::string>{first.substr(0, first.size() - 1), "auto", "username", "os", "cpu",
                                              "ram_total", "app_disk_free", "app_disk_ssd", "gpu_crash"}));

    // os: the kernel release as uname prints it.
    std::string release, machine;
    testsupport::runProgram({"uname", "-r"}, release);
    testsupport::runProgram({"uname", "-m"}, machine);
    // A match keeps iterators into the string that was searched. Each tool's output therefore
    // stays unchanged until the groups taken from it have been used.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(release, m, std::regex(R"(^(\d+)\.(\d+))")));
    // The output of uname still ends in a line feed, hence the comparison with "x86_64\n". A
    // release of "6.1.0-18" on such a machine gives "Linux 6.1 64-bit".
    std::string expectedOs = "Linux " + m[1].str() + "." + m[2].str() + (machine == "x86_64\n" ? " 64-bit" : "");
    EXPECT_EQ(summaryValue(publicText, "os"), expectedOs);
    // cpu: lscpu's model name.
    std::string lscpu;
    testsupport::runProgram({"lscpu"}, lscpu);
    // lscpu does not print a model name on each machine; without one the comparison is left out.
    if (std::regex_search(lscpu, m, std::regex(R"(Model name:\s+([^\n]*))"))) {
        EXPECT_EQ(summaryValue(publicText, "cpu"), m[1].str());
    }
    // ram_total: free's total.
    std::string freeOutput;
    testsupport::runProgram({"free", "-b"}, freeOutput);
    ASSERT_TRUE(std::regex_search(freeOutput, m, std::regex(R"(Mem:\s+(\d+))")));
    EXPECT_EQ(summaryValue(publicText, "ram_total"), m[1].str());
    // app_disk_free: df's available bytes, give or take what other tests write meanwhile.
    std::string df;
    testsupport::runProgram({"df", "--output=avail", "-B1", dir.path()}, df);
    ASSERT_TRUE(std::regex_search(df, m, std::regex(R"((\d+)\s*$)")));
    double ours = std::stod(summaryValue(publicText, "app_disk_free"));
    // The tolerance is 256 MiB, or 268,435,456 bytes, because free space moves between the summary
    // and the call of df.
    EXPECT_NEAR(ours, std::stod(m[1].str()), 256.0 * 1024 * 1024);
    // app_disk_ssd: lsblk's rotational flag of the disk under the folder; no block device
    // (overlay, tmpfs) means false.
    std::string source;
    testsupport::runProgram({"findmnt", "-no", "SOURCE", "--target", dir.path()}, source);
    // findmnt may append the mounted subfolder in brackets: "/dev/sda2[/@home]" becomes
    // "/dev/sda2". Without a cut the name would not be a device that lsblk knows.
    source = source.substr(0, source.find_first_of("\n["));
    std::string expectedSsd = "false";
    if (source.rfind("/dev/", 0) == 0) {
        std::string rota;
        testsupport::runProgram({"lsblk", "-no", "ROTA", source}, rota);
        // lsblk can print several lines for stacked devices. A mixture of 0 and 1 counts as
        // rotating, and so does output without any digit.
        if (rota.find('0') != std::string::npos && rota.find('1') == std::string::npos) expectedSsd = "true";
    }
    EXPECT_EQ(summaryValue(publicText, "app_disk_ssd"), expectedSsd) << source;

    // A folder whose volume cannot be asked: no app_disk_free line.
    summary.exeDir = dir / "no/such/folder";
    std::string without = buildSystemSummary(summary);
    EXPECT_EQ(summaryValue(without, "app_disk_free"), "<missing>");
    EXPECT_EQ(summaryValue(without, "app_disk_ssd"), "false");
}

TEST(ReportArchiveTest, OsTextFromKernelRelease) {
    struct Case {
        const char* release;
        const char* machine;
        const char* text;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", "x86_64", "Linux 6.1 64-bit"},
        {"5.10.0", "i686", "Linux 5.10 32-bit"},
        {"6.6.12-arm", "aarch64", "Linux 6.6"},
        {"4.19", "x86_64", "Linux 4.19 64-bit"},
        {"odd", "x86_64", "Linux 0.0 64-bit"},
    };
    // The first two numbers of the release are kept and the rest is ignored, so "6.1.0-18-amd64"
    // gives 6.1. A release without numbers becomes 0.0, and a machine name other than the two
    // known ones adds no bit width.
    for (const Case& c : cases) EXPECT_EQ(SystemInfo::formatOsVersion(c.release, c.machine), c.text) << c.release;
}

// gtest builds a new fixture for each test, so each has its own folder. The "data" folder inside
// it receives the tool's temporary output, and the scripts and the finished archive lie outside
// it, which lets the tests demand that it is empty afterwards.
class DiagnosticToolTest : public ::testing::Test {
protected:
    // Runs the tool into a fresh archive; the entries that came out.
    std::vector<Entry> run(const DiagnosticTool& tool) {
        CrashReportArchive archive;
        EXPECT_TRUE(archive.open());
        addDiagnosticOutput(archive, dir_ / "data", tool);
        EXPECT_TRUE(archive.close());
        return readArchive(archive, dir_ / "out.zip");
    }
    void SetUp() override { fs::create_directories(dir_ / "data"); }

    TempDir dir_;
};

TEST_F(DiagnosticToolTest, StandInOutputIsWellFormedXml) {
    DiagnosticTool tool = defaultDiagnosticTool(fs::path(DXDIAG_STAND_IN).parent_path().string());
    // Fatal, because running some other program would make the checks below meaningless.
    ASSERT_EQ(tool.program, DXDIAG_STAND_IN);
    std::vector<Entry> entries = run(tool);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "dxdiag.xml");
    // xmllint needs a file, so the entry's content is written out again. With "--noout" it just
    // parses, and exit code 0 means well-formed.
    dir_.write("dxdiag.xml", entries[0].data);
    std::string lint;
    EXPECT_EQ(testsupport::runProgram({"xmllint", "--noout", dir_ / "dxdiag.xml"}, lint), 0) << lint;
    EXPECT_NE(entries[0].data.find("<OperatingSystem>"), std::string::npos);
    EXPECT_NE(entries[0].data.find("<Processor>"), std::string::npos);
    EXPECT_TRUE(dataFolderFiles(dir_ / "data").empty());
}

TEST_F(DiagnosticToolTest, OutputSizesAndToolsThatCannotStart) {
    struct Case {
        const char* name;
        std::string script;
        bool entry;
    };
    const std::vector<Case> cases = {
        {"4,999,999 bytes", "head -c 4999999 /dev/zero | tr '\\0' x > \"$3\"\n", true},
        {"exactly 5,000,000 bytes", "head -c 5000000 /dev/zero | tr '\\0' x > \"$3\"\n", false},
        {"empty output", ": > \"$3\"\n", false},
        {"no output", "exit 0\n", false},
        {"failing tool with output", "echo '<x/>' > \"$3\"; exit 3\n", true},  // the exit code is not examined
        {"arguments as given", "[ \"$1\" = /whql:off ] && [ \"$2\" = /x ] && [ $# = 3 ] && echo ok > \"$3\"\n", true},
    };
    // The size limit excludes its own value: 4,999,999 bytes are taken and 5,000,000 are not. In
    // the arguments row the script writes its file only if the count and the first two arguments
    // fit, so a wrong call appears as a missing entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosticTool tool{writeTool(dir_, "tool", c.script)};
        std::vector<Entry> entries = run(tool);
        EXPECT_EQ(entries.size(), c.entry ? 1u : 0u);
        EXPECT_TRUE(dataFolderFiles(dir_ / "data").empty());
    }
    // A tool that cannot start collects nothing and deletes nothing.
    dir_.write("data/keep.txt", "kept");
    // One path names no file and the other is empty. keep.txt must survive both, which shows that
    // cleaning up does not empty the folder.
    for (std::string program : {dir_ / "missing-tool", std::string()}) {
        std::vector<Entry> entries = run(DiagnosticTool{program});
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(dataFolderFiles(dir_ / "data"), std::vector<std::string>{"keep.txt"});
    }
    // No data folder: the tool is not run at all.
    std::string marker = dir_ / "ran";
    // The script leaves a marker file as proof of having run; its absence shows that an empty
    // folder name stops the work before the start.
    DiagnosticTool tool{writeTool(dir_, "tool", "touch '" + marker + "'\n")};
    CrashReportArchive archive;
    ASSERT_TRUE(archive.open());
    addDiagnosticOutput(archive, "", tool);
    EXPECT_FALSE(fs::exists(marker));
}

// Reads the state letter from /proc. A zombie counts as ended, since it has stopped running and
// merely waits for its parent. A file that cannot be read means that the process is gone.
bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return false;
    // The program name stands in brackets and may itself contain ")" or blanks, so the last
    // bracket is the reliable mark. In "123 (sh) S 1" it is at index 7 and the state at 9.
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST_F(DiagnosticToolTest, AToolThatOutlivesTheLimitIsEndedWithItsChildren) {
    // The tool writes its output, starts a child and waits for it: it never ends by itself.
    std::string pids = dir_ / "pids";
    // The shell writes its own id ($$) and that of the sleeping child ($!) into a file outside the
    // data folder. The output is complete before the wait begins, so a missing entry shows that
    // the output of a tool over the limit is discarded.
    DiagnosticTool tool{
        writeTool(dir_, "slow-tool", "echo '<x/>' > \"$3\"\nsleep 600 &\necho $$ $! > '" + pids + "'\nwait\n")};
    ASSERT_EQ(tool.timeLimitMs, 15000u);  // the real limit
    // This call lasts about as long as the limit, 15 seconds.
    std::vector<Entry> entries = run(tool);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(dataFolderFiles(dir_ / "data").empty()) << "temporary file left behind";
    std::ifstream in(pids);
    pid_t shell = 0, child = 0;
    // Both ids must be read, which also proves that the script got as far as starting its child.
    // With the initial zeros the checks below would pass for no reason.
    ASSERT_TRUE(in >> shell >> child);
    // The kill is delivered at once; the processes may take a moment to be reaped.
    for (int i = 0; i < 2000 && (processAlive(shell) || processAlive(child)); ++i) usleep(1000);
    // The loop has waited up to about two seconds, 2000 rounds of one millisecond, before this is
    // judged. The child is checked as well because ending the shell alone would leave the sleep
    // running.
    EXPECT_FALSE(processAlive(shell));
    EXPECT_FALSE(processAlive(child));
}

}  // namespace
