#pragma once
// Finding a tree control's item by its label, as a test that clicks or reads it needs.

#include <wx/treectrl.h>

#include <string>

namespace TestSupport {

// The first item below `parent` (depth-first, any depth) whose label is `label`; not ok when none.
inline wxTreeItemId findItem(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::string& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(item).utf8_string() == label) return item;
        if (wxTreeItemId below = findItem(tree, item, label); below.IsOk()) return below;
    }
    return {};
}

}  // namespace TestSupport
