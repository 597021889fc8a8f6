// Closing pages with the save-changes question, the closed-document stack, saving under a new
// name, renames, external changes, the line-ending and encoding questions, the open-files list
// and the save-changes dialog itself.
#include "NotebookTestSupport.h"

#include "support/RefusedWrites.h"

#include <wx/uiaction.h>

#include <sys/stat.h>
#include <utime.h>

namespace {
// Drives a notebook through closing, saving, renaming and reloading, and checks that its pages,
// its document registry and the open-files list stay in step. Commands are mostly sent as events
// straight to the handlers, with real mouse input where the position matters. Questions and
// dialogs are answered from the shared answers object, which also records what was asked, so the
// wished answer has to be set before the action that leads to the question. The saved list records
// the paths of attempted saves, and the files in dir show what really reached the disk.
void command(wxWindow* window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(event);
}

// Moves a file's modification time by seconds (the registry keeps whole seconds).
void touch(const std::string& path, int seconds) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The access time is kept, and the shift is added to the file's present modification time. Two
    // calls in a row with 20 and 30 therefore move it by 50 seconds in total.
    utimbuf times{st.st_atime, st.st_mtime + seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}
}  // namespace

// Adds a common starting point of four small unmodified documents. Their CR LF line ends keep the
// line-ending question from coming up when they are opened.
class NotebookCloseTest : public NotebookTest {
protected:
    // Pages 0 to 3 are a.txt to d.txt in this order. The files are written anew on each call, so a
    // test may call this again after closing everything.
    void openFour() {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            dir.write(name, std::string(name) + "\r\n");
            ASSERT_TRUE(open(dir / name));
        }
    }
};

TEST_F(NotebookCloseTest, CloseCommandsActOnTheirRangeOfPages) {
    // selected is the page made current before the command, and left holds the captions expected
    // afterwards in tab order. With "to the left" at 2, pages 0 and 1 close and c.txt and d.txt
    // remain.
    struct Case {
        int id;
        int selected;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {ID_NOTEBOOK_CLOSE, 1, {"a.txt", "c.txt", "d.txt"}},
        {ID_EDITOR_CLOSE_ALL_BUT_THIS, 1, {"b.txt"}},
        {ID_EDITOR_CLOSE_ALL_TO_THE_LEFT, 0, {"a.txt", "b.txt", "c.txt", "d.txt"}},  // nothing at the left end
        {ID_EDITOR_CLOSE_ALL_TO_THE_LEFT, 2, {"c.txt", "d.txt"}},
        {ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT, 3, {"a.txt", "b.txt", "c.txt", "d.txt"}},  // nothing at the right end
        {ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT, 1, {"a.txt", "b.txt"}},
    };
    for (const Case& c : cases) {
        // Puts the command id and the page into a failure message, as all cases run through the
        // same checks.
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.selected);
        openFour();
        notebook->SetSelection(size_t(c.selected));
        pumpEvents();
        command(notebook, c.id);
        EXPECT_EQ(captions(), c.left);
        // A page that closes has to leave the list and the registry too, so all three counts must
        // agree.
        EXPECT_EQ(list->GetItemCount(), int(c.left.size()));
        EXPECT_EQ(notebook->documents.size(), c.left.size());
        // Clears the pages so that the next case starts again from exactly four.
        ASSERT_TRUE(notebook->CloseAll());
    }
    EXPECT_TRUE(answers.dialogRows.empty());  // nothing was modified: nothing asked
}

TEST_F(NotebookCloseTest, CloseAllUnchangedNeverAsksAndKeepsTheModifiedPages) {
    openFour();
    dir.write("p.png", "x");
    // A picture page is no text document, yet it has to count as unchanged and close with the
    // others.
    ASSERT_TRUE(open(dir / "p.png"));
    type(editorOf(dir / "b.txt"), "edit ");
    command(notebook, ID_EDITOR_CLOSE_ALL_UNCHANGED);
    EXPECT_EQ(captions(), std::vector<std::string>{"b.txt*"});
    EXPECT_TRUE(answers.dialogRows.empty());
}

