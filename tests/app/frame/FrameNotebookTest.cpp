// The editor notebook and the open-files list in the real main frame: opening from the frame,
// recent files, the tab kinds, quitting with unsaved changes, and a look at the whole window.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/editor/ui/SaveChangesDialog.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/EnvSettings.h"

#include <wx/msgdlg.h>

#include <sys/stat.h>

namespace {
// Answers every modal dialog without showing it; records the save-changes dialogs' rows.
class Answers : public wxModalDialogHook {
public:
    // Registering in the constructor ties the hook to the object's lifetime, so a test chooses
    // which dialogs are answered by where it declares the object and where its scope ends.
    explicit Answers(int answerArg) : answer(answerArg) { Register(); }
    ~Answers() override { Unregister(); }
    // Read afresh for each dialog, so a test can change it midway, as the deleted-file test does
    // when it goes from Cancel to OK.
    int answer;
    // A running total over the object's life; it is never reset, so later checks expect 2 and 3
    // rather than 1 again.
    int saveDialogs = 0;

protected:
    // Any result other than wxID_NONE makes ShowModal return it at once without showing the
    // dialog. Message boxes get No whatever answer holds; every other dialog, the save-changes one
    // included, gets answer.
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<SaveChangesDialog*>(dialog)) ++saveDialogs;
        return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_NO : answer;
    }
    void Exit(wxDialog*) override {}
};
// Answers every message box with No and keeps its caption and text.
class QuestionRecorder : public wxModalDialogHook {
public:
    QuestionRecorder() { Register(); }
    ~QuestionRecorder() override { Unregister(); }
    std::vector<std::string> questions;

protected:
    // Title and message are joined with "|" so that one string comparison covers both. Dialogs
    // that are not message boxes also get No, but leave no entry.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            questions.push_back((box->GetTitle() + "|" + box->GetMessage()).utf8_string());
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}
};
}  // namespace

class FrameNotebookTest : public FrameFixture {
protected:
    // The project model is a singleton shared by all tests in the process. Source folders left in
    // it would make files of a later test count as inside the project.
    void TearDown() override {
        FrameFixture::TearDown();
        ProjectModel::instance().sources.clear();
    }
    // Captions in tab order, including the "*" a tab carries for unsaved changes, so one
    // comparison checks order, names and marks together.
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        TextEditNotebook* notebook = frame->GetEditorNotebook();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i) out.push_back(notebook->GetPageText(i).utf8_string());
        return out;
    }
};

