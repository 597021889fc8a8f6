#pragma once
// The script console: a read-only output above a Lua input. Ctrl+Return echoes the command and
// sends a RunConsoleCommandEvent up to the frame, which runs it in the game; the game's answer
// arrives as a VariableGetFullDataEvent and is printed as indented text.

#include <functional>
#include <memory>
#include <string>

#include <wx/window.h>

class VariableGetFullDataEvent;
class wxStyledTextCtrl;
class wxTextCtrl;

// Where the console tells the symbol database that its input has the focus (completion then
// offers globals only). The default does nothing.
class ConsoleCompletionMode {
public:
    virtual ~ConsoleCompletionMode() = default;
    virtual void setConsoleActive(bool) {}
};

class ConsoleCtrl : public wxWindow {
public:
    // Makes the input control as a child of the given window (the program's Lua editor); a bare
    // styled-text control when none is given.
    using InputFactory = std::function<wxStyledTextCtrl*(wxWindow* parent)>;

    explicit ConsoleCtrl(wxWindow* parent, std::unique_ptr<ConsoleCompletionMode> completion = nullptr,
                         const wxString& name = "panel", const InputFactory& makeInput = nullptr);

    // Echoes the command and sends it (wrapped) up the window chain.
    void RunCommand(const std::string& command);
    // The text sent for a command: "return " + command unless it has a line feed or contains
    // "return", "print" or "=" anywhere.
    static std::string WrapCommand(const std::string& command);
    // Appends UTF-8 text to the output.
    void AppendOutput(const std::string& text);

    wxTextCtrl* GetOutput() const { return output_; }
    wxStyledTextCtrl* GetInput() const { return input_; }
    const std::string& GetLastCommand() const { return lastCommand_; }

private:
    // The least height of the input: one line.
    int InputLineHeight() const;
    void OnFullData(VariableGetFullDataEvent& event);
    void OnInputKeyDown(wxKeyEvent& event);
    void OnOutputContextMenu(wxContextMenuEvent& event);

    wxTextCtrl* output_ = nullptr;
    wxStyledTextCtrl* input_ = nullptr;
    std::string lastCommand_;
    std::unique_ptr<ConsoleCompletionMode> completion_;
};
