/*
 * Builds the viewer's controls, fills two tree controls from the node trees and shows the chosen
 * node on the right. RebuildTrees copies the symbols into luaRoot and shaderRoot, and FillTree
 * turns each into tree items under filterText_. A selection then runs through OnTreeSelChanged to
 * ShowDetails, which hides the right side and shows again what the node's kind needs. Tree item
 * data and listRows_ hold plain pointers into the node trees, and a node's item points back at its
 * tree item, so a rebuild has to empty the rows first and a refill has to renew the item links.
 */
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"

#include <wx/accel.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "app/common/Clipboard.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/PopupText.h"
#include "base/StringUtil.h"

namespace {

// Whether the keyboard focus is in control or one of its own windows (a list's rows are a child
// window of the list).
bool focusIsIn(const wxWindow* control) {
    // Climbs from the focused window through its parents. The climb ends at the first top-level
    // window, so a window that owns the dialog is not searched; no focus at all gives false.
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent()) {
        if (focus == control) return true;
        if (focus->IsTopLevel()) break;
    }
    return false;
}

// Forgets the tree items of a whole subtree. AddChildren sets item only on the nodes it shows, so
// a null item afterwards means "not shown", which SelectNode and SelectSymbol rely on.
void clearItems(LuadocTreeNode& node) {
    node.item = nullptr;
    for (LuadocTreeNode& child : node.children) clearItems(child);
}

// A text of the details as shown: at most what a popup shows of one text.
wxString shownText(std::string_view text) { return PopupText::toDisplayString(PopupText::clipped(text)); }

// The first cell creates the row and the others fill it, so cells must hold at least one text, in
// the order of the list's columns.
void appendRow(wxListCtrl* list, const std::vector<std::string>& cells) {
    const long row = list->InsertItem(list->GetItemCount(), shownText(cells.front()));
    for (size_t column = 1; column < cells.size(); ++column) list->SetItem(row, long(column), shownText(cells[column]));
}

void sizeColumns(wxListCtrl* list, int columns) {
    for (int column = 0; column < columns; ++column) list->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(LuadocViewerDialog, wxDialog)
    EVT_TEXT(ID_LUADOC_SEARCH, LuadocViewerDialog::OnSearchText)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, LuadocViewerDialog::OnListItemActivated)
    EVT_MENU(ID_LUADOC_FOCUS_SEARCH, LuadocViewerDialog::OnFocusSearch)
    EVT_MENU(ID_LUADOC_COPY, LuadocViewerDialog::OnCopy)
wxEND_EVENT_TABLE()
    // clang-format on

    LuadocViewerDialog::LuadocViewerDialog(wxWindow* parent, SymbolDatabase& database)
    : wxDialog(parent, wxID_ANY, "Luadoc Viewer", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      database_(database) {
    // Has to come first: ClearDetails below walks the children of rightPanel_, which is null until
    // the controls exist.
    BuildControls();
    // Accelerators arrive as menu events, so the EVT_MENU entries handle both keys although the
    // dialog has no menu.
    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_CTRL, 'F', ID_LUADOC_FOCUS_SEARCH);
    keys[1].Set(wxACCEL_CTRL, 'C', ID_LUADOC_COPY);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
    ClearDetails();
}

// The root is hidden, so the top-level nodes look like roots; wxTR_LINES_AT_ROOT gives them expand
// buttons too.
wxTreeCtrl* LuadocViewerDialog::MakeTree(wxWindow* parent) {
    return new wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxSUNKEN_BORDER, wxDefaultValidator,
                          "treeCtrl");
}

// Makes one column per title. A list without a header still needs its column, since report rows
// live in columns.
wxListCtrl* LuadocViewerDialog::MakeList(wxWindow* parent, wxWindowID id, long style,
                                         const std::vector<const char*>& columns) {
    auto* list = new wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, "listCtrl");
    for (size_t i = 0; i < columns.size(); ++i) list->InsertColumn(long(i), columns[i]);
    return list;
}