TEST_F(FrameNotebookTest, FilesOpenInTabsByKindFromTheFrameAndRecentFiles) {
    openFrame();
    Answers answers(wxID_OK);
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(frame->GetDockingManager().GetPane("Main").window, notebook);
    EXPECT_EQ(frame->GetDockingManager().GetPane("Open Files").window, frame->GetOpenFilesList());

    folder.write("mod/scripts/init.lua", "print(1)\n");
    folder.write("mod/data/level.xml", "<level/>\n");
    folder.write("mod/readme.txt", "hello\n");
    folder.write("mod/sound/boom.wav", "RIFF");
    folder.write("mod/light.ies", "IESNA\n");
    folder.write("bin/record", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + root + "opened.tmp\"; mv \"" + root +
                                   "opened.tmp\" \"" + root + "opened\"\n");
    chmod((root + "bin/record").c_str(), 0755);
    folder.write("config/dravik/system.ini", "shell.openProgram = " + root + "bin/record\n");
    // Stays in force to the end of the test, since the setting has to be found when the sound file
    // is opened further down.
    ScopedEnv config("XDG_CONFIG_HOME", (root + "config").c_str());
    // Only mod/scripts/ is a source folder, so of the files opened below just init.lua lies inside
    // the project.
    ProjectModel::instance().sources.push_back({root + "mod/scripts/", "", ""});

    for (const char* name :
         {"mod/scripts/init.lua", "mod/data/level.xml", "mod/readme.txt", "mod/sound/boom.wav", "mod/light.ies"})
        frame->OpenFile(root + name, false);
    frame->OpenFile("DPU:12", false);
    frame->OpenFile("DPU:S1", false);
    pump();
    // The light profile opens in the texture page, as a picture.
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"init.lua", "level.xml", "readme.txt", "light.ies", "DPU:12", "DPU:S1"}));
    // In the order of the captions above: light.ies at index 3 has 0x08, and the two DPU pages at
    // 4 and 5 have 0x11 and 0x21.
    const uint32_t kinds[] = {0x03, 0x05, 0x01, 0x08, 0x11, 0x21};
    for (size_t i = 0; i < 6; ++i) {
        const NotebookDocument* document = notebook->GetPageDocument(int(i));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->kind, kinds[i]) << i;
        // A page without a text editor returns null here and skips the read-only check. Among the
        // text pages only the DPU ones, from index 4 on, must be read-only.
        if (const TextEditBase* editor = document->text()) {
            EXPECT_EQ(editor->IsReadOnlyDocument(), i >= 4) << i;
        }
        EXPECT_EQ(notebook->inProject[document->editor], i == 0) << i;  // only init.lua is inside
    }
    // The sound file gets no tab; it goes to the script, which runs as a process of its own, so
    // the test has to wait for its result.
    ASSERT_TRUE(pumpUntil([&] { return folder.exists("opened"); }));
    EXPECT_EQ(folder.read("opened"), root + "mod/sound/boom.wav");
    // Only what opened from disk joins the recent files.
    ASSERT_EQ(frame->GetRecentFiles().size(), 6u);
    // Seven names were opened but six entries are expected, the same number as there are tabs. The
    // newest comes first, and DPU:S1 was opened last.
    EXPECT_EQ(frame->GetRecentFiles()[0].first, "DPU:S1");

    // Close Tab and Reopen Tab through the frame's commands; a recent file opens in a tab again.
    notebook->SetSelection(2);
    // Index 2 is readme.txt, so that is the caption missing from the next list.
    wxCommandEvent closeTab(wxEVT_MENU, ID_CLOSE_TAB);
    frame->GetEventHandler()->ProcessEvent(closeTab);
    EXPECT_EQ(captions(), (std::vector<std::string>{"init.lua", "level.xml", "light.ies", "DPU:12", "DPU:S1"}));
    wxCommandEvent reopen(wxEVT_MENU, ID_REOPEN_TAB);
    frame->GetEventHandler()->ProcessEvent(reopen);
    // A reopened tab goes to the end instead of back to its old place at index 2.
    EXPECT_EQ(captions().back(), "readme.txt");
    wxCommandEvent closeAll(wxEVT_MENU, ID_CLOSE_ALL_TABS);
    frame->GetEventHandler()->ProcessEvent(closeAll);
    EXPECT_EQ(notebook->GetPageCount(), 0u);
    // Each recent file carries the menu id that opens it. Zero means that level.xml was not found
    // in the list.
    int recentId = 0;
    for (const auto& [path, id] : frame->GetRecentFiles())
        if (path == root + "mod/data/level.xml") recentId = id;
    ASSERT_NE(recentId, 0);
    wxCommandEvent recent(wxEVT_MENU, recentId);
    frame->GetEventHandler()->ProcessEvent(recent);
    EXPECT_EQ(captions(), std::vector<std::string>{"level.xml"});
}

TEST_F(FrameNotebookTest, QuittingWithAModifiedDocumentAsksFirst) {
    openFrame();
    folder.write("work/a.lua", "a = 1\n");
    frame->OpenFile(root + "work/a.lua", false);
    pump();
    TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    // The text goes in at the caret and marks the document as modified; without that, closing
    // would have nothing to ask about.
    editor->AddText("-- changed\n");
    pump();
    {
        // The inner scope removes this hook before the next one is made, so the second close is
        // answered by goOn alone.
        Answers cancel(wxID_CANCEL);
        // False means the close is not forced, so the frame may veto it; Close then returns false
        // and the window and its page stay.
        EXPECT_FALSE(frame->Close(false));
        EXPECT_EQ(cancel.saveDialogs, 1);
        pump();
        EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
        EXPECT_EQ(frame->GetEditorNotebook()->GetPageCount(), 1u);
    }
    Answers goOn(wxID_OK);  // "No to all"
    EXPECT_TRUE(frame->Close(false));
    EXPECT_EQ(goOn.saveDialogs, 1);
    // A closed top-level window is not deleted at once but queued for deletion, so the pointer can
    // still be compared here. The pump below lets the deletion happen, after which it must not be
    // used.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    pump();
    frame = nullptr;  // destroyed by the close
    // "No to all" drops the edit, so the file still has its first content.
    EXPECT_EQ(readFile(root + "work/a.lua"), "a = 1\n");
}

