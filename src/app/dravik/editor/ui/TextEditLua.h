#pragma once
// The Lua script editor: the control's Lua lexer with the store's colours, breakpoints only on
// lines that run code, analysis after load and save, call tips and completion through the popup
// provider, watch and data breakpoints, go to definition and LuaDoc blocks. A page without a
// file (the console's input) takes no breakpoints and asks for no analysis.

#include <string>
#include <vector>

#include "app/dravik/editor/ui/TextEditBase.h"

class SymbolPath;

// The Lua analysis as the editor asks it; without one no analysis is asked. Answers come back
// to target as LuaSymbolUpdateEvent and ContentAnalysisEvent.
class LuaEditorAnalysis {
public:
    virtual ~LuaEditorAnalysis() = default;
    virtual void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target) = 0;
    virtual void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target) = 0;
    // Drops what target asked and is still queued; nothing more is sent to it.
    virtual void cancelRequests(wxEvtHandler* target) = 0;
};

class TextEditLua : public TextEditBase {
public:
    // Keyword set j is drawn in style keywordStyles[j].
    static constexpr int keywordStyles[8] = {5, 13, 14, 15, 16, 17, 18, 19};

    TextEditLua(const std::string& path, wxWindow* parent);
    ~TextEditLua() override;

    static void SetAnalysis(LuaEditorAnalysis* analysis);

    void ApplyStyles() override;
    void RequestAnalysis() override;
    void FillContextMenu(wxMenu* menu) override;
    void OnFileLoaded() override;
    void ShowHoverInfo(int position, int margin) override;
    void AfterInsertSnippet() override;
    bool CanSetBreakpoint(int line) override;

    struct CallTipInfo {
        int argumentIndex = 0;
    };
    // The dotted access path that ends at position; with callTip, the call around position and
    // the index of the argument being typed (an empty path when there is none).
    void GetSymbolPathAt(int position, SymbolPath& path, CallTipInfo* callTip);

    int GetOpenCallCount() const { return openCallCount_; }
    const std::string& GetDefinitionFile() const { return definitionFile_; }

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnTextModified(wxStyledTextEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnComplete(wxCommandEvent& event);
    void OnCallTip(wxCommandEvent& event);
    void OnSymbolUpdate(wxCommandEvent& event);
    void OnAddDataBreakpoint(wxCommandEvent& event);
    void OnGoToDefinition(wxCommandEvent& event);
    void OnUpdateLuaDoc(wxCommandEvent& event);
    void OnMarginContextMenu(wxContextMenuEvent& event);
    void OnAnalysis(wxCommandEvent& event);

    // Looks the expression at position up in the symbols; false when nothing is known.
    bool FindDefinition(const std::string& expression, int position, std::string& file, int& symbolPosition,
                        uint16_t& flags);
    void GoToSymbol(const std::string& expression, const std::string& file, int position, bool engineApi);
    void OnCallTipDestroyed() override;
    wxPoint PopupPoint(int position);

    int callSearchStart_ = 0;
    int openCallCount_ = 0;
    std::string definitionFile_;
    std::string definitionExpression_;
    bool definitionIsEngineApi_ = false;
    int definitionPosition_ = 0;

    wxDECLARE_EVENT_TABLE();
};