void LuadocViewerDialog::BuildControls() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* splitter =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH | wxSP_3DBORDER, "splitter");
    auto* left =
        new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    rightPanel_ =
        new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");

    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    searchCtrl_ = new wxSearchCtrl(left, ID_LUADOC_SEARCH, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "searchCtrl");
    searchCtrl_->ShowCancelButton(true);
    searchCtrl_->ShowSearchButton(false);
    leftSizer->Add(searchCtrl_, 0, wxEXPAND, 0);
    notebook_ = new wxNotebook(left, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    luaTree_ = MakeTree(notebook_);
    shaderTree_ = MakeTree(notebook_);
    // The order of the pages is relied on elsewhere: SelectSymbol passes page 0 for Lua and
    // SelectShaderNode page 1 for shaders.
    notebook_->AddPage(luaTree_, "Lua", true);
    notebook_->AddPage(shaderTree_, "Shader", false);
    leftSizer->Add(notebook_, 1, wxEXPAND, 0);
    left->SetSizer(leftSizer);

    const int border = DipScale::fromDip(5, this);
    auto* rightSizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 keeps a control's own height, 1 shares what is left. Hidden windows get no room
    // from a sizer, so a lone name list takes all the remaining height while the argument and
    // return lists split it evenly.
    auto addItem = [&](wxWindow* window, int proportion, int flags = 0) {
        rightSizer->Add(window, proportion, flags | wxALL, border);
    };
    // The width of -1 leaves the width to the sizer; only the height is fixed, scaled from DIPs.
    auto textBox = [&](int heightDip) {
        return new wxTextCtrl(rightPanel_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                              wxSize(-1, DipScale::fromDip(heightDip, this)),
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, wxDefaultValidator, "text");
    };
    // Controls of the right side must be direct children of rightPanel_, because ClearDetails
    // hides them by walking that panel's children.
    title_ = new wxStaticText(rightPanel_, wxID_ANY, wxEmptyString);
    addItem(title_, 0);
    description_ = textBox(80);
    addItem(description_, 0, wxEXPAND);
    signature_ = textBox(60);
    addItem(signature_, 0, wxEXPAND);
    parametersLabel_ = new wxStaticText(rightPanel_, wxID_ANY, "Parameters");
    addItem(parametersLabel_, 0);
    parameterList_ = MakeList(rightPanel_, wxID_ANY, wxLC_REPORT, {"mode", "Type", "Name", "Description"});
    addItem(parameterList_, 1, wxEXPAND);
    argumentsLabel_ = new wxStaticText(rightPanel_, wxID_ANY, "Arguments");
    addItem(argumentsLabel_, 0);
    argumentList_ = MakeList(rightPanel_, wxID_ANY, wxLC_REPORT, {"Type", "Name", "Description"});
    addItem(argumentList_, 1, wxEXPAND);
    returnsLabel_ = new wxStaticText(rightPanel_, wxID_ANY, "Returns");
    addItem(returnsLabel_, 0);
    returnList_ = MakeList(rightPanel_, wxID_ANY, wxLC_REPORT, {"Type", "Name", "Description"});
    addItem(returnList_, 1, wxEXPAND);
    childList_ = MakeList(rightPanel_, ID_LUADOC_CHILD_LIST, wxLC_REPORT | wxLC_NO_HEADER, {"Name"});
    addItem(childList_, 1, wxEXPAND);
    memberList_ = MakeList(rightPanel_, ID_LUADOC_MEMBER_LIST, wxLC_REPORT | wxLC_NO_HEADER, {"Name"});
    addItem(memberList_, 1, wxEXPAND);
    valueList_ = MakeList(rightPanel_, wxID_ANY, wxLC_REPORT, {"Name", "value"});
    addItem(valueList_, 1, wxEXPAND);
    rightPanel_->SetSizer(rightSizer);

    splitter->SplitVertically(left, rightPanel_, DipScale::fromDip(390, this));
    sizer->Add(splitter, 1, wxEXPAND, 0);
    SetSizer(sizer);
    SetSize(DipScale::fromDip(wxSize(1200, 800), this));
}