TEST_F(FrameNotebookTest, ADocumentWhoseFileWasDeletedAsksBeforeItCloses) {
    Answers answers(wxID_CANCEL);
    openFrame();
    folder.write("work/gone.lua", "keep = 1\n");
    frame->OpenFile(root + "work/gone.lua", false);
    pump();
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    TextEditBase* editor = notebook->currentEditor;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(std::remove((root + "work/gone.lua").c_str()), 0);
    // Coming back to the page loads the file again, which fails: the text stays and the tab says "*".
    wxChildFocusEvent focus(editor);
    // The event is sent by hand, so the reload does not depend on the window manager really moving
    // the focus.
    notebook->GetEventHandler()->ProcessEvent(focus);
    pump();
    // The editor's own modified flag stays clear although the text now exists nowhere on disk.
    // Code that asked GetModify alone would close the page without a question; the star shows that
    // the loss is tracked separately.
    EXPECT_FALSE(editor->GetModify());
    EXPECT_EQ(captions(), std::vector<std::string>{"gone.lua*"});
    // The failed reload marks the tab but opens no save dialog; the question comes only when
    // something tries to close the page.
    EXPECT_EQ(answers.saveDialogs, 0);

    // Cancelled: the tab, shutting down and "Close All Unchanged" all keep the page.
    command(ID_CLOSE_TAB);
    EXPECT_EQ(answers.saveDialogs, 1);
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    EXPECT_FALSE(frame->Close(false));
    EXPECT_EQ(answers.saveDialogs, 2);
    pump();
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    // This command asks nothing, so the count stays at 2, and it must skip the page because a
    // document without its file does not count as unchanged.
    wxCommandEvent closeUnchanged(wxEVT_MENU, ID_EDITOR_CLOSE_ALL_UNCHANGED);
    notebook->GetEventHandler()->ProcessEvent(closeUnchanged);
    EXPECT_EQ(answers.saveDialogs, 2);
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    EXPECT_EQ(editor->GetText().utf8_string(), "keep = 1\n");

    answers.answer = wxID_OK;  // "No to all"
    command(ID_CLOSE_TAB);
    EXPECT_EQ(answers.saveDialogs, 3);
    EXPECT_EQ(notebook->GetPageCount(), 0u);
}

TEST_F(FrameNotebookTest, LineEndingsFollowThePlatformUnlessTheSettingAsksForWindowsOnes) {
    QuestionRecorder boxes;
    openFrame();
    EnvSettings& settings = EnvSettings::instance();
    // A copy of all settings, put back at the end, because the singleton outlives this test.
    const EnvSettings saved = settings;
    const std::string lf = "a = 1\nb = 2\n", crlf = "a = 1\r\nb = 2\r\n", mixed = "a = 1\r\nb = 2\n";
    // Compared character for character with the text after the path, including the space before
    // the full stop.
    const std::string notPreferred = " does not have preferred line endings .\nDo you want to convert line endings to ";
    const std::string isMixed = " has mixed line endings.\nDo you want to convert line endings to ";
    struct Case {
        bool windows;  // the editor setting
        const char* name;
        // A reference to one of the strings above, which must outlive the table; question is held
        // by value because most rows build it by joining two strings.
        const std::string& text;
        std::string question;  // empty: none
    };
    // A file with mixed endings is asked about under either setting. A uniform file is asked about
    // only when it differs from the preferred ending: crlf.lua brings a question with the setting
    // off and none with it on.
    const Case cases[] = {
        {false, "lf.lua", lf, ""},
        {false, "mixed.lua", mixed, isMixed + "Linux style?"},
        {false, "crlf.lua", crlf, notPreferred + "Linux style?"},
        {false, "lf.xml", lf, ""},
        {false, "plain.txt", lf, ""},
        {false, "shader.vsl", lf, ""},
        {false, "lf.scena", lf, ""},
        {false, "crlf.scena", crlf, notPreferred + "Linux style?"},
        {true, "lf.lua", lf, notPreferred + "Windows style?"},
        {true, "mixed.lua", mixed, isMixed + "Windows style?"},
        {true, "crlf.lua", crlf, ""},
        {true, "lf.xml", lf, notPreferred + "Windows style?"},
        {true, "crlf.xml", crlf, ""},
        {true, "plain.txt", lf, notPreferred + "Windows style?"},
        {true, "shader.vsl", crlf, ""},
        {true, "lf.scena", lf, ""},  // scene files keep LF whatever the setting
    };
    // Gives each case its own folder, so lf.lua under the second setting is a new path and not the
    // tab already open. The batch at the end uses eol0, eol3 and eol6, the rows of lf.lua, lf.xml
    // and lf.scena, so moving rows of the table breaks it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.windows ? "CR LF setting, " : "") + c.name);
        settings.windowsLineEndings = c.windows;
        const std::string path = root + "eol" + std::to_string(n++) + "/" + c.name;
        // The folder helper takes paths relative to root, so the root prefix is cut off.
        folder.write(path.substr(root.size()), c.text);
        boxes.questions.clear();
        frame->OpenFile(path, false);
        pump();
        // Holds one entry or none, so the comparison also fails when a box appears twice or
        // appears where none is due.
        std::vector<std::string> expected;
        if (!c.question.empty()) expected.push_back("Bad line endings.|" + path + c.question);
        EXPECT_EQ(boxes.questions, expected);
        // Answered No: nothing was converted and nothing is modified.
        TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GetPath(), path);
        EXPECT_FALSE(editor->GetModify());
    }

    // A new document saved under a scene file's name becomes a scene page, which prefers LF.
    settings.windowsLineEndings = true;
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    notebook->NewDocument();
    TextEditBase* untitled = notebook->currentEditor;
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->GetPreferredLineEnding(), wxSTC_EOL_CRLF);
    // The page prefers CR LF at this point, but its text is written with LF. The file check below
    // expects exactly those bytes, so neither saving nor the change of page may convert them.
    untitled->SetEOLMode(wxSTC_EOL_LF);
    untitled->AddText("<scene>\n</scene>\n");
    untitled->SetPath(root + "saved.scena");
    ASSERT_TRUE(untitled->SaveFile());
    notebook->UpdateFileTime(untitled);
    pump();
    // Fetched again instead of using untitled, since turning into a scene page can put a different
    // editor object in the tab.
    TextEditBase* scene = notebook->currentEditor;
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetPath(), root + "saved.scena");
    EXPECT_EQ(scene->GetPreferredLineEnding(), wxSTC_EOL_LF);
    EXPECT_EQ(readFile(root + "saved.scena"), "<scene>\n</scene>\n");

    // The tabs a project reopens at start (one batch) ask nothing when their files end lines with LF.
    settings.windowsLineEndings = false;
    while (notebook->GetPageCount() > 0) command(ID_CLOSE_TAB);
    boxes.questions.clear();
    frame->GetEditorNotebook()->OpenFiles({root + "eol0/lf.lua", root + "eol3/lf.xml", root + "eol6/lf.scena"},
                                          {1, 1, 1}, 0);
    pump();
    EXPECT_EQ(frame->GetEditorNotebook()->GetPageCount(), 3u);
    EXPECT_EQ(boxes.questions, std::vector<std::string>{});
    settings = saved;
}

