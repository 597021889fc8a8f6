// Crash signatures: the stack rules and GPU status from tables (digests checked against values
// computed by another SHA-256), and real minidumps of a program that crashes on purpose, read
// by our analysis and by Breakpad's own minidump_stackwalk with symbols from its dump_syms.

#include "app/crashreporter/report/CrashSignature.h"
#include "base/HashUtil.h"
#include "support/TempDir.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The defaults describe a trusted frame outside the main module, so a table row spells out only
// what differs. An empty `module` stands for an address that no loaded module covers, and
// `mainModule` matters for programs whose name has no .exe ending.
CrashReportFrame frame(const char* module, uint64_t offset, bool trusted = true, bool mainModule = false) {
    CrashReportFrame f;
    f.module = module;
    f.offset = offset;
    f.trusted = trusted;
    f.mainModule = mainModule;
    return f;
}

// Goes through the public entry point and returns lower-case hex, the form the tables hold. The
// hash starts as zeros, so no leftover bytes can reach the comparison.
std::string signatureOf(const std::vector<CrashReportFrame>& frames) {
    CrashSignature hash{};
    computeStackSignature(frames, hash);
    return hashToHex(hash);
}

// Feeds each input to the hash in pieces of 1, 4, 13, 40 and so on. For "abc" that means 1 byte
// and then the remaining 2. The million-byte input takes 13 pieces, the last one cut to the
// 601,426 bytes left. The empty input never calls `update`, so `final` must also work on a fresh
// object.
TEST(CrashSignatureTest, ShaHashMatchesKnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        ShaHash sha;
        // In uneven pieces: the digest does not depend on how the bytes arrive.
        for (size_t at = 0, piece = 1; at < c.input.size(); at += piece, piece = piece * 3 + 1)
            sha.update(c.input.data() + at, std::min(piece, c.input.size() - at));
        CrashSignature digest{};
        sha.final(digest.data());
        EXPECT_EQ(hashToHex(digest), c.digest);
    }
}

