// The symbol store: file table and ids, class map, updates, renames, position shifts and path
// resolution.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/SymbolTrees.h"
#include "support/FileTimes.h"
#include "support/TempDir.h"

using S = LuaSymbol;
using namespace symtest;

namespace {

void setTime(const std::string& path, time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

void store(SymbolDatabase& db, LuaSymbol* globals) {
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{root("")};
    db.storeFileSymbols(g, t);
}

// Waits (without a time limit of its own; ctest bounds the test) until the worker took every
// request.
void waitForEmptyQueue(SymbolDatabase& db) {
    while (db.pendingRequestCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(SymbolStore, IdsKeepCountingAcrossClear) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        EXPECT_EQ(db.getLuaFile("a.lua")->id, 1);
        EXPECT_EQ(db.getLuaFile("b.lua")->id, 2);
        EXPECT_EQ(db.getLuaFile("c.lua")->id, 3);
        EXPECT_EQ(db.getLuaFile("a.lua")->id, 1);
        SymbolFile* a = db.getLuaFile("a.lua");
        EXPECT_EQ(a->globals->name, "a.lua");
        EXPECT_EQ(a->globals->fileId, 1);
        EXPECT_EQ(a->globals->flags, S::SYMBOL_ROOT);
        EXPECT_EQ(a->tokens->fileId, 0);
        EXPECT_EQ(a->modificationTime, 0u);
    }
    db.clearProjectSymbols();
    EXPECT_TRUE(db.luaFiles.empty());
    EXPECT_TRUE(db.luaFilesById.empty());
    std::vector<std::string> names;
    db.getFileGlobalNames("new.lua", names);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(db.luaFiles.size(), 1u);
    EXPECT_EQ(db.luaFiles[0]->id, 4);
    EXPECT_EQ(db.luaFilesById.at(4), db.luaFiles[0].get());
}

TEST(SymbolStore, CollectFilesToUpdateFollowsModificationTimes) {
    TempDir dir;
    for (const char* name : {"a.lua", "b.lua", "c.lua"}) {
        dir.write(name, "x = 1\n");
        setTime(dir / name, 1000000);
    }
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    for (const char* name : {"a.lua", "b.lua", "c.lua"}) {
        LuaSymbol* globals = root(dir / name);
        child(globals, std::string("g_") + name[0], S::TYPE_INTEGER, S::SYMBOL_GLOBAL);
        child(globals, std::string("l_") + name[0], S::TYPE_INTEGER, S::SYMBOL_LOCAL);
        store(db, globals);
    }
    EXPECT_EQ(db.getLuaFile(dir / "a.lua")->modificationTime, 1000000u);

    std::vector<LuaSymbol*> roots;
    GlobalNameMap globals;
    db.collectFilesToUpdate({dir / "a.lua"}, roots, globals);
    EXPECT_TRUE(roots.empty());
    // Every file that is not being extracted, the unchanged a too; locals are not listed.
    EXPECT_EQ(globals.size(), 3u);
    EXPECT_TRUE(globals.count("g_a") && globals.count("g_b") && globals.count("g_c"));

    setTime(dir / "b.lua", 2000000);
    roots.clear();
    globals.clear();
    db.collectFilesToUpdate({dir / "a.lua", dir / "b.lua"}, roots, globals);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->name, dir / "b.lua");
    EXPECT_EQ(roots[1]->name, dir / "c.lua");  // every further file when several are asked for
    // The map holds the globals of the files that keep their trees (a), not of those extracted
    // again (b, c), which would otherwise drop their own globals as defined elsewhere.
    EXPECT_EQ(globals.size(), 1u);
    EXPECT_TRUE(globals.count("g_a"));

    // A path with no file has time 0, like a new record: nothing to update.
    roots.clear();
    db.collectFilesToUpdate({dir / "missing.lua"}, roots, globals);
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(db.luaFiles.size(), 4u);
}

TEST(SymbolStore, ASaveWithinTheSameSecondIsExtractedAgain) {
    TempDir dir;
    dir.write("a.lua", "x = 1\n");
    const std::string path = dir / "a.lua";
    ASSERT_TRUE(TestSupport::setFileTime(path, 1700000000, 100000000));
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    store(db, root(path));
    EXPECT_EQ(db.getLuaFile(path)->modificationTime, 1700000000u);
    EXPECT_EQ(db.getLuaFile(path)->modificationNanos, 100000000u);

    // Each row: the file's next time and whether a one-path request lists it.
    const struct {
        time_t seconds;
        long nanoseconds;
        bool listed;
    } rows[] = {
        {1700000000, 100000000, false},  // unchanged
        {1700000000, 600000000, true},   // saved again within the same second
        {1700000000, 600000001, true},   // one nanosecond later
        {1700000001, 600000001, true},   // the next second, same fraction
        {1700000000, 0, true},           // whole second
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.seconds) + "." + std::to_string(row.nanoseconds));
        ASSERT_TRUE(TestSupport::setFileTime(path, row.seconds, row.nanoseconds));
        std::vector<LuaSymbol*> roots;
        GlobalNameMap globals;
        db.collectFilesToUpdate({path}, roots, globals);
        EXPECT_EQ(roots.size(), row.listed ? 1u : 0u);
        // Stored again: the next row compares with this time.
        store(db, root(path));
        roots.clear();
        db.collectFilesToUpdate({path}, roots, globals);
        EXPECT_TRUE(roots.empty());
    }
}

