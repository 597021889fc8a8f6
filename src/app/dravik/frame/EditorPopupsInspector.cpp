// The variable inspector shown on hover while the game is paused.
#include "app/dravik/frame/EditorPopups.h"

#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"

// The inspector asks through the registry the session answers into, so its requests carry the
// stack depth of the frame chosen in the call stack.
wxWindow* ProgramPopupProvider::createVarInspector(TextEditBase& editor) {
    auto* inspector = new PopupVarInspector(&editor, VariableRequestRegistry::instance());
    inspector->closeWhenMouseLeaves = true;
    return inspector;
}

void ProgramPopupProvider::inspectExpression(wxWindow* popup, const std::string& expression,
                                             const wxPoint& screenPoint) {
    if (auto* inspector = dynamic_cast<PopupVarInspector*>(popup)) inspector->InspectExpression(expression, screenPoint);
}