TEST(CrashSignatureTest, StackRules) {
    // The leading 3 is the quality, which takes the place of the first hex digit of the signature.
    // The row with one untrusted frame has the same input text, so its signature is the same
    // string with a 2 in front.
    const std::string walk = "3b5d35c78ad248ba48d06e567e2f767291b0eb18a1ba227ca19c64ec3392d554";
    struct Case {
        const char* name;
        std::vector<CrashReportFrame> frames;
        // The exact text `stackSignatureInput` must build from the frames. Comparing it as well as
        // the signature shows which rule went wrong, where a digest alone would only differ.
        const char* input;
        // In these rows 3 is a walk whose frames are all trusted, 2 a walk with at least one
        // untrusted frame, 1 the fallback to the name of the first known module, and 0 a list that
        // offers neither.
        uint8_t quality;
        std::string hex;  // empty: not fixed
    };
    // In the first row 0x1a2b in game.exe becomes "game.exe!1a2b;", the two DLLs after it share
    // one "sys;", and the frame without a module becomes "?;". An unknown frame does not end a run
    // of system frames: x.dll, unknown, y.dll gives "sys;?;", and another "sys;" appears only
    // after a program frame. With no usable program frame the walk text is dropped and the first
    // module name is used alone.
    const std::vector<Case> cases = {
        {"walk, all trusted",
         {frame("game.exe", 0x1a2b), frame("a.dll", 0x10), frame("b.dll", 0x20), frame("", 0), frame("game.exe", 0x40)},
         "game.exe!1a2b;sys;?;game.exe!40;",
         3,
         walk},
        {"walk, one untrusted",
         {frame("game.exe", 0x1a2b), frame("a.dll", 0x10, false), frame("b.dll", 0x20), frame("", 0),
          frame("game.exe", 0x40)},
         "game.exe!1a2b;sys;?;game.exe!40;",
         2,
         "2" + walk.substr(1)},
        {"first-module rule",
         {frame("", 0), frame("first.dll", 0x10), frame("second.dll", 0x20)},
         "first.dll",
         1,
         "168f7961c4ebed3e0713d259c9227c00d625ae1375c2b1ff9a497e5994bd9c69"},
        {"no module at all", {frame("", 0), frame("", 0)}, "?;?;", 0, ""},
        {"empty list", {}, "", 0, ""},
        {"executable with offset 0 only", {frame("game.exe", 0)}, "?;", 0, ""},
        {"upper-case EXE", {frame("A.EXE", 0x5), frame("x.dll", 1)}, "A.EXE!5;sys;", 3, ""},
        {"a.exe counts", {frame("a.exe", 0xff)}, "a.exe!ff;", 3, ""},
        {"3-character name never", {frame("exe", 0x1), frame("x.dll", 1)}, "exe", 1, ""},
        {".exe alone counts", {frame(".exe", 0x1)}, ".exe!1;", 3, ""},
        {"run of system frames across unknown ones",
         {frame("x.dll", 1), frame("", 0), frame("y.dll", 2), frame("g.exe", 3), frame("z.dll", 4)},
         "sys;?;g.exe!3;sys;",
         3,
         ""},
        {"main module without extension",
         {frame("dravik", 0x1234, true, true), frame("libc.so.6", 0x99), frame("dravik", 0x10, false, true)},
         "dravik!1234;sys;dravik!10;",
         2,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is no valid quality, so a call that forgets to set the output fails in every row,
        // including those that expect 0.
        uint8_t quality = 99;
        EXPECT_EQ(stackSignatureInput(c.frames, quality), c.input);
        EXPECT_EQ(quality, c.quality);
        std::string hex = signatureOf(c.frames);
        // Indexing the digit string turns the expected quality into its hex character, so this
        // check also covers the rows that have no fixed digest.
        EXPECT_EQ(hex[0], "0123456789abcdef"[c.quality]);
        if (!c.hex.empty()) {
            EXPECT_EQ(hex, c.hex);
        }
    }
}

TEST(CrashSignatureTest, GpuStatusAndCrashList) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* hex;  // null: untouched
    };
    // The first two rows hold the same fields in a different order, with different spacing and
    // line ends, and must give the same digest. The rows without a digest show when the file is
    // ignored: no `detector`, a `detector` that is a number, a root that is an array, and text
    // that is not JSON.
    const Case cases[] = {
        {"{\"detector\":\"det\",\"gpuStatus\":5}", "4df8687b6bdd368fd7a4bc7a97c8893ddf2e865a4aa32380d18c19e862f8edee"},
        {"{\r\n\"gpuStatus\":5,\r\n \"detector\" : \"det\"\r\n}\r\n",
         "4df8687b6bdd368fd7a4bc7a97c8893ddf2e865a4aa32380d18c19e862f8edee"},
        {"{\"gpuStatus\":\"s\",\"shaderId\":\"i\",\"marker\":\"m\"}", nullptr},
        {"{\"detector\":5}", nullptr},
        {"[\"detector\"]", nullptr},
        {"not json", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("status.json", c.text);
        CrashSignature hash;
        // A pattern other than zero is needed here: if the function cleared the hash before giving
        // up, a zeroed start would hide it.
        hash.fill(0xAB);
        computeGpuSignature(dir / "status.json", hash);
        if (c.hex) {
            EXPECT_EQ(hashToHex(hash), c.hex);
        } else {
            CrashSignature untouched;
            untouched.fill(0xAB);
            EXPECT_EQ(hash, untouched);
        }
    }
    // All four fields, in order, each with its zero byte.
    dir.write("status.json", "{\"marker\":\"m\",\"shaderId\":\"i\",\"gpuStatus\":\"s\",\"detector\":\"d\"}");
    CrashSignature hash{};
    computeGpuSignature(dir / "status.json", hash);
    ShaHash sha;
    // The length is given because the text contains zero bytes. Seven characters are written out
    // and the literal's own terminator is the eighth byte, so `m` is followed by a zero like the
    // other fields.
    sha.update("d\0s\0i\0m", 8);
    CrashSignature expected{};
    sha.final(expected.data());
    // Replaces the upper half of the first byte with 4 and keeps the lower half, so 0xC7 would
    // become 0x47. In hex the signature then starts with 4, apart from the 0 to 3 of the stack
    // signatures.
    expected[0] = static_cast<uint8_t>((expected[0] & 0x0F) | 0x40);
    EXPECT_EQ(hash, expected);
    // An empty path and a missing file must both leave the hash as it was, here all zeros.
    hash.fill(0);
    computeGpuSignature("", hash);
    computeGpuSignature(dir / "missing.json", hash);
    EXPECT_EQ(hash, CrashSignature{});

    struct ListCase {
        const char* name;
        std::string text;
        std::vector<std::string> attachments;
        std::string status;
    };
    // Only a line feed ends a line, and blank lines are skipped. With CRLF the carriage return
    // stays in the path, so "/g/status.json\r" is attached but not recognised as the status file.
    // The ending is matched with its case, so b.JSON does not replace status.json, and among
    // several matches the last one wins.
    const std::vector<ListCase> lists = {
        {"LF",
         "/g/a.log\n\n/g/status.json\n/g/b.JSON\n",
         {"/g/a.log", "/g/status.json", "/g/b.JSON"},
         "/g/status.json"},
        {"CRLF", "/g/a.log\r\n/g/status.json\r\n", {"/g/a.log\r", "/g/status.json\r"}, ""},
        {"last json wins, no final LF", "/g/1.json\n/g/2.json", {"/g/1.json", "/g/2.json"}, "/g/2.json"},
        {"dot in a folder only", "/g/x.json/file\n", {"/g/x.json/file"}, ""},
        {"empty", "", {}, ""},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        dir.write("list.txt", c.text);
        // The entry already present proves that the reader appends to the list and does not
        // replace it.
        std::vector<std::string> attachments = {"before"};
        std::string status;
        readGpuCrashFileList(dir / "list.txt", attachments, status);
        std::vector<std::string> expectedAttachments = {"before"};
        expectedAttachments.insert(expectedAttachments.end(), c.attachments.begin(), c.attachments.end());
        EXPECT_EQ(attachments, expectedAttachments);
        EXPECT_EQ(status, c.status);
    }
    std::vector<std::string> attachments;
    // With a missing list both outputs must keep their values; the text makes a cleared status
    // visible.
    std::string status = "kept";
    readGpuCrashFileList(dir / "no-such-list.txt", attachments, status);
    EXPECT_TRUE(attachments.empty());
    EXPECT_EQ(status, "kept");
}

