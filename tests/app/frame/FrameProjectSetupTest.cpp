// The project applied to the search engine, the symbol database and the analysis; the analysis,
// symbol and LuaDoc events posted to the real frame against recording fakes; the hand-off file;
// a new project; a settings file that cannot be written at close.

#include "FrameTestSupport.h"

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/frame/FrameServices.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/FilesCache.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/project/ui/ProjectSettingsDialog.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"

#include "support/ConfirmWhenShown.h"
#include "support/FreePort.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"

#include <wx/aui/auibook.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
// after msgdlg.h, which it builds on
#include <wx/generic/msgdlgg.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct RecordingAnalysis : ProjectAnalysis {
    std::vector<std::string> calls;
    std::vector<std::string> rootsWhenAsked;  // the search engine's, which the listing walks
    wxEvtHandler* target = nullptr;
    void resetXmlValidator() override { calls.push_back("resetXmlValidator"); }
    void restart() override { calls.push_back("restart"); }
    void requestProjectSymbolUpdate(wxEvtHandler* to) override {
        calls.push_back("requestProjectSymbolUpdate");
        rootsWhenAsked = SearchEngine::instance().getRoots();
        target = to;
    }
    void reindexProject(wxEvtHandler* to) override {
        calls.push_back("reindexProject");
        target = to;
    }
    void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* to) override {
        for (const std::string& file : files) calls.push_back("requestSymbolUpdate " + file);
        target = to;
    }
};

struct RecordingViewer : LuadocViewer {
    std::set<std::string> symbols;  // names SelectSymbol finds
    std::vector<std::vector<InsertPoint>> groups;
    std::vector<std::string> calls;
    bool SelectSymbol(const std::string& name) override {
        calls.push_back("select " + name);
        return symbols.count(name) != 0;
    }
    std::vector<std::vector<InsertPoint>> GetInsertPointGroups() override { return groups; }
    void SelectInsertPoint(size_t group, size_t entry) override {
        calls.push_back("insertPoint " + std::to_string(group) + "," + std::to_string(entry));
    }
    void ShowAndRaise() override { calls.push_back("show"); }
    void RebuildTrees() override { calls.push_back("rebuild"); }
};

struct RecordingErrorList : ErrorList {
    std::vector<std::vector<Diagnostic>> shown;
    void ShowDiagnostics(const std::vector<Diagnostic>& diagnostics) override { shown.push_back(diagnostics); }
};

struct RecordingRequester : DocumentSymbolRequester {
    std::vector<std::pair<std::string, int>> requests;
    void requestDocumentSymbols(const std::string& path, int position) override {
        requests.emplace_back(path, position);
    }
};

// Answers modal dialogs: the file dialog gets the path a user would pick, every message box
// is answered with `answer`; captions and messages are kept.
class ScriptedDialogs : public wxModalDialogHook {
public:
    ScriptedDialogs() { Register(); }
    ~ScriptedDialogs() override { Unregister(); }
    std::string chosenPath;
    int answer = wxID_YES;
    std::vector<std::string> titles, messages;
    std::string screenshotName;  // a generic message box is shown for real and saved under it

protected:
    int Enter(wxDialog* dialog) override {
        // A dialog shown for real passes the hook again on its way to the modal loop.
        if (dialog == shownChooser || dialog == shownBox) return wxID_NONE;
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            titles.push_back(files->GetMessage().utf8_string());
            if (chosenPath.empty()) return wxID_CANCEL;
            // The real chooser, filled in and confirmed with Enter as a user would.
            files->SetPath(wxString::FromUTF8(chosenPath));
            shownChooser = files;
            TestSupport::pressEnterWhenShown(files);
            return wxID_NONE;
        }
        titles.push_back(dialog->GetTitle().utf8_string());
        if (dynamic_cast<ProjectSettingsDialog*>(dialog)) {
            // The ports a user would type, free ones: a new project's defaults may be held.
            ProjectModel::instance().connectionPort = TestSupport::freePort(SOCK_STREAM);
            ProjectModel::instance().listeningPort = TestSupport::freePort(SOCK_DGRAM);
        }
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            if (screenshotName.empty() || !dynamic_cast<wxGenericMessageDialog*>(box)) return answer;
            // Shown for real, photographed, then answered.
            shownBox = box;
            answerWhenShown(box, answer, screenshotName);
            return wxID_NONE;
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    wxDialog* shownChooser = nullptr;
    wxDialog* shownBox = nullptr;
    static void answerWhenShown(wxDialog* dialog, int id, const std::string& name) {
        wxTheApp->CallAfter([dialog, id, name] {
            if (!dialog->IsShownOnScreen()) {
                answerWhenShown(dialog, id, name);
                return;
            }
            TestSupport::screenshotOf(dialog, name);
            dialog->EndModal(id);
        });
    }
};

}  // namespace

