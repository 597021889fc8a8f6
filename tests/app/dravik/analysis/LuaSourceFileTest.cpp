// Lua source files as the checker and the stored text see them, and the two resolvers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "support/TempDir.h"

namespace {

// Whole seconds from one base, so the same offset is the same time to the nanosecond.
void setTime(const std::string& path, int seconds) {
    // Static, so the clock is read once for the whole test program. Reading it on each call could
    // give two calls with the same offset different times when a second passes between them, and
    // the same-time case of the resolver test would then reload.
    static const auto base =
        std::chrono::time_point_cast<std::chrono::seconds>(std::filesystem::file_time_type::clock::now());
    std::filesystem::last_write_time(path, base + std::chrono::seconds(seconds));
}

// Bypasses the disk: the raw text is set by hand, and preprocess() derives analysedText and
// lineTable from it. The tests below can therefore check the text rules without a resolver or a
// file time.
LuaSourceFile fromText(const std::string& text) {
    LuaSourceFile file("t.lua");
    file.rawText = text;
    file.preprocess();
    return file;
}

}  // namespace

TEST(LuaSourceFile, ByteOrderMarkAndLineFeedsOnly) {
    // The escape \xBF ends at the l because l is not a hexadecimal digit; a text starting with a
    // letter from a to f would be swallowed by it.
    LuaSourceFile file = fromText("\xEF\xBB\xBFlocal a = 1\r\nb = 2\n");
    EXPECT_EQ(file.rawText, "local a = 1\r\nb = 2\n");
    EXPECT_EQ(file.analysedText, file.rawText);
    // Two line feeds give three lines. The first line is 11 characters plus \r\n, so the second
    // starts at 13; that one is 6 long, so the empty last line starts at 19, the length of the
    // text.
    ASSERT_EQ(file.lineTable.size(), 3u);
    EXPECT_EQ(file.lineTable[0].start, 0u);
    EXPECT_EQ(file.lineTable[1].start, 13u);  // the carriage return stays part of line 0
    EXPECT_EQ(file.lineTable[2].start, 19u);
}