TEST_F(FrameNotebookTest, SaveSaveAllAndTheEditorsSaveRequestsWriteTheFiles) {
    openFrame();
    folder.write("work/a.lua", "a = 1\n");
    folder.write("work/b.lua", "b = 2\n");
    frame->OpenFile(root + "work/a.lua", false);
    frame->OpenFile(root + "work/b.lua", false);
    pump();
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    std::vector<TextEditBase*> editors;
    notebook->GetLoadedEditors(editors);
    ASSERT_EQ(editors.size(), 2u);
    // The order of the loaded editors is not assumed; each one is identified by its path.
    TextEditBase* a = editors[0]->GetPath() == root + "work/a.lua" ? editors[0] : editors[1];
    TextEditBase* b = a == editors[0] ? editors[1] : editors[0];
    // File > Save writes the current document only.
    b->AddText("-- b\n");
    // Text goes in at the caret, which is at the start of a freshly opened file and then moves
    // behind it. That is why the file begins with "-- a" and why the later "x" lands after that
    // line, giving "-- a\nxa = 1\n".
    a->AddText("-- a\n");
    notebook->SetSelection(notebook->GetPageIndex(a));
    pump();
    ASSERT_EQ(notebook->currentEditor, a);
    wxCommandEvent save(wxEVT_MENU, ID_SAVE);
    frame->GetEventHandler()->ProcessEvent(save);
    EXPECT_EQ(readFile(root + "work/a.lua"), "-- a\na = 1\n");
    EXPECT_EQ(readFile(root + "work/b.lua"), "b = 2\n");
    EXPECT_FALSE(a->GetModify());
    // A save request of another window (the save-changes dialog sends these) writes its editor.
    SaveFileEvent request(EVT_SAVE_FILE);
    // The request names b while a is the current page, so the result shows that the editor in the
    // event is the one written.
    request.editor = b;
    frame->GetEventHandler()->ProcessEvent(request);
    EXPECT_EQ(readFile(root + "work/b.lua"), "-- b\nb = 2\n");
    // Save All writes every loaded, modified document.
    a->AddText("x");
    b->AddText("y");
    wxCommandEvent saveAll(wxEVT_MENU, ID_SAVE_ALL);
    frame->GetEventHandler()->ProcessEvent(saveAll);
    EXPECT_EQ(readFile(root + "work/a.lua"), "-- a\nxa = 1\n");
    EXPECT_EQ(readFile(root + "work/b.lua"), "-- b\nyb = 2\n");
    EXPECT_FALSE(a->GetModify());
    EXPECT_FALSE(b->GetModify());
}

