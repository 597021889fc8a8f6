/*
 * Turns a document outline into a filterable tree and turns a chosen tree item into a jump in the
 * editor. An outline event replaces the stored outline, a parallel tree of view nodes is built
 * over it, and Rebuild marks which nodes pass the filter before creating tree items for them.
 * Items point to view nodes and view nodes point into the outline, so the outline must not change
 * while they exist. Choosing an item looks its position up again in the symbol database and sends
 * a go-to-location event. The navigating_ flag is off while code changes the tree, so only the
 * user's selections lead to a jump.
 */
#include "app/dravik/project/ui/SymbolTreeCtrl.h"

#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include <mutex>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/StringUtil.h"

namespace {

// clang-format off
const char* const cube_xpm[] = {
    "16 16 4 1", ". c None", "m c #FF00FF", "d c #A000A0", "l c #FF90FF",
    "................",
    "......llll......",
    "....llllllll....",
    "..llllllllllll..",
    "..mmllllllllmd..",
    "..mmmmllllmddd..",
    "..mmmmmmdddddd..",
    "..mmmmmmdddddd..",
    "..mmmmmmdddddd..",
    "..mmmmmmdddddd..",
    "..mmmmmmdddddd..",
    "...mmmmmddddd...",
    ".....mmmddd.....",
    ".......md.......",
    "................",
    "................"};
const char* const staticCube_xpm[] = {
    "16 16 5 1", ". c None", "m c #FF00FF", "d c #A000A0", "l c #FF90FF", "k c #000000",
    "................",
    "......llll......",
    "....llllllll....",
    "..llllllllllll..",
    "..mmllllllllmd..",
    "..mmmmllllmddd..",
    "..mmmmmmdddddd..",
    "..mmmmmmdddddd..",
    "k.mmmmmmdddddd..",
    "kk.mmmmmdddddd..",
    "kkk.mmmmdddddd..",
    "kkkk.mmmddddd...",
    "kkkkk.mmddd.....",
    "kkkkkk.md.......",
    "................",
    "................"};
// clang-format on

wxBitmap picture(const wxWindow* window, const char* const* xpm) {
    wxImage image(xpm);
    const double scale = window->GetContentScaleFactor();
    // Adding 0.5 rounds to the nearest pixel: a scale of 1.5 gives 24, and 1.1 gives 18 instead of
    // a truncated 17.
    if (scale != 1.0) image.Rescale(int(16 * scale + 0.5), int(16 * scale + 0.5), wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SymbolTreeCtrl, wxWindow)
    EVT_TEXT(ID_SYMBOL_SEARCH, SymbolTreeCtrl::OnFilterChanged)
    wx__DECLARE_EVT1(EVT_DOCUMENT_SYMBOLS, wxID_ANY, &SymbolTreeCtrl::OnDocumentSymbols)
    wx__DECLARE_EVT1(EVT_XML_CONTEXT, wxID_ANY, &SymbolTreeCtrl::OnXmlContext)
wxEND_EVENT_TABLE()
// clang-format on

SymbolTreeCtrl::SymbolTreeCtrl(wxWindow* parent, SymbolDatabase* database)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      database_(database ? *database : SymbolDatabase::instance()) {
    search_ = new wxSearchCtrl(this, ID_SYMBOL_SEARCH, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "searchCtrl");
    search_->ShowCancelButton(true);
    search_->ShowSearchButton(false);
    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 10000),
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_SUNKEN,
                           wxDefaultValidator, "treeCtrl");
    // Both pictures are scaled from 16 by 16 by the same factor, so the size of the first fits the
    // whole list. The order of adding matters: BuildViewTree uses index 0 for ordinary nodes and 1
    // for static functions.
    const wxBitmap cube = picture(this, cube_xpm);
    auto* images = new wxImageList(cube.GetWidth(), cube.GetHeight(), true, 2);
    images->Add(cube);
    images->Add(picture(this, staticCube_xpm));
    // Assigning, unlike setting, hands the list to the tree, which deletes it.
    tree_->AssignImageList(images);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(search_, 0, wxEXPAND);
    sizer->Add(tree_, 1, wxEXPAND);
    SetSizer(sizer);

    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &SymbolTreeCtrl::OnSelectionChanged, this);
    tree_->Bind(wxEVT_LEFT_DOWN, &SymbolTreeCtrl::OnTreeLeftDown, this);
    // Registered last, because the events that arrive through this window lead to Rebuild, which
    // needs tree_.
    database_.setNotifyWindow(this);
}