TEST_F(NotebookCloseTest, ReopenTakesTheNewestClosedFirstAndCloseAllForgetsThem) {
    openFour();
    // Page 0 is closed each time, so the order of closing is a, b, c, d and the newest entry is
    // d.txt.
    for (int i = 0; i < 4; ++i) {
        notebook->SetSelection(0);
        command(notebook, ID_NOTEBOOK_CLOSE);
    }
    EXPECT_EQ(host.views.back(), "");  // the frame was told no page is left
    EXPECT_EQ(notebook->currentEditor, nullptr);
    EXPECT_EQ(notebook->PopClosedDocument(), dir / "d.txt");
    EXPECT_EQ(notebook->PopClosedDocument(), dir / "c.txt");
    // Two pops have left a.txt and b.txt as closed. CloseAll has to drop these as well, or the
    // next pop would return one of them.
    ASSERT_TRUE(open(dir / "a.txt"));
    ASSERT_TRUE(notebook->CloseAll());
    EXPECT_EQ(notebook->PopClosedDocument(), "");  // CloseAll records nothing and forgets the rest
    EXPECT_EQ(notebook->GetPageCount(), 0u);
}

TEST_F(NotebookCloseTest, AModifiedPageAsksWithItsOwnRowOnly) {
    openFour();
    TextEditBase* b = editorOf(dir / "b.txt");
    TextEditBase* c = editorOf(dir / "c.txt");
    type(b, "bb ");
    type(c, "cc ");
    EXPECT_EQ(caption(1), "b.txt*");
    EXPECT_TRUE(notebook->HasUnsavedChanges());

    answers.dialogButton = 0;  // a key press: like Cancel
    // The close command acts on the current page, so b.txt is selected first. c.txt is modified as
    // well but must not appear in the question.
    notebook->SetSelection(1);
    command(notebook, ID_NOTEBOOK_CLOSE);
    EXPECT_EQ(answers.dialogRows.back(), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(answers.dialogResults.back(), wxID_CANCEL);
    EXPECT_EQ(notebook->GetPageCount(), 4u);

    answers.dialogButton = ID_SAVE_CHANGES_NO_TO_ALL;
    notebook->SetSelection(1);
    command(notebook, ID_NOTEBOOK_CLOSE);
    // "No to all" ends the dialog with wxID_OK, not cancel: the close goes ahead, just without
    // saving.
    EXPECT_EQ(answers.dialogResults.back(), wxID_OK);
    EXPECT_EQ(captions(), (std::vector<std::string>{"a.txt", "c.txt*", "d.txt"}));
    EXPECT_EQ(dir.read("b.txt"), "b.txt\r\n");  // not saved
    EXPECT_TRUE(saved.empty());

    answers.dialogButton = 0;
    EXPECT_FALSE(notebook->CloseAll());  // cancelled: nothing cleared
    EXPECT_EQ(notebook->GetPageCount(), 3u);
    // The one entry is b.txt from the close above. A cancelled CloseAll must leave it there for
    // reopening.
    EXPECT_EQ(notebook->closedDocuments.size(), 1u);
}

TEST_F(NotebookCloseTest, YesToAllKeepsTheDocumentWhoseSaveFailedAndNamesIt) {
    dir.write("ok/one.lua", "one\r\n");
    dir.write("locked/two.lua", "two\r\n");
    ASSERT_TRUE(open(dir / "ok/one.lua"));
    ASSERT_TRUE(open(dir / "locked/two.lua"));
    // A read-only file in a read-only folder: no save succeeds, also not as root.
    chmod((dir / "locked/two.lua").c_str(), 0444);
    // The permissions are taken away only after both files are open, so that just the saving fails
    // and not the opening.
    chmod((dir / "locked").c_str(), 0555);
    type(editorOf(dir / "ok/one.lua"), "-- 1\r\n");
    type(editorOf(dir / "locked/two.lua"), "-- 2\r\n");
    // Holds the edited text, to prove later that the failed save did not cost the user any of it.
    const std::string kept = std::string(editorOf(dir / "locked/two.lua")->GetTextRaw().data());

    answers.dialogButton = ID_SAVE_CHANGES_YES_TO_ALL;
    EXPECT_FALSE(notebook->CloseAll());  // a shut-down stops here
    chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(answers.dialogRows.back(), (std::vector<std::string>{"one.lua", "two.lua"}));
    // Both paths are listed although the second write failed: an entry here means that a save was
    // tried. The two file contents below tell the outcomes apart.
    EXPECT_EQ(saved, (std::vector<std::string>{dir / "ok/one.lua", dir / "locked/two.lua"}));  // in order
    EXPECT_EQ(dir.read("ok/one.lua"), "-- 1\r\none\r\n");
    EXPECT_EQ(dir.read("locked/two.lua"), "two\r\n");
    // Nothing was closed by CloseAll; the failed one is still modified with its text.
    TextEditBase* two = editorOf(dir / "locked/two.lua");
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->IsReportedModified());
    EXPECT_EQ(std::string(two->GetTextRaw().data()), kept);
    ASSERT_FALSE(answers.questions.empty());
    EXPECT_NE(answers.questions.back().message.find(dir / "locked/two.lua"), std::string::npos);
    // The message has to name the failed file alone, as one.lua was written properly.
    EXPECT_EQ(answers.questions.back().message.find("one.lua"), std::string::npos);

    // Closing the range: the saved one closes, the failed one stays.
    chmod((dir / "locked").c_str(), 0555);
    // The range covers pages 0 up to, but not including, the page count. The result is false
    // because one document is left, but unlike CloseAll this call does close the page that could
    // be saved.
    EXPECT_FALSE(notebook->ConfirmSaveChanges(0, int(notebook->GetPageCount()), false, false, false));
    chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(captions(), std::vector<std::string>{"two.lua*"});
}

