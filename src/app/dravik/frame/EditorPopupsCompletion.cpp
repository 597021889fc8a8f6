// The completion list and the snippets it inserts.
#include "app/dravik/frame/EditorPopups.h"

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"

wxWindow* ProgramPopupProvider::createAutoComplete(TextEditBase& editor) {
    return new PopupAutoComplete(&editor, editor.GetCompletionIcons());
}

void ProgramPopupProvider::requestCompletion(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint,
                                             const std::vector<std::string>& leaveOut) {
    auto* list = dynamic_cast<PopupAutoComplete*>(popup);
    if (!list) return;
    SymbolDatabase& symbols = SymbolDatabase::instance();
    if (list->requestId != -1) symbols.cancelRequest(list->requestId);
    list->itemList->ClearItems();
    list->excludedNames = std::set<std::string>(leaveOut.begin(), leaveOut.end());
    // The insertion replaces the last part typed, counted from where the path ends.
    list->requestPosition = path.position;
    list->typedLength = path.parts.empty() ? 0 : int32_t(path.parts.back().name.size());
    list->requestId = symbols.requestCompletion(path, list);
    list->Move(screenPoint);
}