// The base class destroys the tree control only after this class's members are gone. Emptying it
// here, with navigation off, keeps late selection events from reaching view nodes that no longer
// exist.
SymbolTreeCtrl::~SymbolTreeCtrl() {
    database_.setNotifyWindow(nullptr);
    navigating_ = false;
    tree_->UnselectAll();
    tree_->DeleteAllItems();
}

// The filter text stays, so it also applies to the next outline.
void SymbolTreeCtrl::Clear() {
    documentPath_.clear();
    outline_.children.clear();
    viewRoot_.children.clear();
    viewRoot_.node = &outline_;
    Rebuild();
}

void SymbolTreeCtrl::OnFilterChanged(wxCommandEvent&) {
    filter_ = StringUtil::toLowerCopy(search_->GetValue().utf8_string());
    Rebuild();
}

void SymbolTreeCtrl::OnDocumentSymbols(wxEvent& event) {
    auto* symbols = dynamic_cast<NavigationSymbolEvent*>(&event);
    if (!symbols) return;
    documentPath_ = symbols->text;
    // The view nodes point into the stored outline: drop them before replacing it.
    viewRoot_.children.clear();
    // Moving the children avoids copying the whole outline. The tree items still point to the
    // dropped view nodes until Rebuild deletes them, so nothing in between may read item data.
    outline_.children = std::move(symbols->node.children);
    symbols->node.children.clear();
    BuildViewTree(viewRoot_, outline_);
    Rebuild();
}

// Keeps the address of each outline node instead of a copy, and stores a lower-case text once so
// that filtering need not convert it on every keystroke.
void SymbolTreeCtrl::BuildViewTree(OutlineViewNode& view, const DocumentOutlineNode& node) {
    view.node = &node;
    view.children.clear();
    for (const DocumentOutlineNode& child : node.children) {
        auto childView = std::make_unique<OutlineViewNode>();
        childView->displayText = child.text;
        childView->searchText = StringUtil::toLowerCopy(child.text);
        childView->image = child.kind == DocumentOutlineNode::KIND_STATIC_FUNCTION ? 1 : 0;
        childView->collapsible = child.kind == DocumentOutlineNode::KIND_XML_NODE_COLLAPSED;
        BuildViewTree(*childView, child);
        view.children.push_back(std::move(childView));
    }
}

// Marks a node visible if its own text matches or a descendant is visible. With the filter "init",
// a child "initHud" keeps its parent "Player" shown, while a sibling "draw" is hidden. Children of
// a matching node must still match themselves.
bool SymbolTreeCtrl::MarkVisible(OutlineViewNode& view) {
    bool any = false;
    for (auto& child : view.children) {
        // Evaluated before the node's own match, so the flags below are refreshed even when the
        // node itself matches.
        const bool below = !child->children.empty() && MarkVisible(*child);
        child->visible = filter_.empty() || child->searchText.find(filter_) != std::string::npos || below;
        any |= child->visible;
    }
    return any;
}

void SymbolTreeCtrl::Rebuild() {
    // Must come before UnselectAll and DeleteAllItems, whose selection events could otherwise
    // start a jump through old item data.
    navigating_ = false;
    tree_->UnselectAll();
    tree_->Freeze();
    tree_->DeleteAllItems();
    items_.clear();
    collapsible_.clear();
    MarkVisible(viewRoot_);
    const wxTreeItemId root = tree_->AddRoot("Root");
    Fill(root, viewRoot_);
    tree_->Thaw();
    tree_->Refresh();
    navigating_ = true;
}