// A file stored from disk that has gone since leaves the store at the next update: its globals no
// longer keep their names from the files that define them now, and its class leaves the class map.
TEST(SymbolStore, AFileThatIsGoneLeavesTheStoreAtTheNextUpdate) {
    TempDir dir;
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        const std::string path = dir / (std::string(name) + ".lua");
        dir.write(std::string(name) + ".lua", "x = 1\n");
        setTime(path, 1000000);
        LuaSymbol* globals = root(path);
        // e has a local only.
        child(globals, std::string("g_") + name, S::TYPE_INTEGER, *name == 'e' ? S::SYMBOL_LOCAL : S::SYMBOL_GLOBAL);
        if (*name == 'a') child(child(globals, "Gone", S::TYPE_TABLE, S::SYMBOL_GLOBAL), "m", S::TYPE_INTEGER, 0);
        store(db, globals);
    }
    ASSERT_EQ(db.classMap.count("Gone"), 1u);
    // A record never stored from a file (an editor asked about a path): kept although no file is there.
    const int unseenId = db.getLuaFile(dir / "unseen.lua")->id;
    const int aId = db.getLuaFile(dir / "a.lua")->id;

    std::filesystem::remove(dir / "a.lua");
    std::vector<LuaSymbol*> roots;
    GlobalNameMap globals;
    db.collectFilesToUpdate({dir / "b.lua"}, roots, globals);
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(db.luaFilesByPath.count(dir / "a.lua"), 0u);
    EXPECT_EQ(db.luaFilesById.count(aId), 0u);
    EXPECT_EQ(db.classMap.count("Gone"), 0u);
    EXPECT_EQ(globals.count("g_a") + globals.count("Gone"), 0u);
    EXPECT_TRUE(globals.count("g_b") && globals.count("g_c"));
    EXPECT_EQ(db.luaFilesById.count(unseenId), 1u);
    EXPECT_EQ(db.luaFiles.size(), db.luaFilesByPath.size());
    // An update of one path cannot extract the files that lost a's names to it: they are marked as
    // not yet extracted (the next update of several paths extracts them), the requested one is not.
    EXPECT_EQ(db.getLuaFile(dir / "b.lua")->modificationTime, 1000000u);
    EXPECT_EQ(db.getLuaFile(dir / "d.lua")->modificationTime, 0u);
    EXPECT_EQ(db.getLuaFile(dir / "d.lua")->modificationNanos, 0u);
    // Extracted again, as that update would.
    for (const char* name : {"c", "d", "e", "f"}) {
        LuaSymbol* again = root(dir / (std::string(name) + ".lua"));
        child(again, std::string("g_") + name, S::TYPE_INTEGER, *name == 'e' ? S::SYMBOL_LOCAL : S::SYMBOL_GLOBAL);
        store(db, again);
    }

    // A gone file that held a global: an update of several paths extracts every one asked for,
    // in the order asked; the files not asked for follow.
    std::filesystem::remove(dir / "c.lua");
    roots.clear();
    globals.clear();
    db.collectFilesToUpdate({dir / "d.lua", dir / "b.lua"}, roots, globals);
    std::vector<std::string> names;
    for (const LuaSymbol* r : roots) names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{dir / "d.lua", dir / "b.lua", dir / "e.lua", dir / "f.lua",
                                               dir / "unseen.lua"}));
    EXPECT_EQ(db.luaFilesByPath.count(dir / "c.lua"), 0u);

    // A gone file without globals takes nothing along; a requested path whose file is gone stays
    // listed (extracted as an empty script) and keeps its record.
    std::filesystem::remove(dir / "e.lua");
    std::filesystem::remove(dir / "f.lua");
    roots.clear();
    globals.clear();
    db.collectFilesToUpdate({dir / "f.lua"}, roots, globals);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name, dir / "f.lua");
    EXPECT_EQ(db.luaFilesByPath.count(dir / "e.lua"), 0u);
    EXPECT_EQ(db.luaFilesByPath.count(dir / "f.lua"), 1u);
    store(db, root(dir / "f.lua"));  // stored empty, with no time: nothing of it is left to erase
    roots.clear();
    globals.clear();
    db.collectFilesToUpdate({dir / "d.lua", dir / "b.lua"}, roots, globals);
    names.clear();
    for (const LuaSymbol* r : roots) names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{dir / "f.lua", dir / "unseen.lua"}));
}

