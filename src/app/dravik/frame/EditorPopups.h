#pragma once
// The program's editor popups: the editors ask for a popup of a kind and fill it through this
// provider, which builds the real windows (variable inspector, completion list, call tip,
// symbol information, generic text) and hands them the symbol database's and the debug
// session's answers.

#include <string>
#include <vector>

#include "app/dravik/editor/ui/TextEditBase.h"

class CorvaneDravikFrame;

class ProgramPopupProvider : public EditorPopupProvider {
public:
    explicit ProgramPopupProvider(CorvaneDravikFrame& frame) : frame_(frame) {}

    wxWindow* createPopup(TextEditBase& editor, int kind) override;
    void showText(wxWindow* popup, const std::string& text, const wxPoint& screenPoint) override;
    void requestCallTip(wxWindow* popup, const SymbolPath& path, int argumentIndex,
                        const wxPoint& screenPoint) override;
    void showSymbolInfo(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint) override;
    void requestCompletion(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint,
                           const std::vector<std::string>& leaveOut) override;
    void inspectExpression(wxWindow* popup, const std::string& expression, const wxPoint& screenPoint) override;
    void showNameDescription(wxWindow* popup, const std::string& name, const std::string& description,
                             const wxPoint& screenPoint) override;
    bool handleKey(wxWindow* popup, wxKeyEvent& event) override;

private:
    // One builder per kind; null leaves that kind's feature off in the editor.
    wxWindow* createVarInspector(TextEditBase& editor);
    wxWindow* createAutoComplete(TextEditBase& editor);
    wxWindow* createCallTip(TextEditBase& editor);
    wxWindow* createSymbolInfo(TextEditBase& editor);
    wxWindow* createGenericText(TextEditBase& editor);

    CorvaneDravikFrame& frame_;
};