TEST_F(NotebookCloseTest, SavingUnderANewNameReplacesThePageInPlaceByType) {
    dir.write("first.txt", "x\r\n");
    ASSERT_TRUE(open(dir / "first.txt"));
    // The untitled document is opened between two others, so that a wrong place after the
    // replacement would show.
    notebook->NewDocument();
    dir.write("last.txt", "y\r\n");
    ASSERT_TRUE(open(dir / "last.txt"));
    notebook->SetSelection(1);
    pumpEvents();
    TextEditBase* untitled = editorOf("New 1");
    type(untitled, "print(2)\r\n");
    untitled->SetPath(dir / "x.lua");
    ASSERT_TRUE(untitled->SaveFile());
    // The order matters: the path is set, the file is written, and then this call brings the
    // registry up to date with the new path. Pumping afterwards lets posted events run before the
    // pages are compared.
    notebook->UpdateFileTime(untitled);
    pumpEvents();
    EXPECT_EQ(captions(), (std::vector<std::string>{"first.txt", "x.lua", "last.txt"}));
    ASSERT_EQ(notebook->documents.count("New 1"), 0u);
    // The document is looked up by its new path, and its editor is taken from the registry. The
    // old untitled pointer is not used any more, since the page was replaced.
    const NotebookDocument& lua = notebook->documents.at(dir / "x.lua");
    EXPECT_EQ(lua.kind, 0x03u);
    // The new page has to stand at index 1, where the untitled one was.
    EXPECT_EQ(notebook->GetPageIndex(lua.editor), 1);
    EXPECT_EQ(notebook->currentLuaEditor, lua.text());
    EXPECT_EQ(std::string(lua.text()->GetTextRaw().data()), "print(2)\r\n");
    EXPECT_FALSE(lua.text()->GetCompletionIcons().empty());
    // The list is ordered by name, so x.lua comes last here although its tab is the middle one.
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"first.txt", "last.txt", "x.lua"}));

    // A plain name keeps the plain page; only the registry moves.
    TextEditBase* last = editorOf(dir / "last.txt");
    last->SetPath(dir / "renamed.txt");
    ASSERT_TRUE(last->SaveFile());
    notebook->UpdateFileTime(last);
    // The same editor object is found under the new path, so the page was kept and not replaced.
    EXPECT_EQ(notebook->documents.at(dir / "renamed.txt").editor, last);
    EXPECT_EQ(notebook->documents.at(dir / "renamed.txt").kind, 0x01u);
}