class FrameProjectSetup : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        savedRequester = TextEditNotebook::GetSymbolRequester();
    }
    void TearDown() override {
        TextEditNotebook::SetSymbolRequester(savedRequester);
        closeFrame();
        BreakpointManager::instance().removeAll();
        ProjectModel::instance().reset();
        SearchEngine::instance().setRoots(nullptr, {});
    }

    // A project in <root>game/mod/ whose only source folder is the project's own folder ("./"),
    // inside the game's script root <root>game/: the game names its files "mod/...".
    std::string writeProject(const std::string& fileName = "p.dvp") {
        fs::create_directories(root + "game/mod/scripts");
        fs::create_directories(root + "game/mod/data");
        // The platform's line ends, as the editors prefer by default: no line-end question.
        writeFile(root + "game/mod/main.lua", "print('main')\n");
        writeFile(root + "game/mod/scripts/util.lua", "function util() end\n");
        writeFile(root + "game/mod/data/items.xml", "<items/>\n");
        writeFile(root + "game/mod/notes.txt", "notes\n");
        const std::string path = root + "game/mod/" + fileName;
        writeFile(path,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\"" + freeProjectPorts() + ">\n"
                      "    <projectName>Setup Test</projectName>\n"
                      "    <projectSources>\n"
                      "        <source path=\"./\" />\n"
                      "    </projectSources>\n"
                      "    <gameSourceDirectory>../</gameSourceDirectory>\n"
                      "    <launchProfiles>\n"
                      "        <launchProfile name=\"default\" parameters=\"\" />\n"
                      "    </launchProfiles>\n"
                      "</corvaneDravikProject>\n");
        return path;
    }

    wxString statusField(int field) { return frame->GetStatusBar()->GetStatusText(field); }

    DocumentSymbolRequester* savedRequester = nullptr;
};

TEST_F(FrameProjectSetup, OpeningAProjectGivesSearchSymbolsAndAnalysisItsFolders) {
    openFrame();
    RecordingAnalysis analysis;
    frame->SetProjectAnalysis(&analysis);
    const std::string project = writeProject();
    ASSERT_TRUE(frame->OpenProject(project));
    const std::string mod = root + "game/mod/";

    // The source "./" is the project's folder itself, and the game's names map onto it.
    EXPECT_EQ(ProjectModel::instance().sources.at(0).path, mod);
    EXPECT_EQ(ProjectModel::instance().fromGamePath("mod/scripts/util.lua"), mod + "scripts/util.lua");

    // The game's script root holds the mod folder: it is the one search root.
    EXPECT_EQ(SearchEngine::instance().getRoots(), std::vector<std::string>{root + "game/"});
    {
        SymbolDatabase& symbols = SymbolDatabase::instance();
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        EXPECT_EQ(symbols.projectSourceFolders, std::vector<std::string>{mod});
    }

    // The analysis restarts, then lists the project's Lua files under the roots just given.
    EXPECT_EQ(analysis.calls,
              (std::vector<std::string>{"resetXmlValidator", "restart", "requestProjectSymbolUpdate"}));
    EXPECT_EQ(analysis.rootsWhenAsked, std::vector<std::string>{root + "game/"});
    EXPECT_EQ(analysis.target, frame->GetEventHandler());

    // The quick-open index answers for the project's files once the engine has listed them.
    ASSERT_TRUE(pumpUntil([] { return SearchEngine::instance().isIdle(); }));
    EXPECT_TRUE(SearchEngine::instance().hasFile(mod + "scripts/util.lua"));
    EXPECT_TRUE(SearchEngine::instance().hasFile(mod + "data/items.xml"));

    // Reset Symbol Cache asks the analysis to index the whole project again, answering the frame.
    analysis.calls.clear();
    wxCommandEvent reset(wxEVT_MENU, ID_RESET_SYMBOL_CACHE);
    frame->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(analysis.calls, std::vector<std::string>{"reindexProject"});
    EXPECT_EQ(analysis.target, frame->GetEventHandler());
    frame->SetProjectAnalysis(nullptr);
}

TEST_F(FrameProjectSetup, ASymbolUpdateOfSeveralFilesRefreshesCacheEditorsAndViewer) {
    openFrame();
    // The events come from the test alone, not from the program's analysis of the project.
    RecordingAnalysis analysis;
    frame->SetProjectAnalysis(&analysis);
    RecordingViewer viewer;
    RecordingRequester requester;
    frame->SetLuadocViewer(&viewer);
    TextEditNotebook::SetSymbolRequester(&requester);
    ASSERT_TRUE(frame->OpenProject(writeProject()));
    const std::string mod = root + "game/mod/";
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(notebook->OpenFile(mod + "scripts/util.lua", 0));
    ASSERT_TRUE(notebook->OpenFile(mod + "main.lua", 0));
    TextEditBase* current = notebook->currentEditor;
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->GetPath(), mod + "main.lua");
    TextEditBase* other = notebook->documents.at(mod + "scripts/util.lua").text();
    ASSERT_NE(other, nullptr);
    current->GotoPos(5);

    SymbolDatabase& symbols = SymbolDatabase::instance();
    const ProjectModel& project = ProjectModel::instance();
    const std::string cache = symbols.cacheFilePath(project.projectName, project.projectFilePath);
    fs::remove(cache);
    auto markDirty = [&] {
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        symbols.cacheDirty = true;
    };

    // One file: nothing at all, not even the cache.
    markDirty();
    other->SetAnalysisOutdated(false);
    requester.requests.clear();
    LuaSymbolUpdateEvent one;
    one.files = {mod + "main.lua"};
    frame->GetEventHandler()->QueueEvent(one.Clone());
    pump();
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(other->IsAnalysisOutdated());
    EXPECT_TRUE(requester.requests.empty());
    EXPECT_TRUE(viewer.calls.empty());

    // Several files: cache written, pages marked, the current page analysed at once.
    current->SetAnalysisOutdated(true);
    LuaSymbolUpdateEvent several;
    several.files = {mod + "main.lua", mod + "scripts/util.lua"};
    several.severalFiles = true;
    frame->GetEventHandler()->QueueEvent(several.Clone());
    pump();
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_EQ(readFile(cache).substr(0, 4), std::string("\x26\0\0\0", 4));  // format version 38
    EXPECT_TRUE(other->IsAnalysisOutdated());
    EXPECT_FALSE(current->IsAnalysisOutdated());  // reset: a new analysis was asked for
    ASSERT_FALSE(requester.requests.empty());
    EXPECT_EQ(requester.requests.back(), std::make_pair(mod + "main.lua", 5));
    EXPECT_EQ(viewer.calls, std::vector<std::string>{"rebuild"});
    frame->SetLuadocViewer(nullptr);
    frame->SetProjectAnalysis(nullptr);
}

