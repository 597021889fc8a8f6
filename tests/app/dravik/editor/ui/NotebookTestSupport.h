#pragma once
// The editor notebook and the open-files list in a test frame that saves the way the main frame
// will (SaveFile, then UpdateFileTime), a host that records what the notebook tells the frame,
// and a modal hook that answers questions and presses the save-changes dialog's buttons.

#include "EditorTestSupport.h"

#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/editor/ui/SaveChangesDialog.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/NavigationHistory.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <functional>
#include <string>
#include <vector>

class RecordingHost : public TextEditNotebookHost {
public:
    void UpdateDocumentViews(const std::string& path) override { views.push_back(path); }
    void UpdateEditorState(TextEditBase* editor) override { ++stateUpdates; }
    bool IsDebuggerConnected() override { return connected; }
    void RequestDocumentText(const std::string& name) override { requested.push_back(name); }
    void EnableCommentCommands(bool enable) override { commentsEnabled = enable; }
    std::vector<std::string> views;
    std::vector<std::string> requested;
    int stateUpdates = 0;
    bool connected = false;
    bool commentsEnabled = false;
};

struct AskedQuestion {
    std::string caption;
    std::string message;
};

// Message boxes are answered at once by `answer` (wxID_YES unless told); the save-changes dialog
// runs modally and `dialogButton` is pressed inside its loop (a key press when it is 0; nothing
// when it is negative).
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }
    int answer = wxID_YES;
    int dialogButton = ID_SAVE_CHANGES_NO_TO_ALL;
    std::vector<AskedQuestion> questions;
    std::vector<std::vector<std::string>> dialogRows;
    std::vector<int> dialogResults;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            questions.push_back({box->GetCaption().utf8_string(), box->GetMessage().utf8_string()});
            return answer;
        }
        if (auto* save = dynamic_cast<SaveChangesDialog*>(dialog)) {
            std::vector<std::string> rows;
            for (int r = 0; r < save->GetGrid()->GetNumberRows(); ++r)
                rows.push_back(save->GetGrid()->GetCellValue(r, 0).utf8_string());
            dialogRows.push_back(rows);
            const int button = dialogButton;
            if (button < 0) return wxID_NONE;  // the test drives the dialog itself
            wxTheApp->CallAfter([save, button] {
                if (button == 0) {
                    wxKeyEvent key(wxEVT_CHAR_HOOK);
                    key.m_keyCode = WXK_RETURN;
                    save->GetEventHandler()->ProcessEvent(key);
                    return;
                }
                wxWindow* pressed = save->FindWindow(button);
                wxCommandEvent click(wxEVT_BUTTON, button);
                click.SetEventObject(pressed);
                pressed->GetEventHandler()->ProcessEvent(click);
            });
            return wxID_NONE;  // shown for real; the click above ends it
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (auto* save = dynamic_cast<SaveChangesDialog*>(dialog)) dialogResults.push_back(save->GetReturnCode());
    }
};

class NotebookTest : public ::testing::Test {
protected:
    void SetUp() override {
        BreakpointManager::instance().removeAll();
        ProjectModel::instance().sources.clear();
        // These tests hold the documents to Windows line ends, the editor setting's other choice;
        // the frame's tests check the platform's LF.
        savedSettings = EnvSettings::instance();
        EnvSettings::instance().windowsLineEndings = true;
        frame = new wxFrame(nullptr, wxID_ANY, "notebook", wxPoint(100, 100), wxSize(1000, 600));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        list = new OpenFilesListCtrl(frame);
        notebook = new TextEditNotebook(frame, list, &host);
        sizer->Add(list, 0, wxEXPAND);
        sizer->Add(notebook, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Bind(EVT_SAVE_FILE, [this](wxCommandEvent& event) {
            auto& save = static_cast<SaveFileEvent&>(event);
            saved.push_back(save.editor->GetPath());
            if (save.editor->SaveFile()) notebook->UpdateFileTime(save.editor);
        });
        frame->Bind(EVT_OPEN_FILE, [this](wxCommandEvent& event) {
            static_cast<void>(notebook->OpenFile(static_cast<OpenFileEvent&>(event).path, 0));
        });
        ASSERT_TRUE(TestSupport::showWindow(frame));
        frame->Layout();
        pumpEvents();
    }
    void TearDown() override {
        frame->Destroy();
        pumpEvents();
        ProjectModel::instance().sources.clear();
        BreakpointManager::instance().removeAll();
        EnvSettings::instance() = savedSettings;
    }
    EnvSettings savedSettings;
    // Opens and lets the queued state check run.
    bool open(const std::string& path, int line = 0) {
        const bool opened = notebook->OpenFile(path, line);
        pumpEvents();
        return opened;
    }
    TextEditBase* editorOf(const std::string& path) {
        auto it = notebook->documents.find(path);
        return it == notebook->documents.end() ? nullptr : it->second.text();
    }
    std::string caption(int page) { return notebook->GetPageText(size_t(page)).utf8_string(); }
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (size_t i = 0; i < notebook->GetPageCount(); ++i) out.push_back(caption(int(i)));
        return out;
    }
    void type(TextEditBase* editor, const std::string& text) {
        editor->SetFocus();
        editor->AddText(wxString::FromUTF8(text));
        pumpEvents();
    }

    TempDir dir;
    DialogAnswers answers;  // no question ever waits for a person
    RecordingHost host;
    wxFrame* frame = nullptr;
    OpenFilesListCtrl* list = nullptr;
    TextEditNotebook* notebook = nullptr;
    std::vector<std::string> saved;
};
