#pragma once
// The shading-language editor and the read-only DPU disassembly view. The shading-language
// editor styles its text with the shader highlighter and the store's "vsl" entry (the control's
// C++ lexer without one); the DPU view runs on the control's Lua lexer and explains the
// instruction under the mouse from the DPU instruction table. Both draw the paused game's elapsed
// time after the execution line, add the expression under the caret to the watch list and switch
// the game's debugger between the shader's source and its disassembly.

#include <string>

#include <wx/string.h>

#include "app/dravik/editor/ShaderTokenizer.h"
#include "app/dravik/editor/ui/TextEditBase.h"

// " DPU_" + every mnemonic of the instruction table, in table order (so it starts with a blank).
std::string DpuKeywordList();

class TextEditVsl : public TextEditBase {
public:
    TextEditVsl(const std::string& path, wxWindow* parent);

    void ApplyStyles() override;
    void FillContextMenu(wxMenu* menu) override;
    void ShowHoverInfo(int position, int margin) override;
    // Bound by the notebook: a key closes an open popup and goes on to the control.
    void OnViewKeyDown(wxKeyEvent& event);

    const ShaderTokenizer& GetHighlighter() const { return highlighter_; }
    // The instruction words handed to keyword set 1. Under container styling the control keeps
    // no keyword sets, so the editor holds the list it gave.
    const std::string& GetInstructionWords() const { return instructionWords_; }

private:
    void OnSwitchToDisassembly(wxCommandEvent& event);
    void OnStyleNeeded(wxStyledTextEvent& event);

    ShaderTokenizer highlighter_;
    std::string instructionWords_;
    bool styleNeededBound_ = false;

    wxDECLARE_EVENT_TABLE();
};

class TextEditDPUASM : public TextEditBase {
public:
    TextEditDPUASM(const std::string& path, wxWindow* parent);

    void FillContextMenu(wxMenu* menu) override;
    void ShowHoverInfo(int position, int margin) override;
    // A line of blanks only has no instruction to stop at.
    bool CanSetBreakpoint(int line) override;
    // Bound by the notebook: a key closes an open popup and goes on to the control.
    void OnViewKeyDown(wxKeyEvent& event);

    // Set from the execution point the game reports; enables "Switch to Source".
    void SetDpuFlag(bool flag) { dpuFlag_ = flag; }
    bool GetDpuFlag() const { return dpuFlag_; }

private:
    void OnSwitchToSource(wxCommandEvent& event);

    bool dpuFlag_ = false;

    wxDECLARE_EVENT_TABLE();
};