void LuadocViewerDialog::RebuildTrees() {
    // The rows and the details show the nodes about to be freed.
    ClearNameLists();
    ClearDetails();
    // ClearDetails spares the title, so the old entry's name is removed here.
    title_->SetLabel(wxEmptyString);
    LuadocTree::buildLuaNodes(database_, luaRoot);
    LuadocTree::buildShaderNodes(database_, shaderRoot);
    built_ = true;
    // Until these two calls the tree items still point at the previous nodes. FillTree takes the
    // selection handler off before it deletes them, so the handler cannot follow such a pointer.
    FillTree(luaTree_, luaRoot);
    FillTree(shaderTree_, shaderRoot);
}

void LuadocViewerDialog::FillTree(wxTreeCtrl* tree, LuadocTreeNode& root) {
    // Deleting and adding items can change the selection; without the handler this does not
    // disturb the details on the right. On the first fill nothing is bound yet and Unbind just
    // returns false.
    tree->Unbind(wxEVT_TREE_SEL_CHANGED, &LuadocViewerDialog::OnTreeSelChanged, this);
    tree->Freeze();
    tree->DeleteAllItems();
    // Must precede AddChildren, or nodes the new filter hides would keep pointers to deleted
    // items.
    clearItems(root);
    root.item = tree->AddRoot("Root").GetID();
    AddChildren(tree, root, false);
    // Under a filter the matches may lie deep in the tree, so everything is opened; without one
    // the tree starts collapsed.
    if (!filterText_.empty()) tree->ExpandAll();
    tree->Thaw();
    // Pairs with the Unbind above, so that the handler stays bound once and a selection shows its
    // details once.
    tree->Bind(wxEVT_TREE_SEL_CHANGED, &LuadocViewerDialog::OnTreeSelChanged, this);
}

// Adds the children depth first. node.item must already be set, as it is the parent the new items
// are appended to.
void LuadocViewerDialog::AddChildren(wxTreeCtrl* tree, LuadocTreeNode& node, bool showAll) {
    for (LuadocTreeNode& child : node.children) {
        const LuadocTree::FilterMatch match = LuadocTree::matchFilter(child, filterText_, showAll);
        // Skips the whole subtree; its nodes keep the null item that clearItems gave them.
        if (match == LuadocTree::FilterMatch::Hidden) continue;
        // The tree owns the item data and deletes it with the item, but not the node. The address
        // of child stays good only while the children vector is left unchanged.
        const wxTreeItemId item = tree->AppendItem(wxTreeItemId(node.item), wxString::FromUTF8(child.name), -1, -1,
                                                   new LuadocTreeData(&child));
        child.item = item.GetID();
        // A ShownWithAll match passes showAll = true down to its children, any other shown match
        // passes false.
        AddChildren(tree, child, match == LuadocTree::FilterMatch::ShownWithAll);
    }
}

// Only hides: the controls keep their old contents, so the Show methods have to refill a control
// before showing it.
void LuadocViewerDialog::ClearDetails() {
    for (wxWindow* window : rightPanel_->GetChildren())
        if (window != title_) window->Hide();
}

// Both lists share listRows_, so they are emptied together; otherwise a row could open a node of
// the other list.
void LuadocViewerDialog::ClearNameLists() {
    listRows_.clear();
    childList_->DeleteAllItems();
    memberList_->DeleteAllItems();
}

// Row n of the list and listRows_[n] must be the same node, hence one push_back for each appended
// row.
void LuadocViewerDialog::ShowNameList(wxListCtrl* list, const LuadocTreeNode& node) {
    ClearNameLists();
    for (const LuadocTreeNode& child : node.children) {
        appendRow(list, {child.name});
        listRows_.push_back(&child);
    }
    list->SetColumnWidth(0, wxLIST_AUTOSIZE);
    list->Show();
}