TEST_F(NotebookCloseTest, RenamingAFolderMovesOnlyThePathsBelowIt) {
    dir.write("a/b/x.lua", "x\r\n");
    dir.write("a/bc/y.lua", "y\r\n");
    ASSERT_TRUE(open(dir / "a/b/x.lua"));
    ASSERT_TRUE(open(dir / "a/bc/y.lua"));
    // The last argument is true for a folder and false for a single file, as in the second call
    // below. For a folder just the leading part changes: a/b/x.lua becomes a/renamed/x.lua.
    notebook->RenamePath(dir / "a/b", dir / "a/renamed", true);
    EXPECT_EQ(editorOf(dir / "a/renamed/x.lua")->GetPath(), dir / "a/renamed/x.lua");
    EXPECT_EQ(notebook->documents.count(dir / "a/b/x.lua"), 0u);
    EXPECT_EQ(editorOf(dir / "a/bc/y.lua")->GetPath(), dir / "a/bc/y.lua");  // "a/bc" does not follow "a/b"
    // The tool tip and the open-files list hold the path as well, so they have to follow the
    // rename.
    EXPECT_EQ(notebook->GetPageToolTip(0).utf8_string(), dir / "a/renamed/x.lua");
    int index;
    long row;
    EXPECT_TRUE(list->Find(dir / "a/renamed/x.lua", index, row));
    notebook->RenamePath(dir / "a/renamed/x.lua", dir / "a/renamed/z.lua", false);
    EXPECT_EQ(captions(), (std::vector<std::string>{"z.lua", "y.lua"}));
}

TEST_F(NotebookCloseTest, ChangesByOtherProgramsReloadSilentlyOrAskOncePerChange) {
    dir.write("e.txt", "old\r\n");
    ASSERT_TRUE(open(dir / "e.txt"));
    TextEditBase* editor = editorOf(dir / "e.txt");
    // Sends the notebook the event of a child getting the focus, on which it looks for changed
    // files. The real input focus is not needed this way.
    auto focus = [&] {
        wxChildFocusEvent event(editor);
        notebook->GetEventHandler()->ProcessEvent(event);
    };
    dir.write("e.txt", "new\r\n");
    // Without the shift the rewritten file could fall in the same second as the opening, and the
    // change would not be noticed.
    touch(dir / "e.txt", 10);
    focus();
    EXPECT_EQ(std::string(editor->GetTextRaw().data()), "new\r\n");  // unmodified: silent
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_TRUE(host.commentsEnabled);

    type(editor, "mine ");
    dir.write("e.txt", "newer\r\n");
    touch(dir / "e.txt", 20);
    // The editor is modified now, so reloading would lose text and the notebook has to ask first.
    // No keeps the edited text, while the file already holds "newer".
    answers.answer = wxID_NO;
    focus();
    focus();  // the same change is asked about once
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_EQ(answers.questions[0].caption, "Reload");
    EXPECT_EQ(answers.questions[0].message,
              "e.txt\n\nThis file has been modified by another program.\nDo you want to reload it and lose the changes "
              "in the Corvane Dravik?");
    EXPECT_EQ(std::string(editor->GetTextRaw().data()), "mine new\r\n");
    // The content is the same as before, but a newer time counts as another change. The question
    // declined above may therefore come again, and this time Yes replaces the text.
    touch(dir / "e.txt", 30);
    answers.answer = wxID_YES;
    focus();
    EXPECT_EQ(std::string(editor->GetTextRaw().data()), "newer\r\n");
}

