/*
 * Creates the popup window for a requested kind and offers it the key presses. The kind selects
 * one of the private builders, and the finished window is stamped with that kind before it goes
 * back to the editor.
 */
#include "app/dravik/frame/EditorPopups.h"

#include "app/dravik/symbols/ui/PopupWindowBase.h"

wxWindow* ProgramPopupProvider::createPopup(TextEditBase& editor, int kind) {
    PopupWindowBase* popup = nullptr;
    switch (kind) {
        case VarInspector: popup = dynamic_cast<PopupWindowBase*>(createVarInspector(editor)); break;
        case AutoComplete: popup = dynamic_cast<PopupWindowBase*>(createAutoComplete(editor)); break;
        case CallTip: popup = dynamic_cast<PopupWindowBase*>(createCallTip(editor)); break;
        case SymbolInfo: popup = dynamic_cast<PopupWindowBase*>(createSymbolInfo(editor)); break;
        case GenericText: popup = dynamic_cast<PopupWindowBase*>(createGenericText(editor)); break;
        default: return nullptr;
    }
    // Null here means that the builder returned nothing or a window that is not a PopupWindowBase;
    // the editor then gets null.
    if (popup) popup->kind = static_cast<uint32_t>(kind);
    return popup;
}

bool ProgramPopupProvider::handleKey(wxWindow* popup, wxKeyEvent& event) {
    // A null popup also casts to null, so the answer is false and the key counts as unused.
    auto* base = dynamic_cast<PopupWindowBase*>(popup);
    // The popup answers false when it used the key; it may have been destroyed by then.
    return base && !base->HandleKey(event.GetKeyCode());
}
