/*
 * Colours shader source and serves two debugger text views. ApplyStyles gives the highlighter its
 * style numbers and keyword blocks; from then on the control asks for styles as it needs them, and
 * OnStyleNeeded answers with runs from the tokenizer. The disassembly view leaves colouring to a
 * built-in lexer. Hover help, popup closing, the watch check and the debug-type event live in free
 * functions that take the base class, so both views behave alike. Hover help also depends on the
 * base class's paused flag.
 */
#include "app/dravik/editor/ui/TextEditVsl.h"

#include <wx/menu.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/shadertools/DPUISA.h"
#include "app/dravik/shell/DravikEvents.h"

namespace {

constexpr int vslBlockStyle = 9;  // keyword block k is drawn in style 9 + k
// One block for each slot from Keyword1 to Keyword4; further blocks of the syntax entry are left
// out.
constexpr size_t vslMaxBlocks = 4;

wxPoint popupPoint(TextEditBase& editor, int position) {
    wxPoint point = editor.PointFromPosition(position);
    point.y += 20;
    return editor.ClientToScreen(point);
}

// Instruction help over a margin while paused: the table's entry for an exact mnemonic, else the
// variable inspector for the expression.
void showShaderHoverInfo(TextEditBase& editor, int position, int margin) {
    // A position of -1 is no text position. The cheap tests come first, so no expression is looked
    // up while the game runs.
    if (margin == -1 || position == -1 || !editor.paused) return;
    const std::string expression = editor.GetExpressionAt(position);
    if (expression.empty()) return;
    EditorPopupProvider* provider = TextEditBase::GetPopupProvider();
    if (!provider) return;
    // A mnemonic wins over a variable of the same name. The return below holds even when no popup
    // opens, so the inspector is not tried for an instruction.
    if (const DPUISA::InstInfo* instruction = DPUISA::instance().findInstruction(expression)) {
        if (wxWindow* popup = editor.OpenPopup(EditorPopupProvider::SymbolInfo))
            provider->showNameDescription(popup, instruction->mnemonic, instruction->description,
                                          popupPoint(editor, position));
        return;
    }
    if (wxWindow* popup = editor.OpenPopup(EditorPopupProvider::VarInspector))
        provider->inspectExpression(popup, expression, popupPoint(editor, position));
}

void closePopupOnKey(TextEditBase& editor, wxKeyEvent& event) {
    if (wxWindow* popup = editor.GetPopup()) editor.ClosePopup(popup->GetId());
    // Without Skip the control would never get the key, and typing would stop at each popup.
    event.Skip();
}

bool hasWatchExpression(TextEditBase& editor) {
    return !editor.GetSelectedText().empty() || !editor.GetExpressionAt(editor.GetCurrentPos()).empty();
}

// ProcessWindowEvent runs the handlers before it returns, so the event can live on the stack. kind
// is 1 on the way to the disassembly and 0 on the way back to the source.
void sendDebugType(TextEditBase& editor, uint8_t kind) {
    SetDebugTypeEvent event(EVT_SET_DEBUG_TYPE, 0);
    event.SetEventObject(&editor);
    event.kind = kind;
    editor.ProcessWindowEvent(event);
}

}  // namespace

// The mnemonics add and mul give " DPU_add DPU_mul"; an empty table gives an empty string.
std::string DpuKeywordList() {
    std::string words;
    for (const DPUISA::InstInfo& instruction : DPUISA::instance().getInstructions())
        words += " DPU_" + instruction.mnemonic;
    return words;
}

// --- Shading-language editor ----------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(TextEditVsl, TextEditBase)
    EVT_MENU(ID_EDITOR_ADD_TO_WATCH, TextEditVsl::OnAddToWatch)
    EVT_MENU(ID_EDITOR_SWITCH_DEBUG_VIEW, TextEditVsl::OnSwitchToDisassembly)
    EVT_STC_PAINTED(wxID_ANY, TextEditVsl::OnPaintedElapsedTime)
wxEND_EVENT_TABLE()
    // clang-format on

    TextEditVsl::TextEditVsl(const std::string& path, wxWindow* parent)
    : TextEditBase(path, parent, wxID_ANY, true) {
    // A new view counts as running, with no execution line, so hover help stays off until paused
    // is set.
    paused = false;
    elapsedTime = 0;
    executionLine = -1;
}

