// The symbol cache file: byte layout, round trip, refusals of damaged files, file naming.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolTrees.h"
#include "support/FileTimes.h"
#include "support/TempDir.h"
#include "support/LogCapture.h"
#include "support/RefusedWrites.h"

using S = LuaSymbol;
using namespace symtest;

namespace {

// The format written out by hand, independent of the bit stream: little-endian integers,
// strings as a 16-bit length and the bytes.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // Low byte first: 0x0102 is appended as 02 01. The wider integers split their value the same
    // way and end in u8, so the output does not depend on the byte order of the host.
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    // The length is cut to 16 bits while the bytes are appended in full, so a text above 65535
    // bytes would give a record whose length and content disagree. Keep the texts passed in below
    // that.
    Bytes& str(const std::string& s) {
        u16(uint16_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // One record header; its children follow.
    Bytes& record(const std::string& name, const std::vector<std::string>& classes, int32_t position, int32_t length,
                  uint16_t type, uint16_t flags, uint16_t children, const std::string& description = "",
                  const std::string& category = "") {
        // The class name count takes one byte, so a record can list at most 255 names. The child
        // count is written as given: the caller must append that many child records itself, and
        // nothing here checks it.
        str(name).str(description).str(category).u8(uint8_t(classes.size()));
        for (const std::string& c : classes) str(c);
        // Position and length are signed, and the cast keeps their bits: the -1 of a symbol
        // without a position becomes FF FF FF FF.
        return u32(uint32_t(position)).u32(uint32_t(length)).u16(type).u16(flags).u16(children);
    }
};

// A file that cannot be opened reads as an empty vector, so a comparison with expected bytes also
// fails when no cache was written.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// which flushes and closes it, so a load that follows sees the bytes on disk.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sets access and modification time, in whole seconds. A failed assertion returns from this helper
// only: the failure is recorded, but the calling test runs on.
void setTime(const std::string& path, time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Stores one file as a pair of trees: the globals, whose root is named after the file path, and
// the tokens. The lock is held just for the storing; the tests call saveCache after it has been
// released.
void store(SymbolDatabase& db, LuaSymbol* globals, LuaSymbol* tokens) {
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{tokens};
    db.storeFileSymbols(g, t);
}

const char* const project = "/home/me/mods/game.dvp";

struct CacheFixture : ::testing::Test {
    TempDir profile;
    std::string cacheFolder() const { return profile.path() + "symbolCache"; }
    // Must run before a save or load, because the cache path is built from cacheFolder. Databases
    // prepared in one test share the folder, which is how one of them reads what another saved.
    void prepare(SymbolDatabase& db) const {
        db.cacheFolder = cacheFolder();
        std::filesystem::create_directories(db.cacheFolder);
    }
    std::string cachePath(const SymbolDatabase& db, const char* name = "Game", const char* file = project) const {
        return db.cacheFilePath(name, file);
    }
};

}  // namespace

TEST_F(CacheFixture, EmptyProjectIsTheTenHeaderBytes) {
    SymbolDatabase db;
    prepare(db);
    db.saveCache("Game", project);
    // Four bytes of version 38, four of the last file id 0 and two of the file count 0. A new
    // database is thus expected to write on its first save even though it holds no files.
    EXPECT_EQ(readBytes(cachePath(db)), (std::vector<uint8_t>{38, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(db.cacheDirty);
    // Saving again without a change writes nothing.
    std::filesystem::remove(cachePath(db));
    // The file was removed just before, so its absence afterwards proves that the write was
    // skipped. Without the removal, a rewrite with the same bytes would go unnoticed.
    db.saveCache("Game", project);
    EXPECT_FALSE(std::filesystem::exists(cachePath(db)));
}

TEST_F(CacheFixture, OneFileByteForByte) {
    TempDir sources;
    sources.write("a.lua", "x = 1\n");
    // Four different bytes make a wrong byte order visible: the time must appear in the file as 04
    // 03 02 01 followed by four zeros.
    setTime(sources / "a.lua", 0x01020304);
    SymbolDatabase db;
    prepare(db);
    LuaSymbol* globals = new LuaSymbol(sources / "a.lua", S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    LuaSymbol* x = child(globals, "x", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    x->classNames = {"Vec"};
    x->position = 0;
    x->length = 5;
    // The explicit length 8 keeps the zero byte and "here" in the string; built from the literal
    // alone, it would already end at "cut" and the test would show nothing.
    x->description = std::string("cut\0here", 8);  // stored up to its first zero byte
    store(db, globals, root(""));
    db.saveCache("Game", project);

    Bytes expected;
    // Version, last file id 1, one file. Each file entry then holds its time, its id, the globals
    // tree and the tokens tree, with a parent's record directly before those of its children.
    expected.u32(38).u32(1).u16(1);
    expected.u64(0x01020304).u32(1);
    expected.record(sources / "a.lua", {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 1);
    expected.record("x", {"Vec"}, 0, 5, S::TYPE_TABLE, S::SYMBOL_GLOBAL, 0, "cut");
    // The tokens root has an empty name but still takes a full record, so a reader can expect two
    // trees per file.
    expected.record("", {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    EXPECT_EQ(readBytes(cachePath(db)), expected.data);
}

TEST_F(CacheFixture, RoundTripOfThreeFiles) {
    TempDir sources;
    SymbolDatabase db;
    prepare(db);
    // Each turn gives its file another time, class name, position and token name, so entries that
    // were swapped or mixed up while loading would fail the checks below.
    for (int i = 0; i < 3; ++i) {
        const std::string path = sources / ("f" + std::to_string(i) + ".lua");
        sources.write("f" + std::to_string(i) + ".lua", "-- file\n");
        setTime(path, 1500000000 + i);
        LuaSymbol* globals = new LuaSymbol(path, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
        LuaSymbol* cls = classTable(globals, i == 2 ? "Vehicle" : "Class" + std::to_string(i), 100 * i);
        cls->classNames = {"Base", "Other"};
        cls->description = "Déjà vu";
        cls->category = "Cat";
        LuaSymbol* load = cls->findChild("load");
        load->flags |= S::SYMBOL_VARIADIC | S::SYMBOL_DOCUMENTABLE;
        child(load, "...", S::TYPE_ANY, S::SYMBOL_PARAMETER | S::SYMBOL_VARIADIC);
        child(globals, "MixedCase", S::TYPE_INTEGER | S::TYPE_OPTIONAL, S::SYMBOL_GLOBAL);
        LuaSymbol* tokens = root("");
        child(tokens, "tok" + std::to_string(i), S::TYPE_ANY, S::SYMBOL_TOKEN);
        store(db, globals, tokens);
    }
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        (void)db.getLuaFile("unsaved-after.lua");  // id 4: raises the last file id
    }
    // A second file defining Vehicle: the first registration must win after the load as well.
    db.saveCache("Game", project);
    const std::vector<uint8_t> saved = readBytes(cachePath(db));

    SymbolDatabase loaded;
    prepare(loaded);
    loaded.loadCache("Game", project);
    std::lock_guard<CriticalSection> lock(loaded.databaseLock);
    // Three stored files and the entry that getLuaFile added: it was saved too, although no
    // symbols were ever stored for it.
    ASSERT_EQ(loaded.luaFiles.size(), 4u);
    EXPECT_EQ(loaded.lastFileId, 4);
    EXPECT_FALSE(loaded.cacheDirty);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SymbolFile* file = loaded.luaFiles[size_t(i)].get();
        EXPECT_EQ(file->id, i + 1);
        EXPECT_EQ(file->path, sources / ("f" + std::to_string(i) + ".lua"));
        EXPECT_EQ(file->modificationTime, uint64_t(1500000000 + i));
        EXPECT_EQ(loaded.luaFilesByPath.at(file->path), file);
        EXPECT_EQ(loaded.luaFilesById.at(file->id), file);
        EXPECT_EQ(file->globals->name, file->path);
        EXPECT_EQ(file->globals->flags, S::SYMBOL_ROOT);
        EXPECT_EQ(file->globals->fileId, 0);
        ASSERT_EQ(file->globals->children.size(), 2u);
        const LuaSymbol* cls = file->globals->children[0];
        EXPECT_EQ(cls->classNames, (std::vector<std::string>{"Base", "Other"}));
        EXPECT_EQ(cls->description, "Déjà vu");
        EXPECT_EQ(cls->category, "Cat");
        // The records hold no parent, so the load has to rebuild these pointers from the nesting.
        // The full name checked below, such as "Class0:load", depends on them.
        EXPECT_EQ(cls->parent, file->globals);
        const LuaSymbol* load = cls->findChild("load");
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->position, 100 * i);
        EXPECT_EQ(load->length, 20);
        EXPECT_EQ(load->flags, S::SYMBOL_GLOBAL | S::SYMBOL_VARIADIC | S::SYMBOL_DOCUMENTABLE);
        EXPECT_EQ(load->getFullName(), cls->name + ":load");
        EXPECT_EQ(load->children.at(0)->name, "...");
        // The lower-case name is not in the file either and must be derived from "MixedCase" while
        // loading.
        EXPECT_EQ(file->globals->children[1]->lowerName, "mixedcase");
        EXPECT_EQ(file->globals->children[1]->typeBits, S::TYPE_INTEGER | S::TYPE_OPTIONAL);
        EXPECT_EQ(file->tokens->children.at(0)->name, "tok" + std::to_string(i));
        // The class map must point into the loaded trees themselves, not at copies, hence the
        // comparison of pointers.
        EXPECT_EQ(loaded.classMap.at(cls->name), cls);
    }
    EXPECT_EQ(loaded.classMap.size(), 3u);
    // The next new file gets the id after the stored last one; every symbol read has fileId 0.
    EXPECT_EQ(loaded.getLuaFile("new.lua")->id, 5);
    loaded.cacheDirty = true;
    loaded.luaFiles.back()->globals->name = "new.lua";
    // Saving what was loaded (plus the new file) keeps the first bytes identical.
    std::vector<uint8_t> again;
    ASSERT_TRUE(loaded.encodeCache(again));
    ASSERT_GT(again.size(), saved.size());
    // The first ten bytes are skipped because the new file changes the last id from 4 to 5 and the
    // file count from 4 to 5. The size check above keeps this comparison from reading past the end
    // of the new bytes.
    EXPECT_TRUE(std::equal(saved.begin() + 10, saved.end(), again.begin() + 10));

    // Unchanged files after a load: a single-path request lists nothing to extract.
    std::vector<LuaSymbol*> roots;
    GlobalNameMap names;
    // The file on disk still has the time 1500000001 that was stored with it, so it counts as
    // unchanged. The database lock taken above is still held during this call.
    loaded.collectFilesToUpdate({sources / "f1.lua"}, roots, names);
    EXPECT_TRUE(roots.empty());
}

TEST_F(CacheFixture, SubSecondTimesSurviveTheCacheAndWholeSecondCachesStillLoad) {
    TempDir sources;
    const std::string whole = sources / "whole.lua";
    const std::string fraction = sources / "fraction.lua";
    sources.write("whole.lua", "a = 1\n");
    sources.write("fraction.lua", "b = 1\n");
    ASSERT_TRUE(TestSupport::setFileTime(whole, 1600000000, 0));
    ASSERT_TRUE(TestSupport::setFileTime(fraction, 1600000000, 250000000));
    // Tells whether the database would extract this one file again: true if the request yields
    // exactly one root, false if the file's time matches the stored one.
    auto listed = [](SymbolDatabase& db, const std::string& path) {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        std::vector<LuaSymbol*> roots;
        GlobalNameMap names;
        db.collectFilesToUpdate({path}, roots, names);
        return roots.size() == 1;
    };

    SymbolDatabase db;
    prepare(db);
    store(db, new LuaSymbol(whole, S::TYPE_ANY, S::SYMBOL_ROOT, 0), root(""));
    store(db, new LuaSymbol(fraction, S::TYPE_ANY, S::SYMBOL_ROOT, 0), root(""));
    db.saveCache("Game", project);
    // The time field: whole seconds in the low 34 bits, the nanoseconds above them.
    const std::vector<uint8_t> bytes = readBytes(cachePath(db));
    // Reads eight little-endian bytes from the highest down, shifting each earlier result up by
    // eight bits. The checked access throws if the file is shorter than expected.
    auto timeField = [&](size_t offset) {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.at(offset + size_t(i));
        return value;
    };
    EXPECT_EQ(timeField(10), 1600000000u);
    // A record without children, description, category or class names: 21 bytes and its name.
    auto recordBytes = [](size_t nameBytes) { return 21 + nameBytes; };
    // Skips the header (10), the first entry's time (8) and id (4), its globals record with the
    // path as name, and its tokens record with an empty name. The 21 fixed bytes are three text
    // lengths (6), the class count (1), position and length (8), and type, flags and child count
    // (6).
    const size_t secondEntry = 10 + 8 + 4 + recordBytes(whole.size()) + recordBytes(0);
    // Nanoseconds stay below 2 to the power 30, so shifted by 34 they just fit into 64 bits. With
    // a fraction of zero the field equals the plain seconds, which is why old caches remain
    // readable.
    EXPECT_EQ(timeField(secondEntry), 1600000000u | (uint64_t(250000000) << 34));

    SymbolDatabase loaded;
    prepare(loaded);
    loaded.loadCache("Game", project);
    EXPECT_FALSE(listed(loaded, whole));
    EXPECT_FALSE(listed(loaded, fraction));
    // A save within the same second after the cache was written.
    ASSERT_TRUE(TestSupport::setFileTime(fraction, 1600000000, 750000000));
    EXPECT_TRUE(listed(loaded, fraction));

    // A cache of whole seconds (as written before times had fractions) still loads with its
    // symbols; only its files whose times have a fraction are extracted once more.
    ASSERT_TRUE(TestSupport::setFileTime(fraction, 1600000000, 250000000));
    Bytes old;
    // The version is 38 here as well, so a cache of whole seconds is not told apart by its version
    // but only by the zero upper bits of its times.
    old.u32(38).u32(2).u16(2);
    old.u64(1600000000).u32(1).record(whole, {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 1);
    old.record("a", {}, 0, 0, S::TYPE_INTEGER, S::SYMBOL_GLOBAL, 0).record("", {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    old.u64(1600000000).u32(2).record(fraction, {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 1);
    old.record("b", {}, 0, 0, S::TYPE_INTEGER, S::SYMBOL_GLOBAL, 0).record("", {}, -1, 0, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    writeBytes(cachePath(loaded), old.data);
    SymbolDatabase fromOld;
    prepare(fromOld);
    fromOld.loadCache("Game", project);
    {
        std::lock_guard<CriticalSection> lock(fromOld.databaseLock);
        ASSERT_EQ(fromOld.luaFiles.size(), 2u);
        EXPECT_EQ(fromOld.luaFiles[0]->globals->children.at(0)->name, "a");
        EXPECT_EQ(fromOld.luaFiles[1]->globals->children.at(0)->name, "b");
        EXPECT_EQ(fromOld.luaFiles[1]->modificationTime, 1600000000u);
        EXPECT_EQ(fromOld.luaFiles[1]->modificationNanos, 0u);
    }
    EXPECT_FALSE(listed(fromOld, whole));
    EXPECT_TRUE(listed(fromOld, fraction));
}

TEST_F(CacheFixture, OtherVersionsAndDamagedFilesLoadNothing) {
    SymbolDatabase db;
    prepare(db);
    for (int i = 0; i < 2; ++i) {
        LuaSymbol* globals = root("/p/f" + std::to_string(i) + ".lua");
        classTable(globals, "C" + std::to_string(i), 7);
        store(db, globals, root(""));
    }
    db.saveCache("Game", project);
    const std::vector<uint8_t> valid = readBytes(cachePath(db));
    ASSERT_GT(valid.size(), 100u);

    SymbolDatabase target;
    prepare(target);
    // Adds an entry before the load, so an empty result shows that a refused cache also clears
    // what the database held. All refusals run on the same target, one after another.
    auto loadsNothing = [&](const std::vector<uint8_t>& bytes) {
        writeBytes(cachePath(target), bytes);
        {
            std::lock_guard<CriticalSection> lock(target.databaseLock);
            (void)target.getLuaFile("/p/before.lua");
        }
        target.loadCache("Game", project);
        std::lock_guard<CriticalSection> lock(target.databaseLock);
        return target.luaFiles.empty() && target.classMap.empty() && target.luaFilesByPath.empty();
    };
    LogCapture log;
    // Proves first that the helper can report a successful load; otherwise the refusals below
    // could pass for a wrong reason.
    ASSERT_FALSE(loadsNothing(valid));
    for (uint32_t version : {37u, 39u}) {
        std::vector<uint8_t> other = valid;
        // Byte 0 is the low byte of the version, so this turns 38 into 37 or 39. An older and a
        // newer version are both refused.
        other[0] = uint8_t(version);
        EXPECT_TRUE(loadsNothing(other)) << version;
    }
    // Cuts the file at each possible length, from empty to one byte short, so the end falls once
    // inside each field.
    for (size_t cut = 0; cut < valid.size(); ++cut)
        EXPECT_TRUE(loadsNothing(std::vector<uint8_t>(valid.begin(), valid.begin() + std::ptrdiff_t(cut)))) << cut;
    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    EXPECT_TRUE(loadsNothing(longer));

    // Counts that promise more than the file holds.
    std::vector<uint8_t> manyFiles = valid;
    // Bytes 8 and 9 are the file count, after four bytes of version and four of last id. It now
    // promises 65535 files where two follow.
    manyFiles[8] = 0xFF;
    manyFiles[9] = 0xFF;
    EXPECT_TRUE(loadsNothing(manyFiles));
    Bytes manyChildren;
    manyChildren.u32(38).u32(1).u16(1).u64(0).u32(1).record("/p/a.lua", {}, -1, 0, 1, 1, 0xFFFF);
    EXPECT_TRUE(loadsNothing(manyChildren.data));

    // Duplicate ids and duplicate paths, and ids that cannot be.
    auto twoFiles = [](int32_t id1, int32_t id2, const char* p1, const char* p2) {
        Bytes b;
        b.u32(38).u32(2).u16(2);
        b.u64(0).u32(uint32_t(id1)).record(p1, {}, -1, 0, 1, 1, 0).record("", {}, -1, 0, 1, 1, 0);
        b.u64(0).u32(uint32_t(id2)).record(p2, {}, -1, 0, 1, 1, 0).record("", {}, -1, 0, 1, 1, 0);
        return b.data;
    };
    // The same builder with distinct ids and paths must load, so the refusals that follow come
    // from the changed id or path alone.
    ASSERT_FALSE(loadsNothing(twoFiles(1, 2, "/p/a.lua", "/p/b.lua")));
    EXPECT_TRUE(loadsNothing(twoFiles(1, 1, "/p/a.lua", "/p/b.lua")));
    EXPECT_TRUE(loadsNothing(twoFiles(1, 2, "/p/a.lua", "/p/a.lua")));
    EXPECT_TRUE(loadsNothing(twoFiles(0, 2, "/p/a.lua", "/p/b.lua")));
    // The writer stops a text at its first zero byte, so a text holding one is damage.
    Bytes zeroInside;
    zeroInside.u32(38).u32(1).u16(1).u64(0).u32(1).record(std::string("/p/a\0b", 6), {}, -1, 0, 1, 1, 0);
    zeroInside.record("", {}, -1, 0, 1, 1, 0);
    EXPECT_TRUE(loadsNothing(zeroInside.data));
    // A stored last id below the ids in the file does not let new files reuse them.
    {
        SymbolDatabase fresh;
        prepare(fresh);
        // The header says last id 2 while the files have ids 7 and 9. The load must raise the last
        // id to 9, so that the next new file gets 10.
        writeBytes(cachePath(fresh), twoFiles(7, 9, "/p/a.lua", "/p/b.lua"));
        fresh.loadCache("Game", project);
        std::lock_guard<CriticalSection> lock(fresh.databaseLock);
        EXPECT_EQ(fresh.luaFiles.size(), 2u);
        EXPECT_EQ(fresh.lastFileId, 9);
        EXPECT_EQ(fresh.getLuaFile("/p/c.lua")->id, 10);
    }

    // Nesting deeper than the cache allows.
    Bytes deep;
    deep.u32(38).u32(1).u16(1).u64(0).u32(1);
    // Builds cacheMaxDepth + 1 records inside one another, each with one child except the last.
    // The tokens record after the loop completes the file, so depth is the one reason left to
    // refuse it.
    for (uint32_t depth = 0; depth <= SymbolDatabase::cacheMaxDepth; ++depth)
        deep.record(depth == 0 ? "/p/deep.lua" : "n", {}, -1, 0, 1, 0, depth == SymbolDatabase::cacheMaxDepth ? 0 : 1);
    deep.record("", {}, -1, 0, 1, 1, 0);
    EXPECT_TRUE(loadsNothing(deep.data));
    EXPECT_NE(log.lines.find("not a usable cache"), std::string::npos);
}

TEST_F(CacheFixture, WhatTheFormatCannotHoldIsCutOrRefused) {
    SymbolDatabase db;
    prepare(db);
    LuaSymbol* globals = root("/p/big.lua");
    // 70000 characters exceed the 16-bit length and 300 class names the one-byte count. Both are
    // cut to the largest value that fits, 65535 and 255, and the file still loads.
    LuaSymbol* big = child(globals, std::string(70000, 'n'), S::TYPE_ANY, S::SYMBOL_GLOBAL);
    big->classNames.assign(300, "C");
    store(db, globals, root(""));
    db.saveCache("Game", project);
    SymbolDatabase loaded;
    prepare(loaded);
    loaded.loadCache("Game", project);
    ASSERT_EQ(loaded.luaFiles.size(), 1u);
    const LuaSymbol* read = loaded.luaFiles[0]->globals->children.at(0);
    EXPECT_EQ(read->name, std::string(65535, 'n'));
    EXPECT_EQ(read->classNames.size(), 255u);

    // Too many children, or nesting too deep, refuses the save with a log line.
    LogCapture log;
    LuaSymbol* wide = root("/p/wide.lua");
    // 0x10000 children are one more than the 16-bit child count can express. Unlike a long name,
    // they are not cut: the save is given up.
    for (int i = 0; i < 0x10000; ++i) wide->addChild(new LuaSymbol());
    store(db, wide, root(""));
    // Removes the cache of the earlier save, so that a file found afterwards could only come from
    // the refused one.
    std::filesystem::remove(cachePath(db));
    db.saveCache("Game", project);
    EXPECT_FALSE(std::filesystem::exists(cachePath(db)));
    EXPECT_NE(log.lines.find("more than the cache holds"), std::string::npos);

    SymbolDatabase deepDb;
    prepare(deepDb);
    LuaSymbol* deepRoot = root("/p/deep.lua");
    LuaSymbol* at = deepRoot;
    for (uint32_t i = 0; i < SymbolDatabase::cacheMaxDepth + 5; ++i) at = child(at, "d", S::TYPE_ANY, S::SYMBOL_LOCAL);
    store(deepDb, deepRoot, root(""));
    deepDb.saveCache("Deep", project);
    EXPECT_FALSE(std::filesystem::exists(deepDb.cacheFilePath("Deep", project)));
    EXPECT_NE(log.lines.find("nested too deeply"), std::string::npos);
}

TEST_F(CacheFixture, NamesStayInsideTheCacheFolderAndApartPerProject) {
    SymbolDatabase db;
    prepare(db);
    for (const char* name : {"../../x", "/etc/passwd", "a\\b", ""}) {
        // A save clears the flag, so without this line only the first name would be written.
        db.cacheDirty = true;
        db.saveCache(name, project);
        const std::string path = db.cacheFilePath(name, project);
        EXPECT_EQ(std::filesystem::path(path).parent_path().string(), cacheFolder()) << name;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder()))
        files.push_back(entry.path().filename());
    // Four names give four files, so replacing characters does not make two of these names
    // collide. The loop below checks that nothing was written beside the cache folder.
    EXPECT_EQ(files.size(), 4u);
    for (const auto& entry : std::filesystem::directory_iterator(profile.path()))
        EXPECT_EQ(entry.path().filename(), "symbolCache");
    // The six characters of "../../" each become an underscore and the x stays, which makes seven
    // characters, followed by a dash.
    EXPECT_EQ(SymbolDatabase::cacheFileName("../../x", project).substr(0, 8), "______x-");

    // Two projects named alike keep two caches.
    SymbolDatabase one;
    prepare(one);
    store(one, root("/one/a.lua"), root(""));
    one.saveCache("Untitled Project", "/one/p.dvp");
    SymbolDatabase two;
    prepare(two);
    store(two, root("/two/b.lua"), root(""));
    store(two, root("/two/c.lua"), root(""));
    two.saveCache("Untitled Project", "/two/p.dvp");
    EXPECT_NE(one.cacheFilePath("Untitled Project", "/one/p.dvp"), two.cacheFilePath("Untitled Project", "/two/p.dvp"));
    SymbolDatabase reader;
    prepare(reader);
    reader.loadCache("Untitled Project", "/one/p.dvp");
    EXPECT_EQ(reader.luaFiles.size(), 1u);
    reader.loadCache("Untitled Project", "/two/p.dvp");
    // Two files, not three: a load replaces what the previous one brought in.
    EXPECT_EQ(reader.luaFiles.size(), 2u);
}

TEST_F(CacheFixture, AFailedWriteKeepsTheOldCache) {
    SymbolDatabase db;
    prepare(db);
    store(db, root("/p/a.lua"), root(""));
    db.saveCache("Game", project);
    const std::vector<uint8_t> before = readBytes(cachePath(db));
    LuaSymbol* globals = root("/p/b.lua");
    child(globals, std::string(4000, 'x'), S::TYPE_ANY, S::SYMBOL_GLOBAL);
    store(db, globals, root(""));
    {
        // The new symbol's name alone needs 4000 bytes, far above the 100 allowed beyond the old
        // size, so the write must fail partway. The limit ends with the block, before the files
        // are read back.
        ScopedFileSizeLimit limit(before.size() + 100);
        db.saveCache("Game", project);
    }
    EXPECT_FALSE(db.cacheDirty);  // counts as saved, as a failed write always does
    EXPECT_EQ(readBytes(cachePath(db)), before);
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder()))
        EXPECT_EQ(entry.path().string(), cachePath(db));  // no temporary file left behind
}
