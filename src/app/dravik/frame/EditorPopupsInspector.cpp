// The variable inspector shown on hover while the game is paused.
#include "app/dravik/frame/EditorPopups.h"

wxWindow* ProgramPopupProvider::createVarInspector(TextEditBase&) { return nullptr; }

void ProgramPopupProvider::inspectExpression(wxWindow*, const std::string&, const wxPoint&) {}