// ---- Real dumps ----

struct ReferenceFrame {
    std::string module;
    // Relative to the module's load address. For callers it is the return address as printed, one
    // more than the offset our analysis reports.
    uint64_t offset = 0;
    // The walker's own wording of how it located the frame, taken from the readable report because
    // the machine-readable one lacks it.
    std::string foundBy;
};

class RealDumpTest : public ::testing::Test {
protected:
    // Runs the crashing program once; the path of the dump it left.
    std::string crashOnce() {
        std::string output;
        int code = testsupport::runProgram({DEEP_CRASH_PROGRAM, dir_.path()}, output, false);
        // A process killed by a signal is reported as 128 plus the signal number, 139 for a
        // segmentation fault on Linux. The checks here are EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value; the tests therefore check for an
        // empty path themselves.
        EXPECT_EQ(code, 128 + SIGSEGV) << output;
        std::string path = output.substr(0, output.find('\n'));
        EXPECT_TRUE(fs::is_regular_file(path)) << output;
        return path;
    }

    // Breakpad's own reading of the crashed thread, walking with symbol files that its
    // dump_syms made from the same images (call frame information only, as the reporter does).
    std::vector<ReferenceFrame> referenceWalk(const std::string& dump) {
        std::string machine;
        // This first run has no symbols and serves only to list the modules with the debug file
        // names and identifiers under which the symbol files must be stored.
        EXPECT_EQ(testsupport::runProgram({MINIDUMP_STACKWALK, "-m", dump}, machine, false), 0);
        // Full paths of the modules: the program and what ldd says it loads.
        std::map<std::string, std::string> paths = {
            {fs::path(DEEP_CRASH_PROGRAM).filename().string(), DEEP_CRASH_PROGRAM}};
        std::string ldd;
        testsupport::runProgram({"ldd", DEEP_CRASH_PROGRAM}, ldd);
        // `library` matches lines such as "libc.so.6 => /lib/libc.so.6 (0x...)" and yields name
        // and path. `loader` matches the dynamic loader, which ldd prints as a bare path, so its
        // key is the file name. Entries with no file on disk, such as the vdso, match neither.
        std::regex library(R"((\S+) => (/\S+))"), loader(R"(^\s*(/\S+) \()");
        std::istringstream lddLines(ldd);
        for (std::string line; std::getline(lddLines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, library))
                paths[m[1]] = m[2];
            else if (std::regex_search(line, m, loader))
                paths[fs::path(m[1].str()).filename().string()] = m[1];
        }
        std::string store = dir_ / "symbols";
        std::istringstream lines(machine);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Module|", 0) != 0) continue;
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
            // Field 1 is the module's file name, 3 the debug file and 4 the debug identifier.
            // Modules with no known path are skipped, since there is no image to read symbols
            // from.
            if (fields.size() < 5 || !paths.count(fields[1])) continue;
            std::string symbols;
            if (testsupport::runProgram({DUMP_SYMS, paths[fields[1]]}, symbols, false) != 0) continue;
            std::string cfiOnly;
            std::istringstream symbolLines(symbols);
            for (std::string s; std::getline(symbolLines, s);) {
                // Leaving out the function records has a second effect: with no function name to
                // refer to, the walker prints each offset from the start of the module, which is
                // the number our frames carry.
                if (s.rfind("MODULE ", 0) == 0 || s.rfind("STACK CFI", 0) == 0) cfiOnly += s + "\n";
            }
            // Breakpad looks up symbols as debug file, identifier, then debug file plus ".sym". A
            // file stored elsewhere would not be found, and the walk would fall back to weaker
            // methods.
            fs::create_directories(store + "/" + fields[3] + "/" + fields[4]);
            std::ofstream(store + "/" + fields[3] + "/" + fields[4] + "/" + fields[3] + ".sym") << cfiOnly;
            ++symbolFiles_;
        }

        std::string walked, readable;
        // Two reports of the same walk are needed: the machine-readable one has modules and
        // offsets in fixed fields, the readable one says how each frame was found.
        EXPECT_EQ(testsupport::runProgram({MINIDUMP_STACKWALK, "-m", dump, store}, walked, false), 0);
        EXPECT_EQ(testsupport::runProgram({MINIDUMP_STACKWALK, dump, store}, readable, false), 0);
        std::string crashed;
        std::vector<ReferenceFrame> frames;
        std::istringstream walkedLines(walked);
        for (std::string line; std::getline(walkedLines, line);) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
            // The Crash line comes before the frames and names the index of the crashed thread in
            // field 3. Frame lines start with their thread index, so comparing field 0 keeps that
            // thread alone.
            if (fields.size() >= 4 && fields[0] == "Crash") crashed = fields[3];
            if (fields.size() >= 7 && !crashed.empty() && fields[0] == crashed) {
                ReferenceFrame f;
                f.module = fields[2];
                f.offset = std::stoull(fields[6], nullptr, 16);
                frames.push_back(f);
            }
        }
        // How each frame of the crashed thread was found, from the readable report.
        std::istringstream readableLines(readable);
        bool inCrashed = false;
        size_t index = 0;
        for (std::string line; std::getline(readableLines, line);) {
            if (line.rfind("Thread ", 0) == 0) inCrashed = line.find("(crashed)") != std::string::npos;
            if (line.rfind("Loaded modules", 0) == 0) inCrashed = false;
            // Matches the n-th "Found by" text to the n-th frame, relying on both reports listing
            // frames in the same order. The 10 used below is the length of "Found by: ".
            auto at = line.find("Found by: ");
            if (inCrashed && at != std::string::npos && index < frames.size())
                frames[index++].foundBy = line.substr(at + 10);
        }
        return frames;
    }

    TempDir dir_;
    int symbolFiles_ = 0;
};