TEST(SymbolStore, ClassMapFirstRegistrationWins) {
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    LuaSymbol* first = root("one.lua");
    LuaSymbol* vehicleOne = classTable(first, "Vehicle");
    child(first, "Empty", S::TYPE_TABLE, S::SYMBOL_GLOBAL);  // no children: no class
    classTable(first, "lower");                              // lower case: no class
    LuaSymbol* local = classTable(first, "Local");
    local->flags = S::SYMBOL_LOCAL;  // not global: no class
    store(db, first);
    LuaSymbol* second = root("two.lua");
    LuaSymbol* vehicleTwo = classTable(second, "Vehicle");
    store(db, second);
    EXPECT_EQ(db.classMap.size(), 1u);
    EXPECT_EQ(db.classMap.at("Vehicle"), vehicleOne);

    LuaSymbol* again = root("two.lua");
    LuaSymbol* vehicleThree = classTable(again, "Vehicle");
    store(db, again);
    EXPECT_EQ(db.classMap.at("Vehicle"), vehicleThree);
    (void)vehicleTwo;

    // The file whose table is mapped loses the class: no entry is left pointing into freed trees.
    store(db, root("two.lua"));
    EXPECT_EQ(db.classMap.count("Vehicle"), 0u);
}

TEST(SymbolStore, ShiftPositions) {
    struct Case {
        int32_t at;
        int32_t delta;
        int32_t position;
        int32_t length;
    };
    const Case cases[] = {
        {100, 5, 105, 20}, {110, 5, 100, 25}, {120, 5, 100, 25},  {121, 5, 100, 20},
        {99, 5, 105, 20},  {50, -10, 90, 20}, {110, -4, 100, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        SymbolDatabase db;
        LuaSymbol symbol("x", S::TYPE_ANY, S::SYMBOL_LOCAL, 0);
        symbol.position = 100;
        symbol.length = 20;
        db.positionedSymbols.push_back(&symbol);
        db.documentMode = SymbolDatabase::MODE_LUA;
        db.shiftPositions(db.currentDocumentPath, c.at, c.delta);
        EXPECT_EQ(symbol.position, c.position);
        EXPECT_EQ(symbol.length, c.length);
        db.positionedSymbols.clear();
    }
    // Other modes leave Lua symbols alone; XML modes shift nodes and code-injection blocks.
    SymbolDatabase db;
    LuaSymbol symbol("x", S::TYPE_ANY, S::SYMBOL_LOCAL, 0);
    symbol.position = 100;
    db.positionedSymbols.push_back(&symbol);
    db.documentMode = SymbolDatabase::MODE_CONSOLE;
    db.shiftPositions(db.currentDocumentPath, 0, 5);
    EXPECT_EQ(symbol.position, 100);
    // An edit of another open document leaves the current document's positions.
    db.documentMode = SymbolDatabase::MODE_LUA;
    db.currentDocumentPath = "/p/current.lua";
    db.shiftPositions("/p/other.lua", 0, 5);
    EXPECT_EQ(symbol.position, 100);
    db.shiftPositions("/p/current.lua", 0, 5);
    EXPECT_EQ(symbol.position, 105);
    symbol.position = 100;
    db.positionedSymbols.clear();

    XmlSymbol node("e", XmlSymbol::XML_ELEMENT);
    node.position = 100;
    node.length = 20;
    db.xmlNodes.push_back(&node);
    ShaderSymbolFile* shader;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        shader = db.getShaderFile("s.xml");
    }
    shader->blocks.push_back({nullptr, 100, 20});
    shader->blocks.push_back({nullptr, 130, 20});
    db.currentShaderFile = shader;
    db.documentMode = SymbolDatabase::MODE_XML_CODE_INJECTION;
    db.shiftPositions("/p/current.lua", 100, 5);
    EXPECT_EQ(node.position, 105);
    EXPECT_EQ(shader->blocks[0].position, 100);
    EXPECT_EQ(shader->blocks[0].length, 25);
    EXPECT_EQ(shader->blocks[1].position, 135);
    db.xmlNodes.clear();
}