TEST_F(FrameProjectSetup, OnlyTheCurrentPagesOwnAnalysisReachesTheErrorList) {
    openFrame();
    // The results come from the test alone, not from the program's analysis of the pages.
    RecordingAnalysis analysis;
    frame->SetProjectAnalysis(&analysis);
    TextEditLua::SetAnalysis(nullptr);
    RecordingErrorList errors;
    frame->SetErrorList(&errors);
    ASSERT_TRUE(frame->OpenProject(writeProject()));
    const std::string mod = root + "game/mod/";
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(mod + "main.lua", 0));

    Diagnostic warning;
    warning.file = mod + "main.lua";
    warning.message = "unused variable";
    warning.kind = DiagnosticKind::Warning;
    struct Case {
        std::vector<std::string> files;
        bool reaches;
    };
    const Case cases[] = {
        {{mod + "scripts/util.lua"}, false},                    // another file
        {{mod + "main.lua", mod + "scripts/util.lua"}, false},  // several files
        {{mod + "Main.lua"}, false},                            // another letter case
        {{}, false},
        {{mod + "main.lua"}, true},
    };
    for (const Case& c : cases) {
        errors.shown.clear();
        ContentAnalysisEvent analysed;
        analysed.files = c.files;
        analysed.diagnostics = {warning};
        frame->GetEventHandler()->QueueEvent(analysed.Clone());
        pump();
        ASSERT_EQ(errors.shown.size(), c.reaches ? 1u : 0u) << (c.files.empty() ? "none" : c.files.front());
        if (c.reaches) {
            ASSERT_EQ(errors.shown[0].size(), 1u);
            EXPECT_EQ(errors.shown[0][0].message, "unused variable");
        }
    }
    frame->SetErrorList(nullptr);
    frame->SetProjectAnalysis(nullptr);
}

TEST_F(FrameProjectSetup, EachPageBringsItsOwnDiagnosticsToTheErrorList) {
    openFrame();
    // The results come from the test alone, not from the program's analysis of the pages.
    RecordingAnalysis analysis;
    frame->SetProjectAnalysis(&analysis);
    TextEditLua::SetAnalysis(nullptr);
    RecordingErrorList errors;
    frame->SetErrorList(&errors);
    ASSERT_TRUE(frame->OpenProject(writeProject()));
    const std::string mod = root + "game/mod/";
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(notebook->OpenFile(mod + "scripts/util.lua", 0));
    ASSERT_TRUE(notebook->OpenFile(mod + "main.lua", 0));
    TextEditBase* main = notebook->currentEditor;
    ASSERT_EQ(main->GetPath(), mod + "main.lua");

    // The page's own analysis result: the page keeps it (its handler, as the analysis will call
    // it) and the frame's error list shows it.
    ContentAnalysisEvent analysed;
    analysed.files = {mod + "main.lua"};
    Diagnostic error;
    error.file = mod + "main.lua";
    error.message = "attempt to call a nil value";
    analysed.diagnostics = {error};
    errors.shown.clear();
    main->OnContentAnalysis(analysed);
    frame->GetEventHandler()->ProcessEvent(analysed);
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0].at(0).message, "attempt to call a nil value");

    // Another page: its own (none); back: the first page's again.
    const int utilPage = notebook->GetPageIndex(notebook->documents.at(mod + "scripts/util.lua").editor);
    const int mainPage = notebook->GetPageIndex(main);
    errors.shown.clear();
    notebook->SetSelection(size_t(utilPage));
    pump();
    ASSERT_FALSE(errors.shown.empty());
    EXPECT_TRUE(errors.shown.back().empty());
    errors.shown.clear();
    notebook->SetSelection(size_t(mainPage));
    pump();
    ASSERT_FALSE(errors.shown.empty());
    ASSERT_EQ(errors.shown.back().size(), 1u);
    EXPECT_EQ(errors.shown.back()[0].message, "attempt to call a nil value");
    frame->SetErrorList(nullptr);
    frame->SetProjectAnalysis(nullptr);
}

TEST_F(FrameProjectSetup, TheLuadocViewerOpensAtASymbolOrAnInsertPoint) {
    openFrame();
    RecordingViewer viewer;
    frame->SetLuadocViewer(&viewer);
    viewer.symbols = {"Vehicle:getSpeed"};
    viewer.groups = {{{"onUpdate", true}, {"onDraw", true}},
                     {{"onDraw", true}},
                     {{"onLoad", true}, {"onUpdate", false}},
                     {{"onDraw", false}, {"onDraw", true}}};
    struct Case {
        int kind;
        std::string name;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, "Vehicle:getSpeed", {"select Vehicle:getSpeed", "show"}},
        {0, "Vehicle:unknown", {"select Vehicle:unknown"}},
        {1, "onLoad", {"insertPoint 2,0", "show"}},
        {1, "onUpdate", {}},  // the last group's match has no tree item
        {1, "onDraw", {}},    // each group's first match counts; the last one has no tree item
        {1, "onMissing", {}},
        {1, "onloaD", {}},
        {2, "onLoad", {}},
    };
    for (const Case& c : cases) {
        viewer.calls.clear();
        OpenLuadocForSymbolEvent open(EVT_OPEN_LUADOC_FOR_SYMBOL, 0);
        open.kind = c.kind;
        open.name = c.name;
        frame->GetEventHandler()->ProcessEvent(open);
        EXPECT_EQ(viewer.calls, c.calls) << c.kind << " " << c.name;
    }
    frame->SetLuadocViewer(nullptr);
}

