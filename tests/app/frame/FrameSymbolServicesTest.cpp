// What the program's editors and call stack ask of the symbol database: the current document
// follows the active page, and a call-stack frame's line start and function come from the Lua
// analysis's text and the stored symbols, without waiting while the analysis is busy; after a
// project-wide update the current document's scopes and outline come from the new trees.
#include "FrameTestSupport.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <wx/aui/auibook.h>
#include <wx/stc/stc.h>

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/SymbolServices.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

namespace {

// A file stored with a byte-order mark: the analysis's text (and the symbol positions) starts
// after it, the file's bytes do not.
const std::string scriptText = "\xEF\xBB\xBF-- head\nfunction f(a)\n  local x = 1\nend\n";

// Builds by hand the trees that the analysis would deliver and hands them to the store, so the
// lookup test needs neither a file on disk nor an analysis run. The lock is held from the first
// node to the end of the store call.
void storeFunction(SymbolDatabase& db, const std::string& path) {
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    auto* globals = new LuaSymbol(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    auto* f = new LuaSymbol("f", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    // Offsets count from after the byte-order mark: "-- head\n" takes 8 bytes, so f begins at 8.
    // With this length offset 30 lies inside it and offset 2 before it, the two cases the lookup
    // test asks for.
    f->position = 8;
    f->length = 35;
    globals->addChild(f);
    // The flags combine: a parameter is a local with one more bit, which is why "a" counts among
    // the locals below, while "r" carries the return flag alone.
    f->addChild(new LuaSymbol("a", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_LOCAL | LuaSymbol::SYMBOL_PARAMETER, 0));
    f->addChild(new LuaSymbol("x", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_LOCAL, 0));
    f->addChild(new LuaSymbol("r", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_RETURN, 0));
    // Both lists hold one root for the same file. The second root has no children, since the
    // lookup needs only the globals tree.
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{new LuaSymbol("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0)};
    db.storeFileSymbols(g, t);
}

}  // namespace

// A line start is an offset into the text without its three-byte mark, so it can be compared with
// the symbol positions in the database.
TEST(ProgramCallstackSymbols, LineStartsComeFromTheAnalysisText) {
    TempDir folder;
    const std::string path = folder.path() + "script.lua";
    std::ofstream(path, std::ios::binary) << scriptText;
    LuaAnalysisManager analysis;
    SymbolDatabase db;
    ProgramCallstackSymbols symbols(analysis, db);
    EXPECT_EQ(symbols.lineStart(path, 0), 0);
    EXPECT_EQ(symbols.lineStart(path, 1), 8);  // the file's bytes put it at 11
    // A line past the end gives the length of the text: 43 stored bytes less the 3 of the mark, so
    // 40. A file that can't be read gives -1 instead, which keeps it apart from a real offset 0.
    EXPECT_EQ(symbols.lineStart(path, 99), int32_t(scriptText.size() - 3));
    EXPECT_EQ(symbols.lineStart(folder.path() + "missing.lua", 0), -1);
}

// A second thread plays the busy analysis by holding its work lock. The call must then answer from
// the file itself, at the price of counting the mark: 8 + 3 = 11.
TEST(ProgramCallstackSymbols, ABusyAnalysisIsNotWaitedFor) {
    TempDir folder;
    const std::string path = folder.path() + "script.lua";
    std::ofstream(path, std::ios::binary) << scriptText;
    LuaAnalysisManager analysis;
    SymbolDatabase db;
    ProgramCallstackSymbols symbols(analysis, db);
    // Two flags order the threads: "held" tells the test that the lock is really taken, and
    // "release" tells the worker to give it back. Without the first, the call could run before the
    // worker has the lock and get 8.
    std::atomic<bool> held{false}, release{false};
    std::thread worker([&] {
        std::lock_guard<CriticalSection> guard(analysis.workLock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The file's own line starts while the worker holds its lock.
    EXPECT_EQ(symbols.lineStart(path, 1), 11);
    // The release has to come before the join, or the worker would sleep in its loop for good and
    // the join would never return.
    release = true;
    worker.join();
    // The same question now gives the analysis's offset, so the answer taken from the file was not
    // kept.
    EXPECT_EQ(symbols.lineStart(path, 1), 8);
}

TEST(ProgramCallstackSymbols, FunctionAndItsLocals) {
    SymbolDatabase db;
    storeFunction(db, "/p/script.lua");
    ProgramCallstackSymbols symbols(LuaAnalysisManager::instance(), db);
    std::string name;
    std::vector<std::string> locals;
    // Offset 2 is in the leading comment, before the only function, so the lookup reports failure
    // and not the file's root.
    EXPECT_FALSE(symbols.findFunctionAt("/p/script.lua", 2, name, locals));
    ASSERT_TRUE(symbols.findFunctionAt("/p/script.lua", 30, name, locals));
    EXPECT_EQ(name, "f");
    // Parameter and local come back in the order they were added; the return symbol "r" is left
    // out.
    EXPECT_EQ(locals, (std::vector<std::string>{"a", "x"}));
}

class FrameSymbolServicesTest : public FrameFixture {};

TEST_F(FrameSymbolServicesTest, TheActivePageBecomesTheCurrentDocument) {
    openFrame();
    // The requester exists only while a frame is open; the last check of this test sees it gone
    // after the close.
    ASSERT_NE(TextEditNotebook::GetSymbolRequester(), nullptr);
    const std::string first = root + "first.lua";
    const std::string second = root + "second.lua";
    // The preferred line ending: no line-ending question.
    const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
    writeFile(first, "local a = 1" + eol);
    writeFile(second, "local b = 2" + eol);
    SymbolDatabase& db = SymbolDatabase::instance();
    // Path and mode are copied under one lock, so a pair can't mix the state before a page switch
    // with the state after it.
    auto current = [&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return std::make_pair(db.currentDocumentPath, db.documentMode);
    };
    frame->OpenFile(first, false);
    // The document may change only once events have run, so the test pumps until the path matches
    // and looks at the mode afterwards.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return current().first == first; }));
    EXPECT_EQ(current().second, SymbolDatabase::MODE_LUA);
    frame->OpenFile(second, false);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return current().first == second; }));
    EXPECT_EQ(current().second, SymbolDatabase::MODE_LUA);
    closeFrame();
    EXPECT_EQ(TextEditNotebook::GetSymbolRequester(), nullptr);
}

// The console's input takes the focus: completion offers the project's globals only, a page
// switch meanwhile only records its path, and leaving the input makes that page current again.
// Focus is driven through the input's handlers: without a window manager it is unreliable.
TEST_F(FrameSymbolServicesTest, TheConsoleInputCompletesGlobalsOnlyWhileItHasTheFocus) {
    openFrame();
    const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
    const std::string script = root + "script.lua";
    const std::string other = root + "other.lua";
    const std::string text = "g_sharedCount = 1" + eol + "function f(amount)" + eol + "    local inner = amount" + eol +
                             "    return inner" + eol + "end" + eol;
    // An offset after the declaration of "inner" and still within f, where both the local and the
    // global can be offered.
    const int32_t insideF = int32_t(text.find("return"));
    openDocument(script, text);
    SymbolDatabase& db = SymbolDatabase::instance();
    auto current = [&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return std::make_pair(db.currentDocumentPath, db.documentMode);
    };
    // True once the script's globals are stored, the database's current file is that same entry
    // and function scopes are set. Each part is tested before the next one uses it, so a missing
    // file or tree gives false.
    auto stored = [&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        auto it = db.luaFilesByPath.find(script);
        return it != db.luaFilesByPath.end() && it->second->globals && !it->second->globals->children.empty() &&
               db.currentLuaFile == it->second && !db.functionScopes.empty();
    };
    // Completion asked before this point could lack names merely because the analysis had not
    // finished, so the test stops here if the wait fails.
    ASSERT_TRUE(pumpUntil([&] { return current() == std::make_pair(script, SymbolDatabase::MODE_LUA) && stored(); }));
    // Asks for completion of one typed prefix at the fixed offset in f. The names come back as a
    // set, so neither order nor duplicates matter to the checks.
    auto offers = [&](const std::string& typed) {
        SymbolPath path;
        path.parts.push_back({typed, 0});
        path.position = insideF;
        std::vector<CompletionItem> items;
        db.computeCompletion(path, items);
        std::set<std::string> names;
        for (const CompletionItem& item : items) names.insert(item.text);
        return names;
    };
    EXPECT_TRUE(offers("inn").count("inner"));
    EXPECT_TRUE(offers("g_sh").count("g_sharedCount"));

    auto* console = static_cast<ConsoleCtrl*>(frame->GetToolPanel("Script Console"));
    ASSERT_NE(console, nullptr);
    wxAuiNotebook* tools = frame->GetToolNotebook(1);
    // The console's page is brought to the front first, so the input is on the visible page when
    // it gets the focus event.
    tools->SetSelection(size_t(tools->GetPageIndex(console)));
    wxStyledTextCtrl* input = console->GetInput();
    wxFocusEvent gained(wxEVT_SET_FOCUS, input->GetId());
    gained.SetEventObject(input);
    input->GetEventHandler()->ProcessEvent(gained);
    input->SetText("g_sh");
    input->GotoPos(4);
    // Only the mode has changed: the path still names the script, which is what lets the page
    // return later.
    EXPECT_EQ(current(), std::make_pair(script, SymbolDatabase::MODE_CONSOLE));
    EXPECT_FALSE(offers("inn").count("inner"));  // the page's locals are gone
    EXPECT_TRUE(offers("g_sh").count("g_sharedCount"));
    TestSupport::screenshotOf(frame, "console-completion-mode.png");

    // A page switch while the console has the focus records the path only.
    openDocument(other, "local o = 1" + eol);
    pump();
    EXPECT_EQ(current(), std::make_pair(other, SymbolDatabase::MODE_CONSOLE));

    // Leaving the input must pick up the path recorded meanwhile, so the document that becomes
    // current is the second file and not the one that was open when the focus came.
    wxFocusEvent lost(wxEVT_KILL_FOCUS, input->GetId());
    lost.SetEventObject(input);
    input->GetEventHandler()->ProcessEvent(lost);
    EXPECT_TRUE(pumpUntil([&] { return current() == std::make_pair(other, SymbolDatabase::MODE_LUA); }));
}

TEST_F(FrameSymbolServicesTest, AfterAProjectReindexTheCurrentDocumentsScopesAndOutlineAreTheNewTrees) {
    openFrame();
    std::filesystem::create_directories(root + "mod");
    const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
    const std::string script = root + "mod/main.lua";
    // Offset 42, used below, falls on the "end" of inner when lines end in \n (17 bytes for the
    // first line, then 25) and on the blank before it when they end in \r\n. Both are in inner's
    // body.
    writeFile(script, "function outer()" + eol + "  local function inner() end" + eol + "end" + eol);
    writeFile(root + "mod/util.lua", "function util() end" + eol);
    const std::string project = root + "mod/p.dvp";
    writeFile(project, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                       "<corvaneDravikProject version=\"1\"" +
                           freeProjectPorts() +
                           ">\n"
                           "    <projectName>Reindex</projectName>\n"
                           "    <projectSources><source path=\"./\" /></projectSources>\n"
                           "    <gameSourceDirectory>../</gameSourceDirectory>\n"
                           "    <launchProfiles><launchProfile name=\"default\" parameters=\"\" /></launchProfiles>\n"
                           "</corvaneDravikProject>\n");
    ASSERT_TRUE(frame->OpenProject(project));
    SymbolDatabase& db = SymbolDatabase::instance();
    // The lookup works before the file is opened in an editor, so this waits for the project's own
    // indexing.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        LuaSymbol function;
        return db.findFunctionAt(script, 42, function) && function.name == "inner";  // its body
    }));
    frame->OpenFile(script, false);
    TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    editor->GotoPos(42);

    // Every scope of the current document lies in the tree the store holds for it now.
    auto scopesInStoredTree = [&](const LuaSymbol* notRoot) {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        if (db.currentDocumentPath != script || !db.currentLuaFile) return false;
        const LuaSymbol* stored = db.currentLuaFile->globals;
        // With a null argument this rejects a missing tree before the walk reads it; with the old
        // root it rejects the tree from before the reset. Two scopes are expected because the
        // caret is in inner, which is nested in outer.
        if (stored == notRoot || db.functionScopes.size() != 2) return false;
        std::set<const LuaSymbol*> inTree;
        std::function<void(const LuaSymbol*)> walk = [&](const LuaSymbol* symbol) {
            inTree.insert(symbol);
            for (const LuaSymbol* child : symbol->children) walk(child);
        };
        walk(stored);
        // Scopes are matched by address and not read, so one that still points into a replaced
        // tree counts as a mismatch.
        for (const LuaSymbol* scope : db.functionScopes)
            if (!inTree.count(scope)) return false;
        return true;
    };
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return scopesInStoredTree(nullptr); }));
    // Kept only to compare addresses: the reset replaces the tree, so this pointer must not be
    // followed afterwards.
    const LuaSymbol* before = nullptr;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        before = db.currentLuaFile->globals;
    }

    // "Reset Symbol Cache": every file's trees are replaced and the frame hears of several files.
    command(ID_RESET_SYMBOL_CACHE);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return scopesInStoredTree(before); }));
    SymbolTreeCtrl* outline = nullptr;
    // The outline is a direct child of the frame, so one level of children is enough to find it by
    // type.
    for (wxWindow* child : frame->GetChildren())
        if (auto* tree = dynamic_cast<SymbolTreeCtrl*>(child)) outline = tree;
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetDocumentPath(), script);
    // Collects the text of each item below the root, depth first. Every level has its own cookie,
    // because the tree control keeps the place of a child iteration in it.
    auto outlineTexts = [&] {
        std::vector<std::string> texts;
        wxTreeCtrl* tree = outline->GetTree();
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie)) {
                texts.push_back(tree->GetItemText(child).utf8_string());
                walk(child);
            }
        };
        if (tree->GetRootItem().IsOk()) walk(tree->GetRootItem());
        return texts;
    };
    // The outline is filled through events, so its texts are read afresh on each try until the
    // outer function appears.
    EXPECT_TRUE(TestSupport::pumpUntil([&] {
        const auto texts = outlineTexts();
        return std::find(texts.begin(), texts.end(), "outer") != texts.end();
    }));
    closeFrame();
    // The project model is shared by the whole test program, so the opened project is cleared
    // after the frame that uses it has closed.
    ProjectModel::instance().reset();
}