TEST(SymbolStore, RenameFolderSparesSimilarNames) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        (void)db.getLuaFile("C:/project/scripts/a.lua");
        (void)db.getLuaFile("C:/project/scriptsOld/b.lua");
        (void)db.getXmlFile("C:/project/scripts/a.xml");
        (void)db.getXmlFile("C:/project/scriptsOld/b.xml");
        (void)db.getShaderFile("C:/project/scripts/a.xml");
    }
    db.renameFile("C:/project/scripts/", "C:/project/src/", true);
    EXPECT_EQ(db.luaFilesByPath.count("C:/project/src/a.lua"), 1u);
    EXPECT_EQ(db.luaFilesByPath.count("C:/project/scripts/a.lua"), 0u);
    EXPECT_EQ(db.luaFilesByPath.count("C:/project/scriptsOld/b.lua"), 1u);
    EXPECT_EQ(db.luaFilesByPath.at("C:/project/src/a.lua")->path, "C:/project/src/a.lua");
    EXPECT_EQ(db.luaFilesByPath.at("C:/project/src/a.lua")->globals->name, "C:/project/scripts/a.lua");
    EXPECT_EQ(db.xmlFilesByPath.count("C:/project/src/a.xml"), 1u);
    EXPECT_EQ(db.xmlFilesByPath.count("C:/project/scriptsOld/b.xml"), 1u);
    EXPECT_EQ(db.shaderFilesByPath.count("C:/project/src/a.xml"), 1u);
    EXPECT_EQ(db.luaFilesById.at(1)->path, "C:/project/src/a.lua");

    // A folder named without its trailing '/' still spares "scriptsOld".
    db.renameFile("C:/project/scriptsOld", "C:/project/old", true);
    EXPECT_EQ(db.luaFilesByPath.count("C:/project/old/b.lua"), 1u);
    EXPECT_EQ(db.luaFilesByPath.count("C:/project/src/a.lua"), 1u);
}

TEST(SymbolStore, RenameOntoAnExistingRecordReplacesIt) {
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    LuaSymbol* a = root("a.lua");
    classTable(a, "Alpha");
    store(db, a);
    LuaSymbol* b = root("b.lua");
    classTable(b, "Beta");
    store(db, b);
    const int32_t idB = db.getLuaFile("b.lua")->id;
    db.currentLuaFile = db.getLuaFile("b.lua");
    ASSERT_EQ(db.classMap.size(), 2u);

    db.renameFile("a.lua", "b.lua", false);
    EXPECT_EQ(db.luaFiles.size(), 1u);
    EXPECT_EQ(db.luaFilesByPath.size(), 1u);
    EXPECT_EQ(db.luaFilesById.size(), 1u);
    EXPECT_EQ(db.luaFilesById.count(idB), 0u);
    EXPECT_EQ(db.luaFilesByPath.at("b.lua")->id, 1);
    EXPECT_EQ(db.classMap.count("Beta"), 0u);
    EXPECT_EQ(db.classMap.count("Alpha"), 1u);
    EXPECT_EQ(db.currentLuaFile, nullptr);

    // XML records: the current document that was replaced is no longer current.
    XmlSymbolFile* target = db.getXmlFile("t.xml");
    (void)db.getXmlFile("s.xml");
    db.currentXmlFile = target;
    db.xmlNodes.push_back(target->root);
    db.renameFile("s.xml", "t.xml", false);
    EXPECT_EQ(db.xmlFiles.size(), 1u);
    EXPECT_EQ(db.currentXmlFile, nullptr);
    EXPECT_TRUE(db.xmlNodes.empty());
    EXPECT_EQ(db.xmlFilesByPath.at("t.xml")->path, "t.xml");
}