TEST_F(FrameProjectSetup, TheXmlContextShowsInTheStatusBar) {
    openFrame();
    struct Case {
        int32_t kind;
        std::string text;
        wxString shown;
    };
    const Case cases[] = {
        {DocumentOutlineNode::KIND_XML_NODE, "vehicle.motor.gear", "vehicle . motor . gear"},
        {DocumentOutlineNode::KIND_XML_NODE, "a..b", "a .  . b"},
        {DocumentOutlineNode::KIND_XML_NODE, "single", "single"},
        {DocumentOutlineNode::KIND_FUNCTION, "vehicle.motor", ""},
        {DocumentOutlineNode::KIND_XML_NODE_COLLAPSED, "vehicle.motor", ""},
    };
    for (const Case& c : cases) {
        frame->SetStatusText("before", 2);
        NavigationSymbolEvent context(EVT_XML_CONTEXT, 0);
        context.node.kind = c.kind;
        context.text = c.text;
        frame->GetEventHandler()->QueueEvent(context.Clone());  // as the symbol worker sends it
        pump();
        EXPECT_EQ(statusField(2), c.shown) << c.text;
    }
    frame->SetStatusText("before", 2);
    wxCommandEvent bare(EVT_XML_CONTEXT, 0);
    frame->GetEventHandler()->ProcessEvent(bare);
    EXPECT_EQ(statusField(2), "");

    NavigationSymbolEvent context(EVT_XML_CONTEXT, 0);
    context.node.kind = DocumentOutlineNode::KIND_XML_NODE;
    context.text = "vehicle.motor.gear";
    frame->GetEventHandler()->ProcessEvent(context);
    EXPECT_TRUE(TestSupport::screenshotOf(frame, "frame_xml_context.png").IsOk());
}

TEST_F(FrameProjectSetup, TheHandOffOpensProjectsByExtensionInAnyCaseAndOtherFilesAsDocuments) {
    openFrame();
    const std::string project = writeProject("Upper.DVP");
    const std::string mod = root + "game/mod/";
    const std::string handOff = profile + "tempOpenFile.txt";

    writeFile(handOff, project);
    frame->HandleOpenFileMessage();
    EXPECT_FALSE(fs::exists(handOff));
    EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
    EXPECT_EQ(frame->GetRecentProjects().front().first, project);

    for (const std::string& file : {mod + "main.lua", mod + "notes.txt"}) {
        writeFile(handOff, file);
        frame->HandleOpenFileMessage();
        EXPECT_FALSE(fs::exists(handOff));
        ASSERT_NE(frame->GetEditorNotebook()->currentEditor, nullptr) << file;
        EXPECT_EQ(frame->GetEditorNotebook()->currentEditor->GetPath(), file);
    }
    EXPECT_EQ(ProjectModel::instance().projectFilePath, project);  // documents leave the project alone

    // The file goes before anything opens: also when the project named cannot be loaded.
    {
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_OK;
        writeFile(handOff, root + "missing/Gone.Xdb");
        frame->HandleOpenFileMessage();
        EXPECT_FALSE(fs::exists(handOff));
        EXPECT_EQ(frame->GetRecentProjects().front().first, project);
        // The user is told why, and the open project stays.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].find("Failed to open xml file '" + root + "missing/Gone.Xdb'"), std::string::npos)
            << dialogs.messages[0];
        EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
    }

    // A zero-byte file stays and opens nothing.
    const size_t pages = frame->GetEditorNotebook()->GetPageCount();
    writeFile(handOff, "");
    frame->HandleOpenFileMessage();
    EXPECT_TRUE(fs::exists(handOff));
    EXPECT_EQ(fs::file_size(handOff), 0u);
    EXPECT_EQ(frame->GetEditorNotebook()->GetPageCount(), pages);
}

