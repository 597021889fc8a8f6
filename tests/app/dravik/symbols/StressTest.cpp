// Several threads on one store, as the analysis worker, the search-symbols worker and the
// editors use it: one stores the current document's trees again and again, one rebuilds the
// position index as the worker does, one shifts positions and resolves paths as an editor
// does. Meant to run under AddressSanitizer and ThreadSanitizer: the store must never let the
// index point into a tree it freed.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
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

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A completion popup: keeps the items of the last result, as the list does, for a reader.
class PopupTarget : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        std::unique_ptr<wxEvent> owned(event);
        if (auto* finished = dynamic_cast<AutocompleteFinishedEvent*>(event)) {
            std::lock_guard<std::mutex> guard(lock);
            items = std::move(finished->items);
            ++results;
        }
    }
    std::mutex lock;
    std::vector<CompletionItem> items;
    int results = 0;
};

}  // namespace

// The analysis stores trees, the XML worker reads documents and schemas and the engine API is
// reloaded, while completions run on the worker, document switches rebuild the index and a
// popup turns its items back into ring entries. Under AddressSanitizer no ring entry or level
// may be read after its tree was freed; under ThreadSanitizer nothing is touched unlocked.
TEST(SymbolStoreStress, CompletionWhileTreesAreReplaced) {
    const std::string dataDir = DRAVIK_TEST_DATA_DIR "/";
    const std::string gameDir = dataDir + "xmlproject/gamedata/";
    const std::string schemaPath = gameDir + "schemas/level.xsd";
    const std::string levelPath = gameDir + "maps/level.xml";
    const std::string schemaText = readText(schemaPath);
    const std::string levelText = readText(levelPath);
    SymbolDatabase db;
    PopupTarget popup, outline;
    db.setNotifyWindow(&outline);
    db.requestDocumentSymbols("cur.lua", 60);
    constexpr int rounds = 1000;
    std::atomic<bool> done{false};

    std::thread analysis([&] {
        for (int i = 0; i < rounds; ++i) {
            {
                std::lock_guard<CriticalSection> lock(db.databaseLock);
                std::vector<LuaSymbol*> g{documentTree(i)};
                std::vector<LuaSymbol*> t{root("")};
                db.storeFileSymbols(g, t);
            }
            if (i % 10 == 0) db.loadScriptBinding(dataDir + "binding.xml");
            if (i % 5 == 0) db.loadSchema(schemaPath, schemaText);
            if (i % 5 == 2) db.updateXmlFile(levelPath, levelText);
        }
        done = true;
    });
    std::thread editor([&] {
        const SymbolPath luaPaths[] = {SymbolPath("car:", 60), SymbolPath("Vehicle.", 60), SymbolPath("lo", 60),
                                       SymbolPath("T.", 60)};
        SymbolPath xmlPath;
        xmlPath.parts = {{"Item", '#'}, {"kind", 0}};
        xmlPath.position = 178;
        int round = 0;
        while (!done) {
            ++round;
            if (round % 50 == 0) db.requestDocumentSymbols(round % 100 == 0 ? levelPath : "cur.lua", 178);
            (void)db.requestCompletion(luaPaths[size_t(round) % std::size(luaPaths)], &popup);
            XmlSymbol symbol("", 0);
            (void)db.resolveXmlSymbol(xmlPath, symbol);
            LuaSymbol definition;
            std::string file;
            (void)db.findDefinition(SymbolPath("car:load", 60), definition, file, false);
            (void)db.findFunctionAt("cur.lua", 15, definition);
            db.shiftPositions("cur.lua", 50, 1);
            db.shiftPositions("cur.lua", 50, -1);
            // The popup turns its items back into entries, as the information popup does.
            std::vector<CompletionItem> items;
            {
                std::lock_guard<std::mutex> guard(popup.lock);
                items = popup.items;
            }
            for (const CompletionItem& item : items) {
                (void)db.buildInsertText(item);
                std::lock_guard<CriticalSection> lock(db.databaseLock);
                const CompletionCandidate* entry = db.resultEntry(item.id);
                if (entry && entry->source == CompletionCandidate::SOURCE_LUA && entry->symbol) {
                    LuaSymbol copy;
                    static_cast<const LuaSymbol*>(entry->symbol)->copyTo(copy);
                }
            }
        }
    });
    analysis.join();
    editor.join();
    while (db.pendingRequestCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    db.setNotifyWindow(nullptr);
    std::lock_guard<std::mutex> guard(popup.lock);
    EXPECT_GT(popup.results, 0);
}