TEST(LuaSourceFile, MarkersMapColumnsBackByWhatWasRemovedBeforeThem) {
    struct Case {
        const char* text;
        const char* analysed;
        // Total number of characters taken out of the line, the sum over its markers.
        uint32_t removed;
        std::vector<std::pair<uint32_t, uint32_t>> columns;  // checker column -> stored column
    };
    // In the two-marker row, b is at checker column 5 and has only the 8 characters of --#debug
    // removed before it, giving 13. c at column 10 has 8 + 10 removed before it, giving 28. The
    // last row holds an incomplete marker, which stays in the text and shifts nothing.
    const Case cases[] = {
        // The Part's example: print starts at checker column 13, stored column 21.
        {"local a = 1 --#debug print(a)", "local a = 1  print(a)", 8, {{0, 0}, {6, 6}, {11, 11}, {13, 21}, {20, 28}}},
        {"--#profile x()", " x()", 10, {{0, 10}, {1, 11}}},
        // Both markers: each adds only after itself, together 18.
        {"a() --#debug b() --#profile c()", "a()  b()  c()", 18, {{0, 0}, {3, 3}, {5, 13}, {10, 28}}},
        {"--#debug--#debug f()", " f()", 16, {{1, 17}}},
        {"x = '--#deb'", "x = '--#deb'", 0, {{5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LuaSourceFile file = fromText(c.text);
        EXPECT_EQ(file.analysedText, c.analysed);
        ASSERT_EQ(file.lineTable.size(), 1u);
        EXPECT_EQ(file.lineTable[0].removed, c.removed);
        for (const auto& [checker, stored] : c.columns) EXPECT_EQ(file.storedColumn(0, checker), stored) << checker;
        // The markers must stay in the raw text, since stored columns and editor offsets count
        // them.
        EXPECT_EQ(file.rawText, c.text);
    }
    LuaSourceFile twoLines = fromText("a = 1\n--#debug print(a)\n");
    EXPECT_EQ(twoLines.editorOffset(1, 1), 6 + 9);
    EXPECT_EQ(twoLines.editorOffset(0, 4), 4);
    // A line past the end of the table gives offset 0 instead of an out-of-range read.
    EXPECT_EQ(twoLines.editorOffset(5, 0), 0);
}

TEST(LuaSourceFile, LuaDocFunctionByLineOfThePosition) {
    LuaSourceFile file = fromText("---Adds\n-- @param integer a first\nfunction add(a)\nend\n");
    LuaSymbol function("add", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    function.position = static_cast<int32_t>(file.rawText.find("add("));
    const LuaDocFunction* doc = file.findLuaDocFunction(function);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->name, "add");
    // The name is still "add", but offset 0 lies on the comment's line, so the name alone does not
    // find the documentation. The position -1 below lies on no line and must give null as well.
    function.position = 0;
    EXPECT_EQ(file.findLuaDocFunction(function), nullptr);
    function.position = -1;
    EXPECT_EQ(file.findLuaDocFunction(function), nullptr);
}

TEST(LuaFileResolver, ReloadsOnNewTimeAndReadsMissingFilesAsEmpty) {
    TempDir dir;
    const std::string path = dir / "a.lua";
    dir.write("a.lua", "x = 1\n");
    setTime(path, -100);
    LuaFileResolver resolver;
    LuaSourceFile* file = resolver.getSourceFile(path);
    EXPECT_EQ(file->rawText, "x = 1\n");
    EXPECT_NE(file->modificationTime, 0);

    // Same time: the cached text, not the disk.
    dir.write("a.lua", "y = 2\n");
    // Writing the file moved its time to now, so the old time is put back. The new text also has
    // the same length, which leaves nothing but the content to tell the versions apart.
    setTime(path, -100);
    EXPECT_EQ(resolver.getSourceFile(path)->rawText, "x = 1\n");
    // New time: read again.
    setTime(path, -50);
    EXPECT_EQ(resolver.getSourceFile(path)->rawText, "y = 2\n");
    EXPECT_EQ(resolver.readSource(path)->source, "y = 2\n");
    EXPECT_EQ(resolver.readSource(path)->type, Luau::SourceCode::Script);

    std::filesystem::remove(path);
    file = resolver.getSourceFile(path);
    EXPECT_EQ(file->rawText, "");
    EXPECT_EQ(file->analysedText, "");
    EXPECT_TRUE(file->lineTable.empty());
    // Time 0 marks a file that could not be read. When the file comes back with a real time, that
    // differs from 0 and the text is read again, as the next step checks.
    EXPECT_EQ(file->modificationTime, 0);
    dir.write("a.lua", "z = 3\n");
    setTime(path, -10);
    EXPECT_EQ(resolver.getSourceFile(path)->rawText, "z = 3\n");

    EXPECT_EQ(resolver.readSource(dir / "never.lua")->source, "");
}

// An editor saving twice within one second: the second text is read.
TEST(LuaFileResolver, TwoWritesWithinOneSecondAreTwoVersions) {
    TempDir dir;
    const std::string path = dir / "quick.lua";
    // Cut to a whole second first, so that adding 100 ms and 600 ms stays inside one second. From
    // an uncut time ending in .7 the two writes would land at .8 and 1.3, and a comparison by
    // whole seconds would pass too.
    const auto second = std::chrono::time_point_cast<std::chrono::seconds>(std::filesystem::file_time_type::clock::now()) -
                        std::chrono::seconds(30);
    dir.write("quick.lua", "a = 1\n");
    std::filesystem::last_write_time(path, second + std::chrono::milliseconds(100));
    LuaFileResolver resolver;
    EXPECT_EQ(resolver.getSourceFile(path)->rawText, "a = 1\n");
    dir.write("quick.lua", "b = 2\n");
    std::filesystem::last_write_time(path, second + std::chrono::milliseconds(600));
    EXPECT_EQ(resolver.getSourceFile(path)->rawText, "b = 2\n");
}

// A required name is looked up relative to the working folder: a pipe there must not block the
// worker, and a huge file is not read.
TEST(LuaFileResolver, OnlyRegularFilesOfBoundedSizeAreRead) {
    TempDir dir;
    const std::string fifo = dir / "pipe.lua";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe that has no writer normally blocks, so the read runs on its own thread, with
    // its own resolver, and the test can put a time limit on it.
    auto reading = std::async(std::launch::async, [&] {
        LuaFileResolver resolver;
        return resolver.readSource(fifo)->source;
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "reading a pipe blocked";
    EXPECT_EQ(reading.get(), "");

    const std::string huge = dir / "huge.lua";
    dir.write("huge.lua", "x = 1\n");
    // Extends the file to one byte above the limit. It still begins with "x = 1\n", so an empty
    // result shows that the size was refused, not that there was nothing to read.
    ASSERT_EQ(truncate(huge.c_str(), LuaSourceFile::maxFileBytes + 1), 0);
    LuaFileResolver resolver;
    EXPECT_EQ(resolver.getSourceFile(huge)->rawText, "");
    EXPECT_EQ(resolver.getSourceFile(dir.path())->rawText, "");
}

TEST(LuaFileResolver, RequireOfAConstantStringOnly) {
    Luau::Allocator allocator;
    Luau::AstNameTable names(allocator);
    Luau::ParseOptions options;
    // The first argument is a string constant and becomes "a/b.lua", with the extension added. The
    // second is a variable, whose value the resolver does not follow, so one entry is found.
    const std::string source = "local m = require('a/b')\nlocal n = require(m)\n";
    Luau::ParseResult parsed = Luau::Parser::parse(source.data(), source.size(), names, allocator, options);
    LuaFileResolver resolver;
    std::vector<std::pair<Luau::ModuleName, Luau::Location>> found =
        Luau::traceRequires(&resolver, parsed.root, "main.lua");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "a/b.lua");
}

TEST(LuaConfigResolver, OneFixedConfiguration) {
    LuaConfigResolver resolver;
    const Luau::Config& config = resolver.getConfig("x.lua");
    // Compares addresses: both names must get the same object, not two equal ones.
    EXPECT_EQ(&config, &resolver.getConfig("y.lua"));
    EXPECT_EQ(config.mode, Luau::Mode::Nonstrict);
    // All 64 lint bits are on, while the fatal mask below is empty, so lints are reported without
    // being turned into errors.
    EXPECT_EQ(config.enabledLint.warningMask, ~0ull);
    EXPECT_EQ(config.fatalLint.warningMask, 0ull);
    EXPECT_FALSE(config.lintErrors);
    EXPECT_TRUE(config.typeErrors);
    EXPECT_TRUE(config.globals.empty());
}