TEST_F(FrameProjectSetup, NewProjectAsksForAFileAndAppliesWhatTheSettingsDialogSaved) {
    openFrame();
    RecordingAnalysis analysis;
    frame->SetProjectAnalysis(&analysis);
    ASSERT_TRUE(frame->OpenProject(writeProject()));
    const std::string created = root + "new/fresh.dvp";
    fs::create_directories(root + "new");

    {
        // No in the question keeps the open project.
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_NO;
        dialogs.chosenPath = created;
        wxCommandEvent command(wxEVT_MENU, ID_NEW_PROJECT);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_EQ(dialogs.titles, std::vector<std::string>{"New project"});
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0],
                  "Are you sure you want to create a new project? The current project will be closed.");
        EXPECT_EQ(ProjectModel::instance().projectFilePath, root + "game/mod/p.dvp");
    }
    {
        // Yes, then a cancelled file dialog: nothing new.
        ScriptedDialogs dialogs;
        wxCommandEvent command(wxEVT_MENU, ID_NEW_PROJECT);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"New project", "New Project"}));
        EXPECT_EQ(ProjectModel::instance().projectFilePath, root + "game/mod/p.dvp");
    }
    {
        // Yes, a file, Save in the settings dialog: the new project is written, applied and listed.
        ScriptedDialogs dialogs;
        dialogs.chosenPath = created;
        analysis.calls.clear();
        wxCommandEvent command(wxEVT_MENU, ID_NEW_PROJECT);
        frame->GetEventHandler()->ProcessEvent(command);
        ASSERT_GE(dialogs.titles.size(), 3u);
        EXPECT_EQ(dialogs.titles[0], "New project");
        EXPECT_EQ(dialogs.titles[1], "New Project");
        EXPECT_EQ(dialogs.titles[2], "Project Settings - " + created) << ::testing::PrintToString(dialogs.titles);
        EXPECT_EQ(ProjectModel::instance().projectFilePath, created);
        EXPECT_TRUE(fs::exists(created));
        EXPECT_EQ(frame->GetRecentProjects().front().first, created);
        EXPECT_EQ(frame->GetProjectFilePath(), created);
        EXPECT_NE(std::find(analysis.calls.begin(), analysis.calls.end(), "restart"), analysis.calls.end());
        EXPECT_NE(readFile(profile + "dravik.xml").find(created), std::string::npos);
    }
    frame->SetProjectAnalysis(nullptr);
}

TEST_F(FrameProjectSetup, ASettingsFileThatCannotBeWrittenAtCloseIsLoggedAndShown) {
    openFrame();
    // A folder where the settings file belongs: the one-step replacement fails, also for root.
    fs::remove(profile + "dravik.xml");
    fs::create_directories(profile + "dravik.xml");
    ScriptedDialogs dialogs;
    dialogs.answer = wxID_OK;
    LogCapture log;
    frame->Close(true);
    pump();
    frame = nullptr;  // destroyed by the close
    session.reset();
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Settings not saved");
    EXPECT_NE(dialogs.messages.at(0).find(profile + "dravik.xml"), std::string::npos);
    // Logged once: the window's destruction does not try again.
    const std::string line = "The settings file could not be written: " + profile + "dravik.xml";
    const size_t first = log.lines.find(line);
    ASSERT_NE(first, std::string::npos) << log.lines;
    EXPECT_EQ(log.lines.find(line, first + 1), std::string::npos) << log.lines;
}

TEST_F(FrameProjectSetup, TheGamesOwnProjectIsConvertedOnceAtTheFirstStart) {
    // Documents folder <root>home/Documents/ (no user-dirs file), a "My Games" folder inside it, and
    // the game's folder as the working folder with its debugger project "Velmora.xdb".
    fs::create_directories(root + "home/Documents/My Games");
    fs::create_directories(root + "config");
    ScopedEnv home("HOME", (root + "home").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (root + "config").c_str());
    fs::create_directories(root + "velmora/scripts");
    writeFile(root + "velmora/Velmora.xdb",
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
              "<corvaneDravikProject version=\"1\"" + freeProjectPorts() + ">\n"
                  "    <projectName>Velmora Mods</projectName>\n"
                  "    <projectSources>\n"
                  "        <source path=\"scripts/\" />\n"
                  "    </projectSources>\n"
                  "</corvaneDravikProject>\n");
    CurrentDirectory inGame(root + "velmora");
    const std::string converted = root + "home/Documents/Corvane Dravik/Velmora Mods/Velmora.dvp";

    openFrame();
    {
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_NO;
        frame->OpenStartupProject();
        pump();
        EXPECT_TRUE(dialogs.titles.empty()) << ::testing::PrintToString(dialogs.titles);
        EXPECT_EQ(ProjectModel::instance().projectFilePath, converted);
        ASSERT_TRUE(fs::exists(converted));
        // The sources still name the game's folder from the new place.
        EXPECT_EQ(ProjectModel::instance().sources.at(0).path, root + "velmora/scripts/");
        EXPECT_EQ(frame->GetRecentProjects().front().first, converted);
    }
    closeFrame();

    // A later first start (no project remembered) finds the converted file: the question instead.
    writeFile(profile + "dravik.xml", readFile(program + "dravik.xml"));
    const std::string before = readFile(converted);
    openFrame();
    {
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_NO;
        dialogs.screenshotName = "startup_new_project_question.png";
        frame->OpenStartupProject();
        EXPECT_TRUE(dialogs.titles.empty());  // asked from the event loop
        pump();
        EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Create new project"});
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0], "No existing project to open. Would you like to create a new project now?");
        EXPECT_TRUE(ProjectModel::instance().projectFilePath.empty());
        EXPECT_EQ(readFile(converted), before);
    }

    closeFrame();

    // Yes goes on to a new project: its file chooser (cancelled here).
    writeFile(profile + "dravik.xml", readFile(program + "dravik.xml"));
    openFrame();
    {
        ScriptedDialogs dialogs;
        frame->OpenStartupProject();
        pump();
        EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Create new project", "New Project"}));
    }

    // The project's name names one folder inside "Corvane Dravik", whatever it holds.
    const std::string base = root + "home/Documents/Corvane Dravik/";
    EXPECT_EQ(CorvaneDravikFrame::ConvertedProjectPath("../../x"), base + ".._.._x/Velmora.dvp");
    EXPECT_EQ(CorvaneDravikFrame::ConvertedProjectPath(".."), base + "Velmora/Velmora.dvp");
    EXPECT_EQ(CorvaneDravikFrame::ConvertedProjectPath(""), base + "Velmora/Velmora.dvp");
}