TEST(SymbolStore, ResolvePathThroughScopesAndClasses) {
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    LuaSymbol* globals = root("v.lua");
    LuaSymbol* base = classTable(globals, "Base");
    child(base, "reset", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    LuaSymbol* vehicle = classTable(globals, "Vehicle");
    vehicle->classNames = {"Missing", "Base"};
    LuaSymbol* load = vehicle->findChild("load");
    child(load, "dt", S::TYPE_FLOAT, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER);
    LuaSymbol* car = child(globals, "car", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    car->classNames = {"Vehicle"};
    store(db, globals);
    SymbolFile* file = db.getLuaFile("v.lua");

    struct Case {
        const char* path;
        const LuaSymbol* scope;
        const char* found;  // full name, or null
    };
    const Case cases[] = {
        {"self.speed", load, "Vehicle.speed"}, {"self:load", load, "Vehicle:load"},
        {"dt", load, "Vehicle:load:dt"},       {"car.speed", nullptr, "Vehicle.speed"},
        {"car:reset", nullptr, "Base:reset"},  {"car.reset", nullptr, nullptr},  // '.' asks for a static member
        {"Vehicle.load", nullptr, nullptr},    {"Vehicle:load", nullptr, "Vehicle:load"},
        {"car.nothing", nullptr, nullptr},     {"nobody", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LuaSymbol* found = file->resolvePath(SymbolPath(c.path, 0), db.classMap, c.scope);
        if (!c.found) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->getFullName(), c.found);
        }
    }
    EXPECT_EQ(file->resolvePath(SymbolPath(), db.classMap, nullptr), file->globals);

    // Class chains that loop end with nothing found.
    vehicle->classNames = {"Vehicle"};
    EXPECT_EQ(file->resolvePath(SymbolPath("car.nothing", 0), db.classMap, nullptr), nullptr);
    vehicle->classNames = {"Base"};
    base->classNames = {"Vehicle"};
    EXPECT_EQ(file->resolvePath(SymbolPath("car:nothing", 0), db.classMap, nullptr), nullptr);
    EXPECT_NE(file->resolvePath(SymbolPath("car:reset", 0), db.classMap, nullptr), nullptr);
}

// A function that builds a table and returns it: its return value is named after the local, and
// an early return made that record first. Paths go through the local, never the return value.
TEST(SymbolStore, ResolvePathPassesOverReturnValues) {
    SymbolDatabase db;
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    LuaSymbol* globals = root("h.lua");
    LuaSymbol* make = child(globals, "makeHandler", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    child(make, "handler", S::TYPE_ANY, S::SYMBOL_RETURN);
    LuaSymbol* handler = child(make, "handler", S::TYPE_TABLE, S::SYMBOL_LOCAL);
    LuaSymbol* close = child(handler, "close", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    close->position = 60;
    store(db, globals);
    SymbolFile* file = db.getLuaFile("h.lua");
    EXPECT_EQ(SymbolPath(*close).toString(), "makeHandler:handler.close");
    EXPECT_EQ(file->resolvePath(SymbolPath(*close), db.classMap, nullptr), close);
    EXPECT_EQ(file->resolvePath(SymbolPath("makeHandler:handler", 0), db.classMap, nullptr), handler);
}

TEST(SymbolStore, FileFunctionsGlobalsAndShaderCopies) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        LuaSymbol* globals = root("f.lua");
        classTable(globals, "Vehicle", 10);
        child(globals, "main", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
        child(globals, "count", S::TYPE_INTEGER, S::SYMBOL_GLOBAL);
        child(globals, "helper", S::TYPE_FUNCTION, S::SYMBOL_LOCAL);
        store(db, globals);
        child(db.builtinsFile.globals, "print", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
        child(db.builtinsFile.globals, "collectgarbage", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
        child(db.engineApiFile.globals, "Entity", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
        std::vector<LuaSymbol*> all;
        db.collectGlobalSymbols(all);
        std::vector<std::string> names;
        for (LuaSymbol* s : all) names.push_back(s->name);
        EXPECT_EQ(names, (std::vector<std::string>{"collectgarbage", "Entity", "Vehicle", "main", "count"}));
    }
    std::vector<std::unique_ptr<LuaSymbol>> functions;
    db.getFileFunctions("f.lua", functions);
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(functions[0]->getFullName(), "Vehicle:load");
    EXPECT_EQ(functions[0]->position, 10);
    EXPECT_EQ(functions[1]->name, "main");
    EXPECT_EQ(functions[2]->name, "helper");
    std::vector<std::string> globalNames;
    db.getFileGlobalNames("f.lua", globalNames);
    EXPECT_EQ(globalNames, (std::vector<std::string>{"Vehicle", "main", "count"}));

    auto* exported = new ShaderSymbol("blend", "float4", ShaderSymbol::SHADER_EXPORTED | ShaderSymbol::SHADER_FUNCTION);
    exported->addChild(new ShaderSymbol("a", "float4", ShaderSymbol::SHADER_INPUT));
    db.shaderExports.addChild(exported);
    ShaderSymbol out;
    EXPECT_FALSE(db.findShaderSymbol("Blend", out));
    ASSERT_TRUE(db.findShaderSymbol("blend", out));
    EXPECT_EQ(out.typeText, "float4");
    EXPECT_EQ(out.parent, nullptr);
    ASSERT_EQ(out.children.size(), 1u);
    EXPECT_EQ(out.children[0]->name, "a");
}

TEST(SymbolStore, StoringTheCurrentDocumentQueuesItsOutlineAndEmptiesTheIndex) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        LuaSymbol* globals = root("cur.lua");
        LuaSymbol* x = child(globals, "x", S::TYPE_ANY, S::SYMBOL_GLOBAL);
        store(db, globals);
        db.currentLuaFile = db.getLuaFile("cur.lua");
        db.currentDocumentPath = "cur.lua";
        db.positionedSymbols.push_back(x);
        db.functionScopes.push_back(x);
        db.currentScope = 0;
        store(db, root("cur.lua"));
        EXPECT_TRUE(db.positionedSymbols.empty());
        EXPECT_TRUE(db.functionScopes.empty());
        EXPECT_EQ(db.currentScope, -1);
        EXPECT_EQ(db.currentLuaFile, db.getLuaFile("cur.lua"));
    }
    // The worker serves the queued request (no window takes the outline).
    waitForEmptyQueue(db);
    EXPECT_EQ(db.nextRequestId.load(), 2);

    // Unpaired roots handed over are freed by the store (ASan checks the leak).
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    std::vector<LuaSymbol*> g{root("p.lua"), root("q.lua")};
    std::vector<LuaSymbol*> t{root("")};
    db.storeFileSymbols(g, t);
    EXPECT_EQ(db.luaFilesByPath.count("q.lua"), 0u);
    EXPECT_TRUE(db.cacheDirty);
}

TEST(SymbolStore, OutlineRequestsGoToTheNotifyWindowAndFollowIt) {
    wxEvtHandler outline, newOutline, popup;
    SymbolDatabase db;
    // Holding both locks (in their order) keeps the worker from taking the requests meanwhile.
    std::lock_guard<CriticalSection> database(db.databaseLock);
    std::lock_guard<CriticalSection> requests(db.requestLock);
    db.setNotifyWindow(&outline);
    db.currentLuaFile = db.getLuaFile("cur.lua");
    db.currentDocumentPath = "cur.lua";
    store(db, root("cur.lua"));
    store(db, root("other.lua"));  // not the current document: no request
    const int32_t popupId = db.requestCompletion(SymbolPath("pop", 12), &popup);
    ASSERT_EQ(db.requests.size(), 2u);
    const SymbolRequest& first = *db.requests[0];
    EXPECT_EQ(first.kind, SymbolRequest::REQUEST_DOCUMENT_SYMBOLS);
    EXPECT_EQ(first.state, SymbolRequest::REQUEST_QUEUED);
    EXPECT_EQ(first.target, &outline);
    ASSERT_EQ(first.path.parts.size(), 1u);
    EXPECT_EQ(first.path.parts[0].name, "cur.lua");
    EXPECT_EQ(first.path.parts[0].separator, 0);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(popupId, 2);
    EXPECT_EQ(db.requests[1]->path.position, 12);
    EXPECT_EQ(db.requests[1]->kind, SymbolRequest::REQUEST_COMPLETION);

    db.setNotifyWindow(&newOutline);
    EXPECT_EQ(db.requests[0]->target, &newOutline);
    EXPECT_EQ(db.requests[1]->target, &popup);
    EXPECT_EQ(db.notifyWindow, &newOutline);
}
