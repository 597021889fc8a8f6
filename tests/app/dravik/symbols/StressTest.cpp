// Several threads on one store, as the analysis worker, the search-symbols worker and the
// editors use it: one stores the current document's trees again and again, one rebuilds the
// position index as the worker does, one shifts positions and resolves paths as an editor
// does. Meant to run under AddressSanitizer and ThreadSanitizer: the store must never let the
// index point into a tree it freed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolTrees.h"

using S = LuaSymbol;
using namespace symtest;

namespace {

LuaSymbol* documentTree(int generation) {
    LuaSymbol* globals = root("cur.lua");
    LuaSymbol* vehicle = classTable(globals, "Vehicle", 10 + generation % 7);
    vehicle->findChild("load")->addChild(new LuaSymbol("dt", S::TYPE_FLOAT, S::SYMBOL_LOCAL, 0));
    LuaSymbol* car = child(globals, "car", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    car->classNames = {"Vehicle"};
    car->position = 100;
    car->length = 30;
    return globals;
}

void collect(LuaSymbol* symbol, std::vector<LuaSymbol*>& out) {
    for (LuaSymbol* child : symbol->children) {
        out.push_back(child);
        collect(child, out);
    }
}

}  // namespace

TEST(SymbolStoreStress, StoringWhileShiftingAndResolving) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> lock(db.databaseLock);
        db.currentLuaFile = db.getLuaFile("cur.lua");
        db.currentDocumentPath = "cur.lua";
        db.documentMode = SymbolDatabase::MODE_LUA;
    }
    constexpr int stores = 1500;
    std::atomic<bool> done{false};
    std::atomic<int> resolved{0};

    std::thread storer([&] {
        for (int i = 0; i < stores; ++i) {
            std::lock_guard<CriticalSection> lock(db.databaseLock);
            std::vector<LuaSymbol*> g{documentTree(i)};
            std::vector<LuaSymbol*> t{root("")};
            db.storeFileSymbols(g, t);
        }
        done = true;
    });
    std::thread indexer([&] {
        while (!done) {
            std::lock_guard<CriticalSection> lock(db.databaseLock);
            if (db.positionedSymbols.empty() && db.currentLuaFile) {
                collect(db.currentLuaFile->globals, db.positionedSymbols);
                for (LuaSymbol* s : db.positionedSymbols)
                    if (s->typeBits & S::TYPE_FUNCTION) db.functionScopes.push_back(s);
                db.currentScope = db.functionScopes.empty() ? -1 : 0;
            }
        }
    });
    std::thread editor([&] {
        const SymbolPath paths[] = {SymbolPath("car:load", 0), SymbolPath("self.speed", 0), SymbolPath("dt", 0)};
        while (!done) {
            std::lock_guard<CriticalSection> lock(db.databaseLock);  // re-entered by the shifts
            db.shiftPositions(db.currentDocumentPath, 50, 1);
            db.shiftPositions(db.currentDocumentPath, 50, -1);
            SymbolFile* file = db.getLuaFile("cur.lua");
            const LuaSymbol* scope = db.currentScope >= 0 ? db.functionScopes[size_t(db.currentScope)] : nullptr;
            for (const SymbolPath& path : paths)
                if (file->resolvePath(path, db.classMap, scope)) ++resolved;
        }
    });
    storer.join();
    indexer.join();
    editor.join();

    std::lock_guard<CriticalSection> lock(db.databaseLock);
    EXPECT_EQ(db.luaFiles.size(), 1u);
    EXPECT_EQ(db.classMap.size(), 1u);
    EXPECT_EQ(db.classMap.at("Vehicle"), db.currentLuaFile->globals->children[0]);
    EXPECT_GT(resolved.load(), 0);
    // Every shift was undone by its opposite: the positions are those of the last tree.
    for (const LuaSymbol* s : db.positionedSymbols) {
        if (s->name == "car") {
            EXPECT_EQ(s->position, 100);
        }
    }
}