TEST_F(FrameProjectSetup, AStartWithAProjectAsksNothing) {
    const std::string project = writeProject();
    writeFile(profile + "dravik.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n    <project file=\"" +
                                          project + "\"/>\n</dravik>\n");
    openFrame();
    ScriptedDialogs dialogs;
    frame->OpenStartupProject();
    pump();
    EXPECT_TRUE(dialogs.titles.empty());
    EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
}

namespace {

ErrorListCtrl* findErrorList(wxWindow* window) {
    if (auto* list = dynamic_cast<ErrorListCtrl*>(window)) return list;
    for (wxWindow* child : window->GetChildren())
        if (ErrorListCtrl* list = findErrorList(child)) return list;
    return nullptr;
}

}  // namespace

// The program's own analysis: the project's symbols are cached after the first update, a page
// saved with an unknown global shows it in the error list and as a squiggle, and "Reset Symbol
// Cache" extracts every file again.
TEST_F(FrameProjectSetup, ASavedPageShowsItsUnknownGlobalInTheErrorListAndAsASquiggle) {
    openFrame();
    ErrorListCtrl* errorList = findErrorList(frame);
    ASSERT_NE(errorList, nullptr);
    const std::string project = writeProject();
    ASSERT_TRUE(frame->OpenProject(project));
    const std::string mod = root + "game/mod/";
    SymbolDatabase& symbols = SymbolDatabase::instance();
    const std::string cache = symbols.cacheFilePath("Setup Test", project);
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(cache) && LuaAnalysisManager::instance().isIdle(); }));
    std::vector<std::string> globals;
    symbols.getFileGlobalNames(mod + "scripts/util.lua", globals);
    EXPECT_EQ(globals, std::vector<std::string>{"util"});

    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(notebook->OpenFile(mod + "main.lua", 0));
    TextEditBase* editor = notebook->currentEditor;
    ASSERT_NE(editor, nullptr);
    editor->SetText("print('main')\r\nutil()\r\nlocal speed = missingThing\r\nprint(speed)\r\n");
    ASSERT_TRUE(editor->SaveFile());
    const auto shown = [&] {
        for (const Diagnostic& d : errorList->GetDiagnostics())
            if (d.message == "Unknown global 'missingThing'") return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(shown));
    for (const Diagnostic& d : errorList->GetDiagnostics()) {
        EXPECT_EQ(d.file, mod + "main.lua");
        EXPECT_NE(d.message, "Unknown global 'util'");
    }
    const int squiggle = editor->PositionFromLine(2) + 14;
    EXPECT_NE(editor->IndicatorAllOnFor(squiggle) & (1 << TextEditBase::IndicatorError), 0);
    EXPECT_EQ(editor->IndicatorAllOnFor(editor->PositionFromLine(1)) & (1 << TextEditBase::IndicatorError), 0);
    if (auto* tabs = dynamic_cast<wxAuiNotebook*>(errorList->GetParent())) {
        tabs->SetSelection(size_t(tabs->GetPageIndex(errorList)));
        pump();
    }
    TestSupport::screenshotOf(frame, "analysis-unknown-global.png");

    // Reset Symbol Cache: the project's records go and come back from the files.
    fs::remove(cache);
    wxCommandEvent reset(wxEVT_MENU, ID_RESET_SYMBOL_CACHE);
    frame->GetEventHandler()->ProcessEvent(reset);
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(cache) && LuaAnalysisManager::instance().isIdle(); }));
    globals.clear();
    symbols.getFileGlobalNames(mod + "scripts/util.lua", globals);
    EXPECT_EQ(globals, std::vector<std::string>{"util"});
}

TEST_F(FrameProjectSetup, SaveAsShowsTheNewFileInTheTreeAndAFailedOneLeavesTheDocumentAsItWas) {
    openFrame();
    ASSERT_TRUE(frame->OpenProject(writeProject()));
    FilesTreeCtrl* tree = frame->GetProjectExplorer()->GetTree();
    std::vector<FilesCacheNode*> chain;
    const std::string original = root + "game/mod/main.lua";
    ASSERT_TRUE(pumpUntil([&] { return tree->FindNodePath(original, chain); }));
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(notebook->OpenFile(original, 0));
    // Every scan the project asked for has finished: only a new one can show a new file.
    int updates = 0;
    tree->Bind(EVT_FILES_CACHE_UPDATED, [&](wxCommandEvent& event) {
        ++updates;
        event.Skip();
    });
    for (int seen = -1; seen != updates;) {
        seen = updates;
        pumpUntil([] { return false; }, std::chrono::milliseconds(700));
    }
    TextEditBase* editor = notebook->currentEditor;
    ASSERT_NE(editor, nullptr);
    editor->AddText("-- saved as\n");
    const int64_t fileTime = notebook->documents.at(original).fileTime;

    // From the chosen name on (the chooser is GTK's own). A write that fails (a folder that is
    // not there) changes neither the document's name nor its file time.
    const std::string failed = root + "game/gone/failed.lua";
    {
        AutoAnswerDialogs boxes;
        EXPECT_FALSE(frame->SaveFileUnder(editor, failed));
        EXPECT_EQ(boxes.shown, 1);  // the failure is reported
    }
    EXPECT_EQ(editor->GetPath(), original);
    ASSERT_EQ(notebook->documents.count(original), 1u);
    EXPECT_EQ(notebook->documents.count(failed), 0u);
    EXPECT_EQ(notebook->documents.at(original).fileTime, fileTime);
    EXPECT_TRUE(editor->IsReportedModified());
    EXPECT_FALSE(fs::exists(failed));

    // Saved: the project tree's scanner runs and shows the new file.
    const std::string copy = root + "game/mod/scripts/copy.lua";
    EXPECT_TRUE(frame->SaveFileUnder(editor, copy));
    EXPECT_EQ(readFile(copy), "-- saved as\nprint('main')\n");
    EXPECT_EQ(notebook->documents.count(copy), 1u);
    EXPECT_TRUE(pumpUntil([&] { return tree->FindNodePath(copy, chain); }));
}

