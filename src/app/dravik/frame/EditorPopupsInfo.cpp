// Call tips, symbol information and plain text notes.
#include "app/dravik/frame/EditorPopups.h"

wxWindow* ProgramPopupProvider::createCallTip(TextEditBase&) { return nullptr; }
wxWindow* ProgramPopupProvider::createSymbolInfo(TextEditBase&) { return nullptr; }
wxWindow* ProgramPopupProvider::createGenericText(TextEditBase&) { return nullptr; }

void ProgramPopupProvider::showText(wxWindow*, const std::string&, const wxPoint&) {}
void ProgramPopupProvider::requestCallTip(wxWindow*, const SymbolPath&, int, const wxPoint&) {}
void ProgramPopupProvider::showSymbolInfo(wxWindow*, const SymbolPath&, const wxPoint&) {}
void ProgramPopupProvider::showNameDescription(wxWindow*, const std::string&, const std::string&, const wxPoint&) {}