// A save the file system refuses says so in a message box naming the file; the page keeps its
// text and its modified mark and the file keeps its bytes.
TEST_F(FrameNotebookTest, ARefusedSaveIsShownInAMessageBoxAndLosesNothing) {
    class MessageWatcher : public wxModalDialogHook {
    public:
        MessageWatcher() { Register(); }
        ~MessageWatcher() override { Unregister(); }
        std::vector<std::string> messages;

    protected:
        // Keeps message boxes only, but answers OK to every dialog so that none can block the
        // test.
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) messages.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    };
    openFrame();
    folder.write("work/locked.lua", "x = 1\n");
    frame->OpenFile(root + "work/locked.lua", false);
    pump();
    TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    editor->AddText("-- mine\n");
    // Made read-only after loading and editing, so that only the save is refused.
    chmod((root + "work/locked.lua").c_str(), 0444);
    MessageWatcher watcher;
    wxCommandEvent save(wxEVT_MENU, ID_SAVE);
    frame->GetEventHandler()->ProcessEvent(save);
    pump();
    ASSERT_EQ(watcher.messages.size(), 1u);
    // rfind with position 0 tests for a prefix; the reason that follows the colon is left open.
    EXPECT_EQ(watcher.messages[0].rfind("Cannot save " + root + "work/locked.lua: ", 0), 0u) << watcher.messages[0];
    EXPECT_NE(watcher.messages[0].find("keeps its changes"), std::string::npos);
    EXPECT_TRUE(editor->GetModify() || editor->IsReportedModified());
    EXPECT_EQ(readFile(root + "work/locked.lua"), "x = 1\n");
    EXPECT_NE(editor->GetText().utf8_string().find("-- mine"), std::string::npos);
    chmod((root + "work/locked.lua").c_str(), 0644);
    // The same command again, now that the file is writable. The message count staying at 1 shows
    // that this save raised no box.
    frame->GetEventHandler()->ProcessEvent(save);
    pump();
    EXPECT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(readFile(root + "work/locked.lua"), "-- mine\nx = 1\n");
}

TEST_F(FrameNotebookTest, ScreenshotOfTabsAndTheOpenFilesList) {
    openFrame();
    Answers answers(wxID_OK);
    folder.write("mod/scripts/main.lua", "function main()\n  print('hi')\nend\n");
    folder.write("mod/scripts/util.lua", "return {}\n");
    folder.write("elsewhere/notes.txt", "outside the project\n");
    // notes.txt lies outside this folder, which gives its tab the light red looked for at the end.
    ProjectModel::instance().sources.push_back({root + "mod/scripts/", "", ""});
    frame->ShowToolWindow(ID_VIEW_OPEN_FILES);
    for (const char* name : {"mod/scripts/main.lua", "mod/scripts/util.lua", "elsewhere/notes.txt"})
        frame->OpenFile(root + name, false);
    pump();
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    notebook->SetSelection(1);
    pump();
    notebook->currentEditor->AddText("-- edited\n");
    // Back to the first tab, so the edited page is no longer the current one and its star must
    // show all the same.
    notebook->SetSelection(0);
    pump();
    OpenFilesListCtrl* list = frame->GetOpenFilesList();
    int index;
    long row;
    ASSERT_TRUE(list->Find(root + "mod/scripts/main.lua", index, row));
    // TogglePin works on the context row, so that has to be set first, as a right click would do.
    list->SetContextRow(row);
    list->TogglePin();
    // The list has its own order: notes.txt stands before util.lua here but after it in the tabs.
    // The brackets of the pinned file appear only in the list.
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"[main.lua]", "notes.txt", "util.lua*"}));
    EXPECT_EQ(captions(), (std::vector<std::string>{"main.lua", "util.lua*", "notes.txt"}));
    frame->Raise();
    frame->Refresh();
    frame->Update();
    pump();
    const std::string shot = std::string(DRAVIK_BINARY_DIR) + "/notebook-frame.png";
    // Takes the whole X screen with ImageMagick, not just the window, which is why the frame is
    // raised and repainted first.
    ASSERT_EQ(std::system(("import -window root '" + shot + "' 2>/dev/null").c_str()), 0);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG));
    // The light red of a tab outside the project is on the screen.
    int red = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 166 && image.GetBlue(x, y) == 166) ++red;
    // Only exact matches are counted, and more than 50 are required so that a few stray pixels of
    // that colour do not pass for a tab.
    EXPECT_GT(red, 50);
}