TEST_F(FrameProjectSetup, AProjectFileThatDoesNotLoadLeavesTheOpenProjectWhole) {
    openFrame();
    const std::string project = writeProject();
    ASSERT_TRUE(frame->OpenProject(project));
    const std::string mod = root + "game/mod/";
    openDocument(mod + "main.lua", "print('main')\n");
    openDocument(mod + "scripts/util.lua", "function util() end\n");
    BreakpointManager::instance().addLineBreakpoint(mod + "main.lua", 0);
    std::vector<FilesCacheNode*> chain;
    ASSERT_TRUE(
        pumpUntil([&] { return frame->GetProjectExplorer()->GetTree()->FindNodePath(mod + "main.lua", chain); }));
    frame->SaveProjectUserData();
    const std::string userData = AppUtil::getUserDataPath();
    const std::string userDataBefore = readFile(userData);
    ASSERT_NE(userDataBefore.find("util.lua"), std::string::npos);
    const wxString title = frame->GetTitle();
    const std::string settingsBefore = readFile(profile + "dravik.xml");

    const std::string valid = readFile(project);
    const struct {
        const char* name;
        std::string text;
        const char* reason;  // part of the message the user reads
    } cases[] = {
        {"cut.dvp", valid.substr(0, valid.size() / 2), "cut.dvp. Error="},
        {"empty.dvp", "", "Trying to open empty xml file"},
        {"text.dvp", "this is not XML at all\n", "text.dvp. Error="},
        {"other.dvp", "<?xml version=\"1.0\"?>\n<somethingElse/>\n", "is not a project file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = mod + c.name;
        writeFile(bad, c.text);
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_OK;
        EXPECT_FALSE(frame->OpenProject(bad));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].find("The project could not be opened:\n" + bad), std::string::npos)
            << dialogs.messages[0];
        EXPECT_NE(dialogs.messages[0].find(c.reason), std::string::npos) << dialogs.messages[0];
        // Tabs, breakpoints, tree, title, per-user data and the remembered project are the old ones.
        std::vector<std::string> paths;
        std::vector<int> lines;
        int selected = -1;
        frame->GetEditorNotebook()->GetOpenFiles(paths, lines, selected);
        EXPECT_EQ(paths, (std::vector<std::string>{mod + "main.lua", mod + "scripts/util.lua"}));
        EXPECT_EQ(BreakpointManager::instance().getEntries().size(), 1u);
        EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
        EXPECT_EQ(frame->GetProjectFilePath(), project);
        EXPECT_EQ(frame->GetTitle(), title);
        for (int i = 0; i < 5; ++i) pump();
        EXPECT_TRUE(frame->GetProjectExplorer()->GetTree()->FindNodePath(mod + "main.lua", chain));
        EXPECT_EQ(readFile(userData), userDataBefore);
        EXPECT_EQ(readFile(profile + "dravik.xml"), settingsBefore);
        EXPECT_EQ(frame->GetRecentProjects().front().first, project);
    }
    TestSupport::screenshotOf(frame, "project_not_opened.png");
}

TEST_F(FrameProjectSetup, ADamagedPerUserFileIsKeptAsideAndSurvivesAProjectSwitch) {
    openFrame();
    const std::string first = writeProject();
    const std::string mod = root + "game/mod/";
    const std::string second = mod + "second.dvp";
    fs::copy_file(first, second);
    // The second project's per-user file, written by the program with a document and two
    // breakpoints, then cut in the middle.
    ASSERT_TRUE(frame->OpenProject(second));
    openDocument(mod + "main.lua", "print('main')\n");
    BreakpointManager::instance().addLineBreakpoint(mod + "main.lua", 0);
    BreakpointManager::instance().addLineBreakpoint(mod + "main.lua", 1);
    const std::string userData = AppUtil::getUserDataPath();
    ASSERT_TRUE(frame->OpenProject(first));
    const std::string whole = readFile(userData);
    ASSERT_NE(whole.find("main.lua"), std::string::npos);
    const std::string cut = whole.substr(0, whole.size() / 2);
    writeFile(userData, cut);

    {
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_OK;
        ASSERT_TRUE(frame->OpenProject(second));
        ASSERT_EQ(dialogs.messages.size(), 1u) << ::testing::PrintToString(dialogs.titles);
        EXPECT_EQ(dialogs.titles[0], "Per-user project data");
        EXPECT_NE(dialogs.messages[0].find(userData + ".damaged"), std::string::npos) << dialogs.messages[0];
    }
    EXPECT_EQ(readFile(userData + ".damaged"), cut);
    // Switching away writes a new file for the project; the damaged bytes stay as they were.
    ASSERT_TRUE(frame->OpenProject(first));
    EXPECT_EQ(readFile(userData + ".damaged"), cut);
    EXPECT_TRUE(fs::exists(userData));
    EXPECT_NE(readFile(userData), cut);
    // A second damaged file does not replace the first one kept aside.
    writeFile(userData, "<corvaneDebuggerProjectUserData");
    {
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_OK;
        ASSERT_TRUE(frame->OpenProject(second));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].find(userData + ".damaged2"), std::string::npos) << dialogs.messages[0];
    }
    EXPECT_EQ(readFile(userData + ".damaged"), cut);
    EXPECT_EQ(readFile(userData + ".damaged2"), "<corvaneDebuggerProjectUserData");
}