void SymbolTreeCtrl::Fill(const wxTreeItemId& parent, OutlineViewNode& view) {
    for (auto& child : view.children) {
        // Resets the id from the previous build, so a filtered-out node does not keep an item that
        // was deleted.
        child->item = wxTreeItemId();
        if (!child->visible) continue;
        const int image = int(child->image);
        child->item = tree_->AppendItem(parent, wxString::FromUTF8(child->displayText), image, image,
                                        new SymbolTreeData(child.get()));
        // For nodes with equal paths, emplace keeps the first, so a caret context selects the
        // earliest of them.
        items_.emplace(child->node->path.toString(), child->item);
        if (child->collapsible) collapsible_.push_back(child->item);
        if (!child->children.empty()) Fill(child->item, *child);
    }
    // Done after the children are appended, since an item without children cannot be expanded. The
    // hidden root is left out because it cannot be collapsed or expanded.
    if (parent != tree_->GetRootItem() && tree_->ItemHasChildren(parent)) {
        if (view.collapsible)
            tree_->Collapse(parent);
        else
            tree_->Expand(parent);
    }
}

void SymbolTreeCtrl::OnSelectionChanged(wxTreeEvent& event) {
    if (navigating_ && event.GetItem().IsOk()) Navigate(event.GetItem());
}

void SymbolTreeCtrl::OnTreeLeftDown(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId item = tree_->HitTest(event.GetPosition(), flags);
    // Clicking the item that is already selected raises no selection change, so the jump is
    // started here. The hit test limits this to the icon and label, leaving out the expand button.
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEM) && item == tree_->GetSelection()) Navigate(item);
    event.Skip();
}

void SymbolTreeCtrl::Navigate(const wxTreeItemId& item) {
    auto* data = dynamic_cast<SymbolTreeData*>(tree_->GetItemData(item));
    if (!data || !data->node || !data->node->node) return;
    const SymbolPath& path = data->node->node->path;
    int32_t position = 0;
    bool found = false;
    {
        // The lock covers the lookup and the copying of the position. It is released before the
        // event is sent, so the handlers run without it.
        std::lock_guard<CriticalSection> lock(database_.databaseLock);
        // Positions are only meaningful in the document this outline was made from.
        if (database_.currentDocumentPath == documentPath_) {
            if (database_.documentMode == SymbolDatabase::MODE_LUA) {
                if (const LuaSymbol* symbol = database_.findOutlineSymbol(outline_, *data->node->node)) {
                    position = symbol->position;
                    found = true;
                }
            } else if ((database_.documentMode == SymbolDatabase::MODE_XML ||
                        database_.documentMode == SymbolDatabase::MODE_XML_CODE_INJECTION) &&
                       database_.currentXmlFile && database_.currentXmlFile->root && !path.parts.empty()) {
                // The first path part is sought among the children of root, so root itself is not
                // in the path. For parts "a" and "b", the walk goes to child "a", then to its
                // child "b", and gives up at the first missing name.
                const XmlSymbol* element = database_.currentXmlFile->root;
                for (const SymbolPathPart& part : path.parts) {
                    element = element->findChild(part.name);
                    if (!element) break;
                }
                if (element) {
                    position = element->position;
                    found = true;
                }
            }
        }
    }
    if (!found) return;
    // The item is usually selected already; this call also folds the other collapsible branches.
    Select(item);
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, GetId());
    go.SetEventObject(this);
    go.file = documentPath_;
    go.value = position;
    go.isLine = false;
    GetEventHandler()->ProcessEvent(go);
}

// Selects without jumping, then folds each collapsible item that is neither the given item nor one
// of its ancestors, so only the branch in use stays open.
void SymbolTreeCtrl::Select(const wxTreeItemId& item) {
    navigating_ = false;
    tree_->EnsureVisible(item);
    tree_->SelectItem(item);
    navigating_ = true;
    const wxTreeItemId root = tree_->GetRootItem();
    for (const wxTreeItemId& listed : collapsible_) {
        // Climbs from the item towards the root. Stopping at the listed item means it contains the
        // selection and must stay open.
        wxTreeItemId walk = item;
        while (walk.IsOk() && walk != root && walk != listed) walk = tree_->GetItemParent(walk);
        if (walk != listed && tree_->IsExpanded(listed)) tree_->Collapse(listed);
    }
}

void SymbolTreeCtrl::OnXmlContext(wxEvent& event) {
    if (auto* context = dynamic_cast<NavigationSymbolEvent*>(&event)) {
        auto it = items_.find(context->node.path.toString());
        // Uses Select rather than Navigate, so following the caret does not move it. An element
        // hidden by the filter has no entry here and leaves the selection as it is.
        if (it != items_.end()) Select(it->second);
    }
    event.Skip();
}
