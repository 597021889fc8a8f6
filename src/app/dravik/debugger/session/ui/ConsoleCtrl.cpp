/*
 * Lays out the script console and carries a command from the input pane to the event that runs it.
 * Ctrl+Return takes the trimmed text, RunCommand echoes it and sends the wrapped form, and an
 * event with entries later comes back to OnFullData, which prints them. Echo and answer both go
 * through AppendOutput, so they share one UTF-8 conversion. The focus handlers tell the completion
 * object when the input is in use.
 */
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"

#include <vector>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/settings.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/dravik/controls/SashPlacement.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/StringUtil.h"

// A null completion is replaced by the base class object, whose methods do nothing, so the focus
// handlers can call completion_ without a null check.
ConsoleCtrl::ConsoleCtrl(wxWindow* parent, std::unique_ptr<ConsoleCompletionMode> completion, const wxString& name,
                         const InputFactory& makeInput)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name),
      completion_(completion ? std::move(completion) : std::make_unique<ConsoleCompletionMode>()) {
    auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter");
    output_ = new wxTextCtrl(splitter, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    output_->SetFont(wxFont(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    // The factory must return a control whose parent is the splitter, because the splitter can
    // only manage its own children. The result is used at once, so it must not be null.
    input_ = makeInput ? makeInput(splitter) : new wxStyledTextCtrl(splitter, wxID_ANY);
    splitter->SetSashGravity(1.0);
    // The input keeps its 50 DIP, placed again while the console is laid out (a page is sized
    // small first); growth goes to the output. Never less than one line, whatever its font.
    splitter->SetMinimumPaneSize(InputLineHeight());
    splitter->SplitHorizontally(output_, input_);
    // The line height is measured again on each resize, since the input's font can change after
    // construction. Skip lets the splitter do its own sizing.
    splitter->Bind(wxEVT_SIZE, [this, splitter](wxSizeEvent& event) {
        splitter->SetMinimumPaneSize(InputLineHeight());
        event.Skip();
    });
    SashPlacement::holdUntilMoved(splitter, -DipScale::fromDip(50, this));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(EVT_VARIABLE_GET_FULL_DATA, &ConsoleCtrl::OnFullData, this);
    input_->Bind(wxEVT_KEY_DOWN, &ConsoleCtrl::OnInputKeyDown, this);
    // Both focus handlers skip the event, because the editor needs it too for its caret and focus
    // state.
    input_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        completion_->setConsoleActive(true);
        e.Skip();
    });
    input_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        completion_->setConsoleActive(false);
        e.Skip();
    });
    output_->Bind(wxEVT_CONTEXT_MENU, &ConsoleCtrl::OnOutputContextMenu, this);
}

int ConsoleCtrl::InputLineHeight() const {
    // A line of text, with the room the horizontal scroll bar takes below it.
    return input_->TextHeight(0) + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, input_) + DipScale::fromDip(4, input_);
}

// Makes a bare expression give back its value: "player.hp" becomes "return player.hp". "x = 5"
// goes out unchanged, because a Lua return cannot stand before an assignment.
std::string ConsoleCtrl::WrapCommand(const std::string& command) {
    for (const char* word : {"\n", "return", "print", "="})
        if (command.find(word) != std::string::npos) return command;
    return "return " + command;
}

void ConsoleCtrl::AppendOutput(const std::string& text) {
    output_->AppendText(utf8ToWindowText(text.data(), text.size()));
}

// Echoes the text as typed, while the event carries the wrapped form. The echo comes first because
// ProcessEvent runs the handlers before it returns, so output they append lands below the command.
void ConsoleCtrl::RunCommand(const std::string& command) {
    lastCommand_ = command;
    AppendOutput("> ");
    AppendOutput(command);
    AppendOutput("\n");
    RunConsoleCommandEvent run(EVT_RUN_CONSOLE_COMMAND, 0);
    run.SetEventObject(this);
    run.command = WrapCommand(command);
    GetEventHandler()->ProcessEvent(run);
}

void ConsoleCtrl::OnInputKeyDown(wxKeyEvent& event) {
    const bool submit =
        (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) && event.ControlDown();
    if (!submit) {
        event.Skip();  // a plain Return adds a line
        return;
    }
    // Blank input is left as it is and sends nothing. The text is copied out before ClearAll
    // empties the control.
    const std::string command = StringUtil::trim(input_->GetText().utf8_string());
    if (command.empty()) return;
    input_->ClearAll();
    RunCommand(command);
}

void ConsoleCtrl::OnFullData(VariableGetFullDataEvent& event) {
    // The count is signed, so it is checked before the cast below; a negative one would turn into
    // a huge unsigned number.
    if (event.entryCount <= 0 || !event.entries) return;
    std::vector<const ScriptValue*> tables;
    std::string text;
    ScriptValueUtil::dumpEntries(event.entries, uint32_t(event.entryCount), tables, 0, text);
    AppendOutput(text);
}

void ConsoleCtrl::OnOutputContextMenu(wxContextMenuEvent&) {
    // Not skipped: this menu replaces the native one.
    wxMenu menu;
    menu.Append(wxID_UNDO, "&Undo");
    menu.Append(wxID_REDO, "&Redo");
    menu.AppendSeparator();
    menu.Append(wxID_CUT, "Cu&t");
    menu.Append(wxID_COPY, "&Copy");
    menu.Append(wxID_PASTE, "&Paste");
    menu.Append(wxID_CLEAR, "&Delete");
    menu.AppendSeparator();
    menu.Append(wxID_SELECTALL, "Select &All");
    menu.Enable(wxID_UNDO, output_->CanUndo());
    menu.Enable(wxID_REDO, output_->CanRedo());
    menu.Enable(wxID_CUT, output_->CanCut());
    menu.Enable(wxID_COPY, output_->CanCopy());
    menu.Enable(wxID_PASTE, output_->CanPaste());
    // Delete needs what Cut needs, a selection in an editable control, so it shares the same test.
    menu.Enable(wxID_CLEAR, output_->CanCut());
    menu.AppendSeparator();
    // An id reserved at run time cannot clash with the fixed ids above. It is given back after
    // PopupMenu, which returns only when the menu has closed.
    const int clearId = wxWindow::NewControlId();
    menu.Append(clearId, "Clear Console");
    menu.Bind(wxEVT_MENU, [this, clearId](wxCommandEvent& e) {
        switch (e.GetId()) {
            case wxID_UNDO: output_->Undo(); break;
            case wxID_REDO: output_->Redo(); break;
            case wxID_CUT: output_->Cut(); break;
            case wxID_COPY: output_->Copy(); break;
            case wxID_PASTE: output_->Paste(); break;
            case wxID_CLEAR: {
                long from = 0, to = 0;
                output_->GetSelection(&from, &to);
                output_->Remove(from, to);
                break;
            }
            case wxID_SELECTALL: output_->SelectAll(); break;
            // clearId is not a compile-time constant and so cannot be a case label.
            default:
                if (e.GetId() == clearId) output_->Clear();
                break;
        }
    });
    output_->PopupMenu(&menu, output_->ScreenToClient(wxGetMousePosition()));
    wxWindow::UnreserveControlId(clearId);
}