TEST_F(FrameProjectSetup, AGameSourceFolderThatIsOrHoldsTheHomeFolderIsNotServedAndTheUserIsTold) {
    // The home folder itself and the folder above it, as "/home" holds every user's home (the
    // whole machine, "/", is refused the same way; the link's tests try them with a real game).
    fs::create_directories(root + "users/ann/.ssh");
    ScopedEnv home("HOME", (root + "users/ann").c_str());
    openFrame();
    const std::string project = writeProject();
    const std::string original = readFile(project);
    for (const std::string& served : {root + "users/ann", root + "users"}) {
        SCOPED_TRACE(served);
        std::string text = original;
        const std::string from = "<gameSourceDirectory>../</gameSourceDirectory>";
        text.replace(text.find(from), from.size(), "<gameSourceDirectory>" + served + "</gameSourceDirectory>");
        writeFile(project, text);
        ScriptedDialogs dialogs;
        dialogs.answer = wxID_OK;
        LogCapture log;
        ASSERT_TRUE(frame->OpenProject(project));
        ASSERT_EQ(dialogs.titles, std::vector<std::string>{"Files not served"});
        EXPECT_NE(dialogs.messages[0].find(served + "/\nis your home folder or a folder that contains it."),
                  std::string::npos)
            << dialogs.messages[0];
        EXPECT_NE(dialogs.messages[0].find("\"Serve Files To Device\""), std::string::npos) << dialogs.messages[0];
        EXPECT_NE(dialogs.messages[0].find("\"Game Source Directory\""), std::string::npos) << dialogs.messages[0];
        EXPECT_NE(log.lines.find("is not served to the device (\"Serve Files To Device\"): it is the home folder or "
                                 "contains it"),
                  std::string::npos)
            << log.lines;
    }
}

namespace {

// Answers every dialog after running the event loop once, as the modal loop of a real message box
// does while it is shown; an event handed to it arrives at its window during that loop.
class PumpingDialogs : public wxModalDialogHook {
public:
    PumpingDialogs(wxEvtHandler* window, wxEvent* arriving) : window_(window), arriving_(arriving) { Register(); }
    ~PumpingDialogs() override {
        Unregister();
        delete arriving_;
    }
    std::vector<std::string> titles;

protected:
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle().utf8_string());
        if (arriving_) window_->QueueEvent(std::exchange(arriving_, nullptr));
        TestSupport::pumpEvents();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    wxEvtHandler* window_;
    wxEvent* arriving_;
};

}  // namespace

// The open project's symbol update reaches the frame while the next project opens, behind the
// "Files not served" box: the next project's cache is not written with the old project's files,
// and the next project's symbols hold none of them.
TEST_F(FrameProjectSetup, AnOldProjectsSymbolUpdateDuringAnOpenLeavesTheNextProjectItsOwnSymbols) {
    fs::create_directories(root + "home");
    ScopedEnv home("HOME", (root + "home").c_str());
    openFrame();
    const std::string first = writeProject();
    const std::string util = root + "game/mod/scripts/util.lua";
    LuaAnalysisManager& analysis = LuaAnalysisManager::instance();
    auto hasRecord = [](const std::string& path) {
        SymbolDatabase& symbols = SymbolDatabase::instance();
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        return symbols.luaFilesByPath.count(path) != 0;
    };
    ASSERT_TRUE(frame->OpenProject(first));
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(util) && analysis.isIdle(); }));

    // The second project: its game sources are the home folder, which is not served.
    const std::string other = root + "other/";
    fs::create_directories(other);
    writeFile(other + "b.lua", "function otherFn() end\n");
    std::string text = readFile(first);
    text.replace(text.find("<projectName>Setup Test</projectName>"), 37, "<projectName>Other</projectName>");
    const std::string from = "<gameSourceDirectory>../</gameSourceDirectory>";
    text.replace(text.find(from), from.size(), "<gameSourceDirectory>" + root + "home</gameSourceDirectory>");
    writeFile(other + "other.dvp", text);

    // A save in the first project leaves symbols the cache has not seen yet.
    writeFile(util, "function util() end\nfunction utilMore() end\n");
    analysis.requestSymbolUpdate({util}, nullptr);
    while (!analysis.isIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(SymbolDatabase::instance().cacheDirty);
    // The first project's update of several files reports back while the box is shown, as the
    // worker may at any moment.
    auto* late = new LuaSymbolUpdateEvent(EVT_LUA_SYMBOL_UPDATE, 0);
    late->files = {root + "game/mod/main.lua", util};
    late->severalFiles = true;
    {
        PumpingDialogs dialogs(frame->GetEventHandler(), late);
        ASSERT_TRUE(frame->OpenProject(other + "other.dvp"));
        ASSERT_EQ(dialogs.titles, std::vector<std::string>{"Files not served"});
    }
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(other + "b.lua") && analysis.isIdle(); }));
    EXPECT_FALSE(hasRecord(util));
    // The cache written for the second project, read back, names only its own file.
    SymbolDatabase& symbols = SymbolDatabase::instance();
    symbols.saveCache("Other", other + "other.dvp");
    symbols.loadCache("Other", other + "other.dvp");
    EXPECT_TRUE(hasRecord(other + "b.lua"));
    EXPECT_FALSE(hasRecord(util));
}