TEST_F(NotebookCloseTest, LineEndingAndEncodingQuestionsUseTheirExactTexts) {
    dir.write("lf.txt", "a\nb\n");
    dir.write("mixed.txt", "a\r\nb\n");
    dir.write("bom.lua", "\xEF\xBB\xBFprint(1)\r\n");
    dir.write("latin.xml", "<a>\xE9</a>\r\n");
    // No leaves each document as it was loaded, so the conversion can be tried on the same pages
    // further down.
    answers.answer = wxID_NO;
    ASSERT_TRUE(open(dir / "lf.txt"));
    ASSERT_TRUE(open(dir / "mixed.txt"));
    ASSERT_TRUE(open(dir / "bom.lua"));
    ASSERT_TRUE(open(dir / "latin.xml"));  // local code page in XML: never asked
    // Four files give three questions. bom.lua ends its line with CR LF, so it is asked about for
    // its encoding and not for its line ends.
    ASSERT_EQ(answers.questions.size(), 3u);
    EXPECT_EQ(answers.questions[0].caption, "Bad line endings.");
    EXPECT_EQ(answers.questions[0].message,
              dir / "lf.txt" +
                  " does not have preferred line endings .\nDo you want to convert line endings to Windows style?");
    EXPECT_EQ(answers.questions[1].caption, "Bad line endings.");
    EXPECT_EQ(answers.questions[1].message,
              dir / "mixed.txt" + " has mixed line endings.\nDo you want to convert line endings to Windows style?");
    EXPECT_EQ(answers.questions[2].caption, "Wrong encoding detected.");
    EXPECT_EQ(answers.questions[2].message,
              dir / "bom.lua" + " has wrong encoding.\nDo you want to convert encoding to UTF-8?");

    // Yes converts: the Lua file becomes UTF-8 without the mark, the text file CR LF throughout.
    answers.answer = wxID_YES;
    notebook->SetSelection(0);
    // This event makes the notebook check the selected page again, so the page has to be selected
    // before each send. The answer is now Yes.
    wxCommandEvent check(EVT_NOTEBOOK_STATE_CHANGED, 0);
    notebook->GetEventHandler()->ProcessEvent(check);
    EXPECT_EQ(std::string(editorOf(dir / "lf.txt")->GetTextRaw().data()), "a\r\nb\r\n");
    notebook->SetSelection(2);
    notebook->GetEventHandler()->ProcessEvent(check);
    EXPECT_EQ(editorOf(dir / "bom.lua")->GetEncoding(), TextEditBase::Utf8);
}

// --- The open-files list ------------------------------------------------------------------------

TEST_F(NotebookCloseTest, OpenFilesRowsShowModifiedAndPinnedStatesAndStaySorted) {
    dir.write("x/init.lua", "a\r\n");
    dir.write("y/init.lua", "b\r\n");
    dir.write("zeta.txt", "c\r\n");
    // zeta.txt is opened first but expected last, which shows that the rows do not follow the
    // order of opening.
    ASSERT_TRUE(open(dir / "zeta.txt"));
    ASSERT_TRUE(open(dir / "x/init.lua"));
    ASSERT_TRUE(open(dir / "y/init.lua"));
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"init.lua", "init.lua", "zeta.txt"}));
    type(editorOf(dir / "y/init.lua"), "edit ");
    // The two rows share a name, and the star on the second one shows that x/init.lua stands
    // before y/init.lua.
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"init.lua", "init.lua*", "zeta.txt"}));

    // Selecting a row brings its document to the front.
    int index;
    long row;
    ASSERT_TRUE(list->Find(dir / "y/init.lua", index, row));
    // Setting the state raises the list's own selection event, as a click would.
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    pumpEvents();
    EXPECT_EQ(notebook->currentEditor, editorOf(dir / "y/init.lua"));

    // Pinning the modified one: "[init.lua*]" sorts before the letters; unpinning restores it.
    list->SetContextRow(row);
    // TogglePin takes its row from SetContextRow, so the row has to be set before each call.
    list->TogglePin();
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"[init.lua*]", "init.lua", "zeta.txt"}));
    // Pinning has moved the row from 1 to 0. The old number would now name the other init.lua, so
    // the row is looked up again.
    ASSERT_TRUE(list->Find(dir / "y/init.lua", index, row));
    EXPECT_EQ(row, 0);
    list->SetContextRow(row);
    list->TogglePin();
    EXPECT_EQ(list->GetRowLabels(), (std::vector<std::string>{"init.lua", "init.lua*", "zeta.txt"}));
    // Takes a picture of the screen for a person to look at. Its errors are discarded and its
    // result is not checked, so the test does not depend on the program being installed.
    std::system(
        ("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/open-files-list.png' 2>/dev/null").c_str());
}

