// What the program's editors and call stack ask of the symbol database: the current document
// follows the active page, and a call-stack frame's line start and function come from the Lua
// analysis's text and the stored symbols, without waiting while the analysis is busy.
#include "FrameTestSupport.h"

#include <atomic>
#include <thread>

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/SymbolServices.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace {

// A file stored with a byte-order mark: the analysis's text (and the symbol positions) starts
// after it, the file's bytes do not.
const std::string scriptText = "\xEF\xBB\xBF-- head\nfunction f(a)\n  local x = 1\nend\n";

void storeFunction(SymbolDatabase& db, const std::string& path) {
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    auto* globals = new LuaSymbol(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    auto* f = new LuaSymbol("f", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    f->position = 8;
    f->length = 35;
    globals->addChild(f);
    f->addChild(new LuaSymbol("a", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_LOCAL | LuaSymbol::SYMBOL_PARAMETER, 0));
    f->addChild(new LuaSymbol("x", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_LOCAL, 0));
    f->addChild(new LuaSymbol("r", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_RETURN, 0));
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{new LuaSymbol("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0)};
    db.storeFileSymbols(g, t);
}

}  // namespace

TEST(ProgramCallstackSymbols, LineStartsComeFromTheAnalysisText) {
    TempDir folder;
    const std::string path = folder.path() + "script.lua";
    std::ofstream(path, std::ios::binary) << scriptText;
    LuaAnalysisManager analysis;
    SymbolDatabase db;
    ProgramCallstackSymbols symbols(analysis, db);
    EXPECT_EQ(symbols.lineStart(path, 0), 0);
    EXPECT_EQ(symbols.lineStart(path, 1), 8);  // the file's bytes put it at 11
    EXPECT_EQ(symbols.lineStart(path, 99), int32_t(scriptText.size() - 3));
    EXPECT_EQ(symbols.lineStart(folder.path() + "missing.lua", 0), -1);
}

TEST(ProgramCallstackSymbols, ABusyAnalysisIsNotWaitedFor) {
    TempDir folder;
    const std::string path = folder.path() + "script.lua";
    std::ofstream(path, std::ios::binary) << scriptText;
    LuaAnalysisManager analysis;
    SymbolDatabase db;
    ProgramCallstackSymbols symbols(analysis, db);
    std::atomic<bool> held{false}, release{false};
    std::thread worker([&] {
        std::lock_guard<CriticalSection> guard(analysis.workLock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The file's own line starts while the worker holds its lock.
    EXPECT_EQ(symbols.lineStart(path, 1), 11);
    release = true;
    worker.join();
    EXPECT_EQ(symbols.lineStart(path, 1), 8);
}

TEST(ProgramCallstackSymbols, FunctionAndItsLocals) {
    SymbolDatabase db;
    storeFunction(db, "/p/script.lua");
    ProgramCallstackSymbols symbols(LuaAnalysisManager::instance(), db);
    std::string name;
    std::vector<std::string> locals;
    EXPECT_FALSE(symbols.findFunctionAt("/p/script.lua", 2, name, locals));
    ASSERT_TRUE(symbols.findFunctionAt("/p/script.lua", 30, name, locals));
    EXPECT_EQ(name, "f");
    EXPECT_EQ(locals, (std::vector<std::string>{"a", "x"}));
}

class FrameSymbolServicesTest : public FrameFixture {};

TEST_F(FrameSymbolServicesTest, TheActivePageBecomesTheCurrentDocument) {
    openFrame();
    ASSERT_NE(TextEditNotebook::GetSymbolRequester(), nullptr);
    const std::string first = root + "first.lua";
    const std::string second = root + "second.lua";
    // The preferred line ending: no line-ending question.
    const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
    writeFile(first, "local a = 1" + eol);
    writeFile(second, "local b = 2" + eol);
    SymbolDatabase& db = SymbolDatabase::instance();
    auto current = [&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return std::make_pair(db.currentDocumentPath, db.documentMode);
    };
    frame->OpenFile(first, false);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return current().first == first; }));
    EXPECT_EQ(current().second, SymbolDatabase::MODE_LUA);
    frame->OpenFile(second, false);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return current().first == second; }));
    EXPECT_EQ(current().second, SymbolDatabase::MODE_LUA);
    closeFrame();
    EXPECT_EQ(TextEditNotebook::GetSymbolRequester(), nullptr);
}