TEST_F(RealDumpTest, FramesMatchBreakpadsOwnWalkAndSignaturesRepeat) {
    std::string first = crashOnce();
    std::string second = crashOnce();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    // The stale entry must be gone after a successful analysis; if frames were appended, the size
    // comparison with the reference would fail.
    std::vector<CrashReportFrame> frames = {frame("stale", 1)};
    ASSERT_TRUE(analyzeMinidump(first, frames));
    std::vector<ReferenceFrame> reference = referenceWalk(first);
    EXPECT_GE(symbolFiles_, 2);  // the program and at least the C library
    ASSERT_FALSE(reference.empty());
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(frames.size(), reference.size());
    const std::string program = fs::path(DEEP_CRASH_PROGRAM).filename().string();
    // Any other wording, such as stack scanning, is a guess by the walker and has to come out as
    // untrusted.
    const std::set<std::string> trustedWays = {"given as instruction pointer in context", "call frame info",
                                               "simulating a return from leaf function"};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " " + reference[i].module + " " + reference[i].foundBy);
        EXPECT_EQ(frames[i].module, reference[i].module);
        // The walker's callers carry the return address minus one (inside the call), which is
        // what we hash; minidump_stackwalk prints the return address itself.
        if (!frames[i].module.empty()) {
            // A caller printed as 0x1240 must be 0x123f in our list. Frame 0 holds the instruction
            // pointer itself, so it is compared without the adjustment.
            EXPECT_EQ(frames[i].offset + (i == 0 ? 0 : 1), reference[i].offset);
        }
        // A frame without a module is never trusted, however it was found.
        EXPECT_EQ(frames[i].trusted, !frames[i].module.empty() && trustedWays.count(reference[i].foundBy) == 1);
        EXPECT_EQ(frames[i].mainModule, frames[i].module == program);
    }
    // The crash is in our own code three calls deep: the first frame is the context's, the
    // program's own callers are found by call frame information.
    EXPECT_EQ(frames[0].module, program);
    EXPECT_EQ(reference[0].foundBy, "given as instruction pointer in context");
    EXPECT_TRUE(frames[0].trusted);
    ASSERT_GE(frames.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(frames[i].module, program);
        EXPECT_EQ(reference[i].foundBy, "call frame info");
        EXPECT_TRUE(frames[i].trusted);
    }

    // The same crash again gives the same signature, made by the frame walk.
    std::vector<CrashReportFrame> again;
    // The second dump comes from a separate process, so the signature may depend only on offsets
    // inside modules and not on where they were loaded.
    ASSERT_TRUE(analyzeMinidump(second, again));
    std::string a = signatureOf(frames), b = signatureOf(again);
    EXPECT_EQ(a, b);
    // A leading 1 or 0 would mean that the walk found no usable program frame and a fallback made
    // the signature, which could also repeat and pass the comparison above.
    EXPECT_TRUE(a[0] == '2' || a[0] == '3') << a;
    uint8_t quality = 0;
    std::string input = stackSignatureInput(frames, quality);
    // `rfind` with position 0 tests for a prefix: the hashed text has to begin with the program's
    // own crashing frame, not with "sys;" or "?;".
    EXPECT_EQ(input.rfind(program + "!", 0), 0u) << input;
}