// Hides everything first and lets the kind's method show its own controls. Freeze and Thaw keep
// the steps in between off the screen.
void LuadocViewerDialog::ShowDetails(const LuadocTreeNode& node) {
    Freeze();
    ClearDetails();
    title_->SetLabel(shownText(node.name));
    switch (node.nodeKind) {
        case LuadocTreeNode::KIND_LUA_GROUP:
        case LuadocTreeNode::KIND_SHADER_GROUP: ShowNameList(childList_, node); break;
        case LuadocTreeNode::KIND_LUA_SYMBOL: ShowLuaDetails(node); break;
        // Kinds not named above are looked up as shader symbols.
        default: ShowShaderDetails(node); break;
    }
    // Needed after each change of visibility, since the sizer shares out the height anew among the
    // controls now shown.
    rightPanel_->Layout();
    Thaw();
}

// Picks one of three layouts: a function with signature, arguments and returns; a list of members
// when at least one child is a function; otherwise a table of names and values. When the lookup
// fails only the title is left.
void LuadocViewerDialog::ShowLuaDetails(const LuadocTreeNode& node) {
    LuaSymbol symbol;
    if (!LuadocTree::findLuaSymbol(database_, node, symbol)) return;
    if (symbol.typeBits & LuaSymbol::TYPE_FUNCTION) {
        signature_->SetValue(shownText(LuadocTree::luaSignature(symbol, node.fullName)));
        signature_->Show();
        if (!symbol.description.empty()) {
            description_->SetValue(shownText(symbol.description));
            description_->Show();
        }
        argumentList_->DeleteAllItems();
        returnList_->DeleteAllItems();
        for (const LuaSymbol* child : symbol.children) {
            // The parameter flag is tested first and wins if both are set; children with neither
            // flag get no row.
            wxListCtrl* list = (child->flags & LuaSymbol::SYMBOL_PARAMETER) ? argumentList_
                               : (child->flags & LuaSymbol::SYMBOL_RETURN)  ? returnList_
                                                                            : nullptr;
            if (list) appendRow(list, {child->getTypeString(), child->name, child->description});
        }
        sizeColumns(argumentList_, 3);
        sizeColumns(returnList_, 3);
        // The casts give the braced list one element type. Labels and lists are shown even when
        // they have no rows.
        for (wxWindow* window : {static_cast<wxWindow*>(argumentsLabel_), static_cast<wxWindow*>(argumentList_),
                                 static_cast<wxWindow*>(returnsLabel_), static_cast<wxWindow*>(returnList_)})
            window->Show();
        return;
    }
    // One function among the children is enough to choose the member list. Its rows come from the
    // node's children, not the symbol's, so that activating a row can open the node.
    bool functionChild = false;
    for (const LuaSymbol* child : symbol.children)
        if (child->typeBits & LuaSymbol::TYPE_FUNCTION) functionChild = true;
    if (functionChild) {
        ShowNameList(memberList_, node);
        return;
    }
    valueList_->DeleteAllItems();
    // The child's description fills the "value" column.
    for (const LuaSymbol* child : symbol.children) appendRow(valueList_, {child->name, child->description});
    valueList_->SetColumnWidth(0, wxLIST_AUTOSIZE);
    valueList_->Show();
}

// Only functions get a signature, while the parameter table is shown for every symbol found, even
// without rows. A failed lookup leaves just the title.
void LuadocViewerDialog::ShowShaderDetails(const LuadocTreeNode& node) {
    ShaderSymbol symbol;
    if (!database_.findShaderSymbol(node.fullName, symbol)) return;
    if (symbol.kind & ShaderSymbol::SHADER_FUNCTION) {
        signature_->SetValue(shownText(LuadocTree::shaderSignature(symbol)));
        signature_->Show();
    }
    if (!symbol.description.empty()) {
        description_->SetValue(shownText(symbol.description));
        description_->Show();
    }
    parameterList_->DeleteAllItems();
    for (const ShaderSymbol* child : symbol.children)
        appendRow(parameterList_,
                  {LuadocTree::shaderParameterMode(child->kind), child->typeText, child->name, child->description});
    sizeColumns(parameterList_, 3);
    parametersLabel_->Show();
    parameterList_->Show();
}

