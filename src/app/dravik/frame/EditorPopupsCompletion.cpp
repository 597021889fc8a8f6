// The completion list and the snippets it inserts.
#include "app/dravik/frame/EditorPopups.h"

wxWindow* ProgramPopupProvider::createAutoComplete(TextEditBase&) { return nullptr; }

void ProgramPopupProvider::requestCompletion(wxWindow*, const SymbolPath&, const wxPoint&,
                                             const std::vector<std::string>&) {}