TEST_F(NotebookCloseTest, OpenFilesListClosesByMiddleClickAndForwardsOnlyWithAHandler) {
    dir.write("m1.txt", "1\r\n");
    dir.write("m2.txt", "2\r\n");
    ASSERT_TRUE(open(dir / "m1.txt"));
    ASSERT_TRUE(open(dir / "m2.txt"));
    wxRect first;
    // The rectangle is in the list's own coordinates, and ClientToScreen turns points derived from
    // it into what the mouse simulator needs.
    ASSERT_TRUE(list->GetItemRect(0, first));
    wxUIActionSimulator mouse;
    // Below the last row: nothing.
    const wxPoint below = list->ClientToScreen(wxPoint(first.x + 20, first.y + first.height * 4 + 10));
    // Two rows exist, so a point more than four row heights below the top of the first one is
    // under both.
    mouse.MouseMove(below);
    pumpEvents();
    mouse.MouseClick(wxMOUSE_BTN_MIDDLE);
    pumpEvents();
    EXPECT_EQ(notebook->GetPageCount(), 2u);
    // On the first row ("m1.txt"): that document closes, whichever page was selected.
    mouse.MouseMove(list->ClientToScreen(wxPoint(first.x + 20, first.y + first.height / 2)));
    pumpEvents();
    mouse.MouseClick(wxMOUSE_BTN_MIDDLE);
    // The real click is handled through the event loop, so the page count is waited for and not
    // read at once.
    ASSERT_TRUE(pumpUntil([&] { return notebook->GetPageCount() == 1; }));
    EXPECT_EQ(captions(), std::vector<std::string>{"m2.txt"});

    // The forwarded close commands do nothing before the notebook set its handler.
    list->SetNotebookHandler(nullptr);
    // With no handler set there is nobody to pass the command to, and it has to end quietly. The
    // same command closes the last page once the handler is back.
    command(list, ID_OPEN_FILES_CLOSE);
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    list->SetNotebookHandler(notebook);
    command(list, ID_OPEN_FILES_CLOSE);
    EXPECT_EQ(notebook->GetPageCount(), 0u);
}

// --- The save-changes dialog ----------------------------------------------------------------------

TEST_F(NotebookCloseTest, SaveChangesDialogListsModifiedLocalDocumentsInOrderAndAnyKeyCancels) {
    dir.write("same/n.txt", "1\r\n");
    dir.write("other/n.txt", "2\r\n");
    dir.write("clean.txt", "3\r\n");
    ASSERT_TRUE(open(dir / "same/n.txt"));
    ASSERT_TRUE(open(dir / "clean.txt"));
    ASSERT_TRUE(open(dir / "other/n.txt"));
    // A document whose name is no file path takes part here, to be left out of the list below.
    ASSERT_TRUE(open("DPU:4"));
    TextEditBase* first = editorOf(dir / "same/n.txt");
    TextEditBase* second = editorOf(dir / "other/n.txt");
    type(first, "x");
    type(second, "y");
    {
        // Four editors go in, and the two that were typed into come out in the order given.
        SaveChangesDialog dialog(notebook, false, {editorOf("DPU:4"), first, editorOf(dir / "clean.txt"), second});
        EXPECT_EQ(dialog.GetEditorsToSave(), (std::vector<TextEditBase*>{first, second}));
        ASSERT_EQ(dialog.GetGrid()->GetNumberRows(), 2);
        EXPECT_EQ(dialog.GetGrid()->GetCellValue(0, 0), "n.txt");  // same names, two rows
        EXPECT_EQ(dialog.GetGrid()->GetCellValue(1, 0), "n.txt");
        EXPECT_EQ(dialog.GetTitle(), "Save");
    }
    answers.dialogButton = -1;
    for (int key : {int(WXK_TAB), int(WXK_RETURN), int(WXK_ESCAPE), int('a')}) {
        SaveChangesDialog dialog(notebook, false, {first, second});
        // ShowModal blocks until the dialog ends, so the key press is queued beforehand and runs
        // inside its event loop. Holding the dialog by reference works because ShowModal returns
        // before the dialog goes out of scope.
        wxTheApp->CallAfter([&dialog, key] {
            wxKeyEvent press(wxEVT_CHAR_HOOK);
            press.m_keyCode = key;
            dialog.GetEventHandler()->ProcessEvent(press);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << key;
    }
    // "Yes to all": the project first when asked, then one save per listed document, in order.
    std::vector<std::string> events;
    frame->Bind(EVT_SAVE_PROJECT, [&](wxCommandEvent&) { events.push_back("project"); });
    // The editors are given against their tab order, which shows that the saves follow the list
    // that was passed. The true asks for the project to be saved too.
    SaveChangesDialog dialog(notebook, true, {second, first});
    wxTheApp->CallAfter([&dialog] {
        wxCommandEvent click(wxEVT_BUTTON, ID_SAVE_CHANGES_YES_TO_ALL);
        // The click is sent to the button itself. Button events travel up to the parent windows,
        // so the dialog receives it as it would a real one.
        dialog.FindWindow(ID_SAVE_CHANGES_YES_TO_ALL)->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    events.insert(events.end(), saved.begin(), saved.end());
    EXPECT_EQ(events, (std::vector<std::string>{"project", dir / "other/n.txt", dir / "same/n.txt"}));
}

TEST_F(NotebookCloseTest, TabMenuSelectsItsTabAndCloseButtonsGoThroughTheQuestion) {
    openFour();
    std::vector<std::string> labels;
    notebook->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        // Submenus send this event as well. Only a menu without a parent is the tab menu whose
        // labels are wanted.
        if (!menu || menu->GetParent()) return;
        // The labels are read once the menu is up, and Escape then closes it. An open popup menu
        // holds up the code that showed it, so without the key the test would not get past the
        // right click.
        notebook->CallAfter([&, menu] {
            labels.clear();
            for (wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    });
    frame->Raise();
    wxUIActionSimulator().MouseMove(notebook->ClientToScreen(wxPoint(40, 10)));
    pumpEvents();
    wxAuiNotebookEvent right(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, notebook->GetId());
    // The event names the clicked tab by index, here the third one, c.txt.
    right.SetSelection(2);
    right.SetEventObject(notebook);
    notebook->GetEventHandler()->ProcessEvent(right);
    // The result is not checked: if no menu appears within two seconds, the comparison of the
    // labels fails and shows it.
    pumpUntil([&] { return !labels.empty(); }, std::chrono::milliseconds(2000));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Close", "Open in File Explorer", "Close All BUT this", "Close All to the Left",
                                        "Close All to the Right", "Close All Unchanged"}));
    EXPECT_EQ(notebook->GetSelection(), 2);  // the tab was selected first

    // The tab's close button (or a middle click): the control's own closing is vetoed and the
    // page goes through the save question like any close.
    type(editorOf(dir / "a.txt"), "z");
    answers.dialogButton = 0;  // cancel
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook->GetId());
    close.SetSelection(0);
    close.SetEventObject(notebook);
    notebook->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(close.IsAllowed());
    EXPECT_EQ(notebook->GetPageCount(), 4u);
    answers.dialogButton = ID_SAVE_CHANGES_NO_TO_ALL;
    // A fresh event is used because the first one still carries its veto.
    wxAuiNotebookEvent again(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook->GetId());
    again.SetSelection(0);
    again.SetEventObject(notebook);
    notebook->GetEventHandler()->ProcessEvent(again);
    EXPECT_EQ(captions(), (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}));
    // A page closed by its tab button is recorded for reopening, just like one closed by the
    // command.
    EXPECT_EQ(notebook->closedDocuments.back(), dir / "a.txt");
}