TEST_F(RealDumpTest, UnreadableDumpsLeaveTheListUntouched) {
    std::string dump = crashOnce();
    ASSERT_FALSE(dump.empty());
    std::ifstream in(dump, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the 32 and 200 byte cuts below really shorten the dump.
    ASSERT_GT(bytes.size(), 1000u);

    std::string garbage(bytes.size(), '\0');
    // A fixed pattern starting 0x07, 0x8A, 0x0D. It repeats from run to run and does not begin
    // with the "MDMP" signature of a minidump, while its length equals that of a real one.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    // The cases fail at increasing depth: nothing to read, a wrong signature, a header with no
    // stream directory behind it, and a file that ends before its stream data.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"garbage", garbage},
        {"header only", bytes.substr(0, 32)},
        {"cut after the directory", bytes.substr(0, 200)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        dir_.write("bad.dmp", content);
        // Success replaces the list, as the previous test shows, so a failure must be noticed
        // before the caller's frames are touched.
        std::vector<CrashReportFrame> frames = {frame("kept", 7)};
        EXPECT_FALSE(analyzeMinidump(dir_ / "bad.dmp", frames));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].module, "kept");
    }
    std::vector<CrashReportFrame> frames = {frame("kept", 7)};
    EXPECT_FALSE(analyzeMinidump(dir_ / "missing.dmp", frames));
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
