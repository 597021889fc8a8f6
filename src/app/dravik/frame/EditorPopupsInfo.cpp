// Call tips, symbol information and plain text notes.
#include "app/dravik/frame/EditorPopups.h"

#include "app/dravik/symbols/ui/PopupCallTip.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"

wxWindow* ProgramPopupProvider::createCallTip(TextEditBase& editor) { return new PopupCallTip(&editor); }
// The same window class serves showSymbolInfo and showNameDescription, which differ only in what
// they fill it with.
wxWindow* ProgramPopupProvider::createSymbolInfo(TextEditBase& editor) { return new PopupSymbolInfo(&editor); }
wxWindow* ProgramPopupProvider::createGenericText(TextEditBase& editor) { return new PopupGenericText(&editor); }

void ProgramPopupProvider::showText(wxWindow* popup, const std::string& text, const wxPoint& screenPoint) {
    // The cast acts as the kind check: null, or a popup built for another kind, is ignored without
    // a message. The three methods below do the same with their own window class.
    if (auto* generic = dynamic_cast<PopupGenericText*>(popup)) generic->ShowText(text, screenPoint);
}

void ProgramPopupProvider::requestCallTip(wxWindow* popup, const SymbolPath& path, int argumentIndex,
                                          const wxPoint& screenPoint) {
    // Path, argument index and position go on unchanged; what the tip shows is worked out by the
    // popup.
    if (auto* callTip = dynamic_cast<PopupCallTip*>(popup)) callTip->RequestCallTip(path, argumentIndex, screenPoint);
}

void ProgramPopupProvider::showSymbolInfo(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint) {
    if (auto* info = dynamic_cast<PopupSymbolInfo*>(popup)) info->ShowXmlSymbol(path, screenPoint);
}

void ProgramPopupProvider::showNameDescription(wxWindow* popup, const std::string& name,
                                               const std::string& description, const wxPoint& screenPoint) {
    // Takes the name and description as ready texts, so unlike showSymbolInfo it needs no symbol
    // path.
    if (auto* info = dynamic_cast<PopupSymbolInfo*>(popup)) info->ShowNameDescription(name, description, screenPoint);
}