TEST_F(NotebookCloseTest, GoToFileLocationOpensAndPlacesTheCaret) {
    dir.write("g.txt", "zero\r\none\r\ntwo\r\nthree\r\n");
    GoToFileLocationEvent byLine(EVT_GO_TO_FILE_LOCATION, 0);
    byLine.file = dir / "g.txt";
    byLine.value = 2;
    // With isLine set, value is a line counted from 0, so 2 means the line "two".
    byLine.isLine = true;
    notebook->GoToFileLocation(byLine);
    TextEditBase* editor = notebook->currentEditor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    // The flag has to be down again when the call returns.
    EXPECT_FALSE(notebook->inGoTo);
    GoToFileLocationEvent byPosition(EVT_GO_TO_FILE_LOCATION, 0);
    byPosition.file = dir / "g.txt";
    byPosition.value = 8;  // "one" line, after "on"
    // The file is open already, so the jump has to use the same page. "zero" and its CR LF take
    // positions 0 to 5, "one" starts at 6, and 8 lies after "on".
    notebook->GoToFileLocation(byPosition);
    EXPECT_EQ(editor->GetCurrentPos(), 8);
    // Equal start and end mean that the jump placed the caret without selecting text.
    EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
    GoToFileLocationEvent missing(EVT_GO_TO_FILE_LOCATION, 0);
    missing.file = dir / "none.txt";
    notebook->GoToFileLocation(missing);
    // A file that does not exist must add no page, so g.txt remains the only one.
    EXPECT_EQ(notebook->GetPageCount(), 1u);
}