void TextEditVsl::ApplyStyles() {
    const FileTypeSyntax* syntax = SyntaxHighlightConfig::instance().find("vsl");
    if (!syntax) {
        SetLexer(wxSTC_LEX_CPP);
        SetupFolding();
        return;
    }
    // With the container lexer the control sends style-needed events instead of colouring the text
    // itself.
    SetLexer(wxSTC_LEX_CONTAINER);
    // ApplyStyles can run more than once; a second Bind would make the handler run twice for each
    // request.
    if (!styleNeededBound_) {
        Bind(wxEVT_STC_STYLENEEDED, &TextEditVsl::OnStyleNeeded, this);
        styleNeededBound_ = true;
    }
    // Slots of blocks a previous set of styles had fall back to the default style.
    for (int slot = KeywordTrie::Keyword1; slot <= KeywordTrie::Keyword4; ++slot) highlighter_.setStyle(slot, 0);
    highlighter_.setStyle(KeywordTrie::Default, 0);
    // Slot String takes style 1, the next slot style 2, and so on up to 8.
    for (int style = 1; style <= 8; ++style) highlighter_.setStyle(KeywordTrie::String + style - 1, int16_t(style));

    // Style 4 is the one OnStyleNeeded tests to carry a block comment over a line end, so the
    // number must stay the same in both places.
    const std::pair<const char*, std::vector<int>> named[] = {{"default", {0}}, {"comment", {3, 4}}, {"number", {2}},
                                                              {"string", {1}},  {"function", {5}},   {"brace1", {6}},
                                                              {"brace2", {7}},  {"brace3", {8}}};
    for (const auto& [name, styles] : named) {
        const SyntaxStyle style = SyntaxHighlightConfig::getStyle(syntax, name);
        for (int number : styles) SetStyleFrom(number, style);
    }
    const size_t blocks = std::min(vslMaxBlocks, syntax->blocks.size());
    for (size_t k = 0; k < blocks; ++k) {
        // Block 2, for example, gets style 11 and slot Keyword1 + 2; its words and its look use
        // the same number.
        const int16_t style = int16_t(vslBlockStyle + k);
        highlighter_.setStyle(int(k) + KeywordTrie::Keyword1, style);
        highlighter_.addKeywords(syntax->blocks[k].words, style);
        SetStyleFrom(style, syntax->blocks[k].style);
    }
    static_cast<void>(highlighter_.finalize());  // a refused word set is logged; the text stays unstyled by keyword
    instructionWords_ = DpuKeywordList();
    SetKeyWords(1, instructionWords_);
    // Everything is styled again with the new table.
    StartStyling(0);
    // The repaint makes the control ask for styles from position 0, where StartStyling put the end
    // of the styled text.
    Refresh();
}

void TextEditVsl::OnStyleNeeded(wxStyledTextEvent& event) {
    // Going back to the line start keeps the tokenizer from starting inside a token. The line-end
    // characters after end are left for the next request, which starts at this same line and
    // covers them.
    const int start = PositionFromLine(LineFromPosition(GetEndStyled()));
    const int end = GetLineEndPosition(LineFromPosition(event.GetPosition()));
    // Each SetStyling call below continues where the one before stopped, so the runs must follow
    // each other in text order from start.
    StartStyling(start);
    if (end <= start) return;
    const wxCharBuffer raw = GetTextRangeRaw(start, end);
    const std::string_view text(raw.data() ? raw.data() : "", raw.length());
    // A block comment goes on when the previous line ends inside one. The line's own first
    // style may be stale: deleting a "/*" that opened the line leaves its old comment style.
    const int16_t startStyle = start > 0 && GetStyleAt(start - 1) == 4 ? 4 : 0;
    std::vector<StyleRun> runs;
    highlighter_.tokenize(text, startStyle, runs);
    for (const StyleRun& run : runs) SetStyling(int(run.length), run.style);
}

void TextEditVsl::FillContextMenu(wxMenu* menu) {
    menu->Append(ID_EDITOR_ADD_TO_WATCH, "Add to Watch")->Enable(hasWatchExpression(*this));
    menu->Append(ID_EDITOR_SWITCH_DEBUG_VIEW, "Switch to Disassembly");
}

void TextEditVsl::ShowHoverInfo(int position, int margin) { showShaderHoverInfo(*this, position, margin); }

void TextEditVsl::OnViewKeyDown(wxKeyEvent& event) { closePopupOnKey(*this, event); }

void TextEditVsl::OnSwitchToDisassembly(wxCommandEvent&) { sendDebugType(*this, 1); }

// --- DPU disassembly view -------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(TextEditDPUASM, TextEditBase)
    EVT_MENU(ID_EDITOR_ADD_TO_WATCH, TextEditDPUASM::OnAddToWatch)
    EVT_MENU(ID_EDITOR_SWITCH_DEBUG_VIEW, TextEditDPUASM::OnSwitchToSource)
    EVT_STC_PAINTED(wxID_ANY, TextEditDPUASM::OnPaintedElapsedTime)
wxEND_EVENT_TABLE()
    // clang-format on

    TextEditDPUASM::TextEditDPUASM(const std::string& path, wxWindow* parent)
    : TextEditBase(path, parent, wxID_ANY, true) {
    paused = false;
    elapsedTime = 0;
    executionLine = -1;
    SetLexer(wxSTC_LEX_LUA);
}

void TextEditDPUASM::FillContextMenu(wxMenu* menu) {
    menu->Append(ID_EDITOR_ADD_TO_WATCH, "Add to Watch")->Enable(hasWatchExpression(*this));
    // Unlike the source editor's entry, this one stays grey until SetDpuFlag(true) is called.
    menu->Append(ID_EDITOR_SWITCH_DEBUG_VIEW, "Switch to Source")->Enable(dpuFlag_);
}

void TextEditDPUASM::ShowHoverInfo(int position, int margin) { showShaderHoverInfo(*this, position, margin); }

bool TextEditDPUASM::CanSetBreakpoint(int line) {
    // GetLine includes the line end, so \r and \n have to count as blanks; otherwise an empty line
    // would accept a breakpoint.
    const std::string text = GetLine(line).utf8_string();
    return text.find_last_not_of(" \t\r\n\v\f") != std::string::npos;
}

void TextEditDPUASM::OnViewKeyDown(wxKeyEvent& event) { closePopupOnKey(*this, event); }

void TextEditDPUASM::OnSwitchToSource(wxCommandEvent&) { sendDebugType(*this, 0); }