// Serves both trees, so the tree is taken from the event. The hidden root carries no item data;
// the cast then yields null and the details stay as they are.
void LuadocViewerDialog::OnTreeSelChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    auto* tree = dynamic_cast<wxTreeCtrl*>(event.GetEventObject());
    if (!item.IsOk() || !tree) return;
    if (auto* data = dynamic_cast<LuadocTreeData*>(tree->GetItemData(item))) ShowDetails(*data->node);
}

// The filter is kept in lower case, so changing "ab" to "AB" refills nothing. The caret is read
// first and restored last, after SetFocus, so that neither the refill nor the focus change can
// move it.
void LuadocViewerDialog::OnSearchText(wxCommandEvent& event) {
    const long insertion = searchCtrl_->GetInsertionPoint();
    std::string text = event.GetString().utf8_string();
    StringUtil::toLower(text);
    if (text != filterText_) {
        filterText_ = text;
        FillTree(luaTree_, luaRoot);
        FillTree(shaderTree_, shaderRoot);
    }
    searchCtrl_->SetFocus();
    searchCtrl_->SetInsertionPoint(insertion);
}

void LuadocViewerDialog::OnListItemActivated(wxListEvent& event) {
    const long row = event.GetIndex();
    const wxObject* from = event.GetEventObject();
    // The event table entry catches every list in the dialog, but only rows of the two name lists
    // have an entry in listRows_.
    if (row < 0 || size_t(row) >= listRows_.size() || (from != childList_ && from != memberList_)) return;
    // ShowDetails may clear listRows_ on the way; the reference stays good because the node itself
    // lives in the node trees.
    ShowDetails(*listRows_[size_t(row)]);
}

void LuadocViewerDialog::OnFocusSearch(wxCommandEvent& event) { searchCtrl_->SetFocus(); }

// Copies the selected name of whichever control has the focus. When no text is found the clipboard
// keeps its contents.
void LuadocViewerDialog::OnCopy(wxCommandEvent& event) {
    wxString text;
    if (focusIsIn(luaTree_) || focusIsIn(shaderTree_)) {
        wxTreeCtrl* tree = focusIsIn(luaTree_) ? luaTree_ : shaderTree_;
        const wxTreeItemId item = tree->GetSelection();
        if (item.IsOk()) text = tree->GetItemText(item);
    } else if (focusIsIn(childList_)) {
        // Starting at -1 searches from the first row; the result is -1 when no row is selected.
        const long row = childList_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row >= 0) text = childList_->GetItemText(row);
    }
    if (!text.empty()) static_cast<void>(SystemUtil::copyTextToClipboard(text.utf8_string()));
}

// A null item means that the filter hides the node or that no tree was filled yet. page must be
// the notebook page of tree. SelectItem fires the selection event, which brings up the details.
bool LuadocViewerDialog::SelectNode(int page, wxTreeCtrl* tree, const LuadocTreeNode& node) {
    if (!node.item) return false;
    notebook_->SetSelection(size_t(page));
    const wxTreeItemId item(node.item);
    tree->EnsureVisible(item);
    tree->SelectItem(item);
    return true;
}

// A null name is searched as an empty one. The found node stays valid while the filter is cleared,
// because a refill changes only the nodes' item links.
bool LuadocViewerDialog::SelectSymbol(const char* name) {
    const LuadocTreeNode* node = LuadocTree::findSymbolNode(luaRoot, name ? name : "");
    if (!node) return false;
    if (!node->item) {
        // Clearing the box refills the trees before it returns.
        searchCtrl_->SetValue(wxEmptyString);
        // Covers the case where clearing the box did not reset the filter through OnSearchText.
        if (!filterText_.empty()) {
            filterText_.clear();
            FillTree(luaTree_, luaRoot);
            FillTree(shaderTree_, shaderRoot);
        }
    }
    return SelectNode(0, luaTree_, *node);
}

// The node must belong to shaderRoot. Unlike SelectSymbol, this leaves the filter alone.
bool LuadocViewerDialog::SelectShaderNode(const LuadocTreeNode& node) { return SelectNode(1, shaderTree_, node); }
