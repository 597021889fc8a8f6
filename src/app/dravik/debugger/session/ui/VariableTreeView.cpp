/*
 * Shows a tree of script variables as a flat list of rows and fills it step by step from the
 * debugged game. Answers enter through SetVariables or OnVariableGetFullData, are merged into the
 * node tree and filtered, and RebuildRows flattens the visible part into rows_, which painting,
 * hit testing and the keyboard index. Follow-up requests wait in pending_; those sent through the
 * registry are paired with their answers by outstanding_. Rows, request lists, watches and the
 * edited and context nodes hold raw node pointers, so deleting nodes must be followed by
 * ForgetDeletedNodes and RebuildRows.
 */
#include "app/dravik/debugger/session/ui/VariableTreeView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/common/Clipboard.h"
#include "app/dravik/debugger/ScriptDebugInterface.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

namespace {
const wxColour selectedColour(73, 197, 255);
const wxColour activeCellColour(73, 155, 255);
const wxColour gridLineColour(144, 144, 144);
const wxColour rowLineColour(192, 192, 192);
const wxColour changedColour(255, 0, 0);

// TypeText indexes this by the numeric value of ScriptValueType, so the order must follow that
// enumeration.
const char* const typeNames[] = {"void",     "number",    "bool",   "string", "pointer", "table",
                                 "function", "reference", "custom", "int",    "float"};

// Decides the route of a request: a path that begins with a table key goes to the registry in
// every mode, even where the view has a source. An empty path does not count as one.
bool startsWithTableKey(const ScriptKey& path) {
    if (path.type == ScriptKeyType::TableKey) return true;
    return path.type == ScriptKeyType::Path && path.path.count > 0 && path.path.elements &&
           path.path.elements[0].type == ScriptKeyType::TableKey;
}

// A path whose elements may themselves be paths (a watch's own key), as one flat path.
void appendFlat(const ScriptKey& key, std::vector<ScriptKey>& out) {
    // Elements are added depth first, so the order is kept: a path made of the path a.b and the
    // key c becomes a, b, c.
    if (key.type == ScriptKeyType::Path) {
        for (uint32_t i = 0; i < key.path.count && key.path.elements; ++i) appendFlat(key.path.elements[i], out);
        return;
    }
    ScriptKey copy = key;
    // The plain copy may still share data with the source key; the deep copy detaches it before it
    // is stored.
    copy.deepCopy();
    out.push_back(copy);
}

bool keysEqual(const ScriptKey& a, const ScriptKey& b) { return a.compare(b, true) == 0; }

// What the developer typed into a value cell: nil, a bool, a number or a string.
ScriptValue parseTypedValue(const std::string& text) {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    };
    // The three words match in any letter case, so "NIL" and "True" work as well.
    const std::string word = lower(text);
    if (word == "nil") return ScriptValue{};
    if (word == "true") return ScriptValue::makeBoolean(true);
    if (word == "false") return ScriptValue::makeBoolean(false);
    // A number: an optional sign, digits and points (at least one digit), an optional exponent.
    // Digits and points alone keep the standard conversion's prefix rule ("1.2.3" is 1.2).
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool digit = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
        digit = digit || text[i] != '.';
        ++i;
    }
    if (digit && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent counts only if a digit follows. "1e5" moves i to 3, the end of the text,
        // and is a number; "1e" leaves i at 1, fails the whole-text test below and becomes a
        // string.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        const size_t digitsAt = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j > digitsAt) i = j;
    }
    // The scan must have used up the whole text. That keeps out forms strtod itself would take,
    // such as "0x10" or "inf", which become strings, as does "12" with a trailing blank.
    if (digit && i == text.size()) return ScriptValue::makeNumber(std::strtod(text.c_str(), nullptr));
    // Quotes force a string where the bare text would be read as something else: "12" in quotes is
    // the string 12. A lone quote character is too short for this and stays as typed.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return ScriptValue::makeString(text.substr(1, text.size() - 2).c_str());
    return ScriptValue::makeString(text.c_str());
}
}  // namespace

// OnMouse is listed ahead of the right-button and double-click handlers and sees those events
// first. It passes them on with Skip, and OnLeftDClick relies on the separatorDoubleClick_ flag
// that OnMouse has just set.
wxBEGIN_EVENT_TABLE(VariableTreeView, wxWindow) EVT_PAINT(VariableTreeView::OnPaint)
    EVT_MOUSE_EVENTS(VariableTreeView::OnMouse) EVT_ERASE_BACKGROUND(VariableTreeView::OnEraseBackground)
        EVT_KEY_DOWN(VariableTreeView::OnKeyDown) EVT_RIGHT_DOWN(VariableTreeView::OnRightDown)
            EVT_LEFT_DCLICK(VariableTreeView::OnLeftDClick)
                EVT_MENU(VariableTreeView::ID_ADD_TO_WATCH, VariableTreeView::OnAddToWatch)
                    EVT_MENU(VariableTreeView::ID_ADD_DATA_BREAKPOINT, VariableTreeView::OnAddDataBreakpoint)
                        EVT_MENU(VariableTreeView::ID_DELETE, VariableTreeView::OnDelete)
                            EVT_MENU(VariableTreeView::ID_COPY_NAME, VariableTreeView::OnCopyName)
                                EVT_MENU(VariableTreeView::ID_COPY_VALUE, VariableTreeView::OnCopyValue)
                                    wx__DECLARE_EVT1(EVT_VARIABLE_GET_FULL_DATA, wxID_ANY,
                                                     &VariableTreeView::OnVariableGetFullData)
                                        EVT_SIZE(VariableTreeView::OnSize) EVT_SCROLLWIN(VariableTreeView::OnScroll)
                                            wxEND_EVENT_TABLE()

                                                VariableTreeView::VariableTreeView(wxWindow* parent,
                                                                                   IVariableSource* source, int mode,
                                                                                   VariableRequestRegistry& registry)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE, "VariableTreeView"),
      mode_(mode),
      source_(source),
      registry_(registry),
      root_(VariableNode::makeRoot()) {
    // The buffered paint DC used in OnPaint needs this style: the whole client area is then drawn
    // there, with no separate erase step.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    root_->sortMode = VariableNode::SortKeyDescending;
    // These are x positions of column edges, not widths. In DIP the name column covers 0 to 300,
    // the value column 300 to 600 and the type column 600 to 768.
    nameValueEdge_ = DipScale::fromDip(300, this);
    valueTypeEdge_ = DipScale::fromDip(600, this);
    typeEnd_ = DipScale::fromDip(768, this);
    rowHeight_ = DipScale::fromDip(rowHeightDip, this);
    headerHeight_ = DipScale::fromDip(headerHeightDip, this);
    minColumnWidth_ = DipScale::fromDip(minColumnWidthDip, this);
    font_ = wxFont(wxFontInfo(wxNORMAL_FONT->GetPointSize()).Family(wxFONTFAMILY_SWISS));
    boldFont_ = font_.Bold();
    SetFont(font_);
    // The inspector is read-only and gets no edit control, so the editing code has to test
    // editCtrl_ for null.
    if (mode_ != Inspector) {
        editCtrl_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                   wxDefaultValidator, "text");
        editCtrl_->Hide();
        editCtrl_->Bind(wxEVT_KILL_FOCUS, &VariableTreeView::OnEditKillFocus, this);
        editCtrl_->Bind(wxEVT_CHAR, &VariableTreeView::OnEditChar, this);
        // Enter may arrive as a character event, as a text-enter event or as both. Each leads to
        // EndEdit, which does nothing once the control is hidden.
        editCtrl_->Bind(wxEVT_TEXT_ENTER, &VariableTreeView::OnEditEnter, this);
    }
    if (mode_ == Watch) {
        watchAddCtrl_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                       wxDefaultValidator, "text");
        watchAddCtrl_->Hide();
        watchAddCtrl_->Bind(wxEVT_CHAR, &VariableTreeView::OnWatchAddChar, this);
        watchAddCtrl_->Bind(wxEVT_TEXT_ENTER, &VariableTreeView::OnWatchAddEnter, this);
    }
    // Run even with an empty tree, so that the scroll range and the watch's add box have valid
    // values before the first paint.
    RebuildRows();
}

VariableTreeView::~VariableTreeView() {
    // The registry was given this view's raw pointer with each request and must not keep it past
    // this point.
    registry_.removeRequester(this);
    // A window must not be destroyed while it still holds the mouse capture, which a separator
    // drag takes.
    if (HasCapture()) ReleaseMouse();
}

// ------------------------------------------------------------------ answers and requests

OwnedScriptKey VariableTreeView::Flatten(const ScriptKey& key) {
    // Returns an owned key whose elements are not paths themselves. A watch's key can be a path,
    // so an entry c below the watch a.b has the nested path (a.b), c, and is asked for as a, b, c.
    if (key.type != ScriptKeyType::Path) return OwnedScriptKey::copyOf(key);
    // Looking at the direct elements is enough: deeper nesting can only sit inside a direct
    // element that is itself a path.
    bool nested = false;
    for (uint32_t i = 0; i < key.path.count && key.path.elements; ++i)
        nested = nested || key.path.elements[i].type == ScriptKeyType::Path;
    if (!nested) return OwnedScriptKey::copyOf(key);
    std::vector<ScriptKey> flat;
    appendFlat(key, flat);
    return OwnedScriptKey::adopt(ScriptKey::makePath(flat.data(), uint32_t(flat.size())));
}

OwnedScriptKey VariableTreeView::RequestPath(const VariableNode* node) const {
    OwnedScriptKey path = node->getPath();
    return Flatten(path.get());
}

bool VariableTreeView::AskRegistry(const ScriptKey& path, VariableNode* node) {
    // Only a request that went out waits for an answer: a refused one (no game, or the game
    // runs) must not hold up the answers of later requests.
    if (!registry_.requestFullData(path, this)) return false;
    // Appended at the end because answers are compared with the front only, so the list must keep
    // the order in which requests went out. The path is copied since the caller's key may not
    // outlive the call.
    outstanding_.push_back(VariableNodeRequest{OwnedScriptKey::copyOf(path), node});
    return true;
}

// Filters just the subtree that an answer has changed. An ancestor that is neither hidden nor
// shown merely as context is a match in its own right, and applyFilter is told so, since it starts
// below that ancestor and cannot see it.
void VariableTreeView::FilterTarget(VariableNode* target) {
    bool ancestorMatched = false;
    if (!filterText_.empty())
        for (VariableNode* a = target->parent; a; a = a->parent)
            if (!a->has(VariableNode::HiddenByText | VariableNode::HiddenByType | VariableNode::ContextOnly))
                ancestorMatched = true;
    const bool wasExpanded = target->has(VariableNode::Expanded);
    target->applyFilter(typeMask_, filterText_, ancestorMatched, false);
    // Put back after filtering, so that a node that was open when its answer came stays open
    // whatever applyFilter does to the flag.
    if (wasExpanded) target->flags |= VariableNode::Expanded;
}

void VariableTreeView::ApplyFilter() {
    root_->applyFilter(typeMask_, filterText_, false, false);
    RebuildRows();
}

// The answer's key chooses the node to merge into: Nil means the whole scope, a path is followed
// from the root one element at a time, and another key names a child of the root. For a.b.c,
// findChild runs three times; if one step finds nothing, the answer is dropped.
void VariableTreeView::SetVariables(const ScriptKeyValue& answer, uint32_t maxDepth) {
    blank_ = false;
    const bool wholeScope = answer.key.type == ScriptKeyType::Nil;
    // A whole-scope answer starts a new state. Queued requests and change marks belong to the
    // previous one, and clearing the marks before the merge leaves only the new differences
    // marked.
    if (wholeScope) {
        pending_.clear();
        outstanding_.clear();
        for (VariableNode* node : changed_) node->flags &= ~uint32_t(VariableNode::Changed);
        changed_.clear();
    }
    VariableNode* target = nullptr;
    if (wholeScope) {
        target = root_.get();
    } else if (answer.key.type == ScriptKeyType::Path) {
        target = root_.get();
        for (uint32_t i = 0; target && i < answer.key.path.count && answer.key.path.elements; ++i)
            target = target->findChild(answer.key.path.elements[i]);
        // With no elements to follow, target would still be the root, and an answer for a single
        // value would be merged over the entire scope.
        if (answer.key.path.count == 0) target = nullptr;
    } else {
        target = root_->findChild(answer.key);
    }
    if (target) {
        VariableNode::Tables tables;
        ScriptValueUtil::collectTables(const_cast<ScriptValue*>(&answer.value), tables);
        // ForgetDeletedNodes walks the whole tree, so the counter is compared around the merge and
        // the walk is made only if a node was destroyed.
        const uint64_t destroyedBefore = VariableNode::destroyedCount();
        target->merge(answer.value, 0, maxDepth, &tables, &changed_, source_ ? &pending_ : nullptr);
        FilterTarget(target);
        // With the rows cleared, RebuildRows finds no old selection to restore: an answer for the
        // root starts with nothing selected.
        if (target == root_.get()) {
            contextNode_ = nullptr;
            rows_.clear();
        }
        if (VariableNode::destroyedCount() != destroyedBefore) ForgetDeletedNodes();
    }
    RebuildRows();
    // Runs even if the answer found no node, so that a lost target does not hold up the queue.
    SendNextRequest();
}

void VariableTreeView::SendNextRequest() {
    if (pending_.empty()) return;
    // The request leaves the queue before it is sent, so one that is refused is not tried again.
    VariableNodeRequest request = std::move(pending_.front());
    pending_.erase(pending_.begin());
    OwnedScriptKey path = Flatten(request.path.get());
    // Watch and inspector rows come from expressions rather than from a scope and use the
    // registry. Otherwise the source is asked with the current stack depth; that request leaves no
    // entry in outstanding_, and SetVariables finds the node by the answer's key.
    if (startsWithTableKey(path.get()) || mode_ == Watch || mode_ == Inspector) {
        (void)AskRegistry(path.get(), request.node);
    } else if (source_) {
        source_->requestValue(path.get(), stackDepth_);
    }
}

void VariableTreeView::OnVariableGetFullData(VariableGetFullDataEvent& event) {
    // Answers are expected in the order of the requests, so only the oldest pair is compared. An
    // event with another key, or with more than one entry, changes no node.
    if (event.entryCount == 1 && event.entries && !outstanding_.empty() &&
        keysEqual(event.entries[0].key, outstanding_.front().path.get())) {
        VariableNode* node = outstanding_.front().node;
        // The pair is removed before the merge, and its node is taken out first, because
        // ForgetDeletedNodes and SendNextRequest below change the same list.
        outstanding_.erase(outstanding_.begin());
        VariableNode::Tables tables;
        ScriptValueUtil::collectTables(const_cast<ScriptValue*>(&event.entries[0].value), tables);
        node->merge(event.entries[0].value, 0, 1, &tables, &changed_, &pending_);
        FilterTarget(node);
        ForgetDeletedNodes();
        SendNextRequest();
    }
    RebuildRows();
}

void VariableTreeView::ToggleExpand(VariableNode* node) {
    if (!node) return;
    node->flags ^= VariableNode::Expanded;
    if (!node->has(VariableNode::Expanded)) {
        RebuildRows();
        return;
    }
    // Opening a node asks for its contents again even if children are loaded already, so a
    // reopened node gets current values. Closing returns above and needs no request.
    OwnedScriptKey path = RequestPath(node);
    if (startsWithTableKey(path.get()) || mode_ == Watch || mode_ == Inspector) {
        (void)AskRegistry(path.get(), node);
    } else if (source_) {
        source_->requestValue(path.get(), stackDepth_);
    }
    Refresh();  // the expander turns now; the children come with the answer
}

void VariableTreeView::AddWatch(const ScriptKey& path) {
    if (mode_ != Watch) return;
    ScriptKeyValue entry;
    entry.key = path;  // borrowed: the node copies it
    VariableNode::Tables noTables;
    // The row is there at once, before its value is known; the answer to the request below fills
    // it.
    VariableNode* node = root_->addChild(entry, 0, 1, &noTables, &changed_);
    (void)AskRegistry(path, node);
    // The record is kept even if the request was refused, and RequestWatches asks for its path
    // again. The text is what NameText shows for the row.
    watches_[node] = WatchRecord{ScriptValueUtil::keyToString(path, false), OwnedScriptKey::copyOf(path)};
    RebuildRows();
}

void VariableTreeView::RequestWatches() {
    // A pause shows what changed since the previous one, not since the watch was added.
    for (VariableNode* node : changed_) node->flags &= ~uint32_t(VariableNode::Changed);
    changed_.clear();
    for (auto& [node, record] : watches_) (void)AskRegistry(record.path.get(), node);
    Refresh();
}

// Hides the rows but keeps the nodes and their expanded state. The next SetVariables call clears
// the flag.
void VariableTreeView::Blank() {
    blank_ = true;
    RebuildRows();
}

// Collects the nodes that still exist by walking the tree from the root, then drops the stored
// pointers that are not among them. A pointer may be dangling here, so it is only compared until
// it has been found in the live set.
void VariableTreeView::ForgetDeletedNodes() {
    std::unordered_set<const VariableNode*> live;
    std::vector<const VariableNode*> stack{root_.get()};
    while (!stack.empty()) {
        const VariableNode* n = stack.back();
        stack.pop_back();
        live.insert(n);
        // The key row is held apart from the children, so without this line its requests would be
        // taken for those of a deleted node.
        if (n->keyRow) stack.push_back(n->keyRow.get());
        for (const auto& child : n->children) stack.push_back(child.get());
    }
    // A pair counts as its node's only while that node still sits at the pair's path (a freed
    // node's address may come back for another one).
    auto dead = [&](const VariableNodeRequest& r) {
        if (!live.count(r.node)) return true;
        if (mode_ == Watch && r.node->parent == root_.get()) return false;  // a watch's path is its record's
        return !keysEqual(RequestPath(r.node).get(), Flatten(r.path.get()).get());
    };
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), dead), pending_.end());
    outstanding_.erase(std::remove_if(outstanding_.begin(), outstanding_.end(), dead), outstanding_.end());
    changed_.erase(std::remove_if(changed_.begin(), changed_.end(), [&](VariableNode* n) { return !live.count(n); }),
                   changed_.end());
    if (contextNode_ && !live.count(contextNode_)) contextNode_ = nullptr;
    if (editedNode_ && !live.count(editedNode_)) CancelEdit();
    for (auto it = watches_.begin(); it != watches_.end();)
        it = live.count(it->first) ? std::next(it) : watches_.erase(it);
}

// ------------------------------------------------------------------ rows and painting

void VariableTreeView::RebuildRows() {
    // The selected flag lives in the rows, which are thrown away below, so selected nodes are
    // remembered by address and marked again. Old row pointers are only compared here, never
    // followed, because their nodes may be gone.
    std::unordered_set<const VariableNode*> selected;
    for (const Row& row : rows_)
        if (row.selected) selected.insert(row.node);
    std::vector<VariableNode*> stack;
    if (!blank_) {
        for (const auto& child : root_->children) {
            if (child->has(VariableNode::HiddenByText | VariableNode::HiddenByType)) continue;
            if (namedRootsOnly_ && !nameSet_.count(ScriptValueUtil::keyToString(child->key.get(), false))) continue;
            stack.push_back(child.get());
        }
    }
    rows_.clear();
    // Walks depth first with a stack, so what is pushed last is shown first: stored children a, b,
    // c give the rows c, b, a. The key row is pushed ahead of the children and therefore appears
    // after them and their open subtrees. A hidden node takes its whole subtree with it.
    while (!stack.empty()) {
        VariableNode* node = stack.back();
        stack.pop_back();
        if (node->has(VariableNode::Expanded)) {
            if (node->keyRow) stack.push_back(node->keyRow.get());
            for (const auto& child : node->children)
                if (!child->has(VariableNode::HiddenByText | VariableNode::HiddenByType)) stack.push_back(child.get());
        }
        Row row;
        row.node = node;
        // The expander gets a square one row high just left of the text. With 20-pixel rows, a
        // top-level node (depth 1) has its expander at 0 and its text at 20, and its children have
        // theirs at 20 and 40.
        row.indentX = (node->depth - 1) * rowHeight_;
        row.textX = node->depth * rowHeight_;
        row.selected = selected.count(node) != 0;
        rows_.push_back(row);
    }
    // The anchor is a row index, not a node, so after a rebuild it may stand on another node; only
    // its range is checked.
    if (anchor_ >= int(rows_.size())) anchor_ = -1;
    // Blank rows let the list scroll past its end, with one more in a watch for the add box: 10
    // rows count as 12, or 13 in a watch. The scroll bar must be updated before the add box, whose
    // place depends on the top row.
    virtualRows_ = int(rows_.size()) + (mode_ == Watch ? 3 : 2);
    UpdateScrollbar();
    if (mode_ == Inspector) FitToContent();
    if (mode_ == Watch) UpdateAddBox();
    Refresh();
}

void VariableTreeView::UpdateAddBox() {
    // The box sits directly below the last row and scrolls with the list. With a header of 24,
    // rows of 20, 5 rows and top row 2, it is at 24 + 3 * 20 = 84.
    const int boxY = headerHeight_ + (int(rows_.size()) - GetTopRow()) * rowHeight_;
    addBox_ = wxRect(0, boxY, nameValueEdge_, DipScale::fromDip(20, this));
}

int VariableTreeView::GetTopRow() const { return std::max(0, GetScrollPos(wxVERTICAL)); }

// Counts only rows that fit whole. A window no taller than its header gives 0, which the callers
// raise to 1 before they use it as a page size.
int VariableTreeView::VisibleRowCount() const {
    return std::max(0, (GetClientSize().y - headerHeight_) / std::max(1, rowHeight_));
}

void VariableTreeView::UpdateScrollbar() {
    const int visible = std::max(1, VisibleRowCount());
    int range = virtualRows_;
    if (mode_ == Inspector && int(rows_.size()) <= maxInspectorRows) range = 0;  // fits: no scroll bar
    // Keeps the position valid when the list has shrunk: with a range of 12, 5 visible rows and an
    // old top of 10, the new top is 7. A range of 0 gives 0.
    const int top = std::clamp(GetScrollPos(wxVERTICAL), 0, std::max(0, range - visible));
    SetScrollbar(wxVERTICAL, top, visible, range);
}

// The row is clamped, so callers may pass one before the start or past the end, as OnScroll does
// with top - 1 and virtualRows_.
void VariableTreeView::SetTopRow(int row) {
    const int visible = std::max(1, VisibleRowCount());
    const int top = std::clamp(row, 0, std::max(0, virtualRows_ - visible));
    SetScrollPos(wxVERTICAL, top);
    if (mode_ == Watch) UpdateAddBox();
    Refresh();
}

std::string VariableTreeView::TypeText(const ScriptValue& value) {
    if (value.type == ScriptValueType::Custom) return value.custom.typeName ? value.custom.typeName : "";
    if (value.type == ScriptValueType::Table) return value.table.secondText ? value.table.secondText : "table";
    // Types without a text of their own use the name table; a number beyond its end gives an empty
    // text instead of a read past the array.
    const uint32_t type = uint32_t(value.type);
    return type < std::size(typeNames) ? typeNames[type] : "";
}

std::string VariableTreeView::NameText(const Row& row) const {
    const VariableNode* node = row.node;
    if (mode_ == Watch && node->parent == root_.get()) {
        auto it = watches_.find(const_cast<VariableNode*>(node));
        if (it != watches_.end()) return it->second.expression;
    }
    if (node->has(VariableNode::KeyRow)) return "[Key]";
    return ScriptValueUtil::keyToString(node->key.get(), false);
}

// While a text filter is set, matching rows are bold, and rows shown only because something
// related to them matched keep the plain font.
wxFont VariableTreeView::RowFont(const VariableNode* node) const {
    return !filterText_.empty() && !node->has(VariableNode::ContextOnly) ? boldFont_ : font_;
}

void VariableTreeView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (!root_) return;
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const int dip1 = DipScale::fromDip(1, this);
    const int gap4 = DipScale::fromDip(4, this);
    const int gap2 = DipScale::fromDip(2, this);

    // Column lines and the header's top and bottom edges.
    dc.SetPen(wxPen(gridLineColour, 1));
    dc.DrawLine(nameValueEdge_, 0, nameValueEdge_, client.y);
    dc.DrawLine(valueTypeEdge_, 0, valueTypeEdge_, client.y);
    dc.DrawLine(0, 0, client.x, 0);
    dc.DrawLine(0, headerHeight_ - dip1, client.x, headerHeight_ - dip1);

    // Sort mark: two 5 DIP strokes at the middle of the sorted column's header.
    const uint32_t sortMode = root_->sortMode;
    // The modes come in pairs, 1 and 2 for name, 3 and 4 for value, 5 and 6 for type, with the odd
    // one ascending. Mode 4 with edges at 300 and 600 puts a downward mark at x = 450.
    if (sortMode >= 1 && sortMode <= 6) {
        const int left = sortMode <= 2 ? 0 : sortMode <= 4 ? nameValueEdge_ : valueTypeEdge_;
        const int right = sortMode <= 2 ? nameValueEdge_ : sortMode <= 4 ? valueTypeEdge_ : typeEnd_;
        const int mid = (left + right) / 2;
        const int stroke = DipScale::fromDip(5, this);
        dc.SetPen(wxPen(GetForegroundColour(), 1));
        if (sortMode % 2 == 1) {  // ascending: the point up, at the header's top edge
            dc.DrawLine(mid - stroke, stroke, mid, 0);
            dc.DrawLine(mid, 0, mid + stroke, stroke);
        } else {
            dc.DrawLine(mid - stroke, 0, mid, stroke);
            dc.DrawLine(mid, stroke, mid + stroke, 0);
        }
    }

    dc.SetFont(font_);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(GetForegroundColour());
    const int headerTextY = (headerHeight_ - dc.GetCharHeight()) / 2;
    dc.DrawText("Name", gap4, headerTextY);
    dc.DrawText("Value", nameValueEdge_ + gap4, headerTextY);
    dc.DrawText("Type", valueTypeEdge_ + gap4, headerTextY);

    const int top = GetTopRow();
    // The extra row covers one that is cut off at the bottom: 200 pixels with a header of 24 and
    // rows of 20 hold 8 whole rows, so up to 9 are drawn.
    const int last = std::min(int(rows_.size()), top + (client.y - headerHeight_) / rowHeight_ + 1);
    bool editedShown = false;
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    for (int i = top; i < last; ++i) {
        const Row& row = rows_[size_t(i)];
        VariableNode* node = row.node;
        const int y = headerHeight_ + (i - top) * rowHeight_;
        if (row.selected) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            // With an active column, the three cells are filled one by one so that the active one
            // stands out. Column 0, from a click right of the type column, fills the full width
            // instead.
            if (activeColumn_ > 0) {
                const int edges[4] = {0, nameValueEdge_, valueTypeEdge_, typeEnd_};
                for (int c = 1; c <= 3; ++c) {
                    dc.SetBrush(wxBrush(c == activeColumn_ ? activeCellColour : selectedColour));
                    dc.DrawRectangle(edges[c - 1], y, edges[c] - edges[c - 1], rowHeight_);
                }
            } else {
                dc.SetBrush(wxBrush(selectedColour));
                dc.DrawRectangle(0, y, client.x, rowHeight_);
            }
        }
        if (!node->children.empty() || node->has(VariableNode::Expandable)) {
            // The same square that OnMouse tests for a click on the expander; the deflation below
            // shrinks only the drawing, not the clickable area.
            wxRect box(row.indentX, y, rowHeight_, rowHeight_);
            box.Deflate(gap4);
            dc.SetPen(wxPen(highlight, 1));
            if (node->has(VariableNode::Expanded)) {
                dc.SetBrush(*wxBLACK_BRUSH);
                const wxPoint points[3] = {{box.GetRight(), box.GetTop()},
                                           {box.GetRight(), box.GetBottom()},
                                           {box.GetLeft(), box.GetBottom()}};
                dc.DrawPolygon(3, points);
            } else {
                dc.SetBrush(*wxWHITE_BRUSH);
                const wxPoint points[3] = {{box.GetLeft(), box.GetTop()},
                                           {box.GetLeft(), box.GetBottom()},
                                           {box.GetRight(), box.GetTop() + box.GetHeight() / 2}};
                dc.DrawPolygon(3, points);
            }
        }
        dc.SetFont(RowFont(node));
        dc.SetTextForeground(node->has(VariableNode::Changed) && !row.selected ? changedColour : GetForegroundColour());
        auto cell = [&](int left, int right, const std::string& text) {
            // A deeply nested row can have its text start beyond the column's edge, which leaves
            // no room to draw. The clip below keeps long texts out of the next column.
            if (right <= left) return;
            wxDCClipper clip(dc, wxRect(left, y, right - left, rowHeight_));
            dc.DrawText(wxString::FromUTF8(text), left + gap4, y + gap2);
        };
        cell(row.textX, nameValueEdge_, NameText(row));
        cell(nameValueEdge_, valueTypeEdge_, ScriptValueUtil::valueToString(node->value.get()));
        cell(valueTypeEdge_, typeEnd_, TypeText(node->value.get()));
        dc.SetPen(wxPen(rowLineColour, 1, wxPENSTYLE_DOT));
        dc.DrawLine(0, y + rowHeight_ - 1, client.x, y + rowHeight_ - 1);
        // Painting is what places the edit control. It follows its row through scrolling and
        // column changes, over the name in a watch and over the value elsewhere.
        if (editCtrl_ && node == editedNode_) {
            editedShown = true;
            wxRect place = mode_ == Watch ? wxRect(row.textX, y, nameValueEdge_ - row.textX, rowHeight_)
                                          : wxRect(nameValueEdge_, y, valueTypeEdge_ - nameValueEdge_, rowHeight_);
            if (editCtrl_->GetRect() != place) editCtrl_->SetSize(place);
            if (!editCtrl_->IsShown()) editCtrl_->Show();
        }
    }
    // The edited row was not among those painted, for instance because it was scrolled away, so
    // the control must not stay over another row.
    if (editCtrl_ && !editedShown && editCtrl_->IsShown()) editCtrl_->Hide();

    if (mode_ == Watch) {
        UpdateAddBox();
        const int boxY = addBox_.y;
        dc.SetPen(wxPen(gridLineColour, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(addBox_);
        dc.SetFont(font_);
        dc.SetTextForeground(GetForegroundColour());
        wxDCClipper clip(dc, addBox_);
        dc.DrawText("Add Item to Watch", DipScale::fromDip(10, this), boxY + gap2);
    }
}

// ------------------------------------------------------------------ column sizing

void VariableTreeView::AutoSizeColumn(int column) {
    if (column < 1 || column > 3) return;
    wxClientDC dc(this);
    int widest = 0;
    // Measures all rows, not just the visible ones, each in the font it is painted with, since
    // bold text is wider.
    for (const Row& row : rows_) {
        dc.SetFont(RowFont(row.node));
        int w = 0;
        if (column == 1)
            w = row.textX + dc.GetTextExtent(wxString::FromUTF8(NameText(row))).x;
        else if (column == 2)
            w = dc.GetTextExtent(wxString::FromUTF8(ScriptValueUtil::valueToString(row.node->value.get()))).x;
        else
            w = dc.GetTextExtent(wxString::FromUTF8(TypeText(row.node->value.get()))).x;
        widest = std::max(widest, w);
    }
    // With a minimum of 40, a widest text of 140 and 10 for padding, the width is 150. For column
    // 2 starting at 300, that puts its right edge at 450.
    const int width = std::max(minColumnWidth_, widest) + DipScale::fromDip(10, this);
    if (column == 1)
        nameValueEdge_ = width;
    else if (column == 2)
        valueTypeEdge_ = nameValueEdge_ + width;
    else
        typeEnd_ = valueTypeEdge_ + width;
    Refresh();
}

void VariableTreeView::FitToContent() {
    if (mode_ != Inspector) return;
    // A single row without children has no expander, so its text moves into the space kept for
    // one.
    if (rows_.size() == 1 && rows_[0].node->children.empty()) rows_[0].textX -= rowHeight_;
    // The order matters: each column's right edge is computed from the edge of the column before
    // it.
    AutoSizeColumn(1);
    AutoSizeColumn(2);
    AutoSizeColumn(3);
    const int shown = std::min(int(rows_.size()), maxInspectorRows);
    const int height = rowHeight_ * shown + headerHeight_;
    int width = typeEnd_;
    // Beyond the row limit the window stops growing and scrolls instead, so room for the scroll
    // bar is added to the width of the columns.
    if (int(rows_.size()) > maxInspectorRows) {
        width += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        SetScrollbar(wxVERTICAL, GetScrollPos(wxVERTICAL), shown, virtualRows_);
    }
    const int typeEnd = typeEnd_;
    SetSize(0, 0, width, height);
    typeEnd_ = typeEnd;  // the size handler follows the window width; the columns keep theirs
    // The popup's client area takes the same size, so that the tree fills it exactly.
    if (wxWindow* parent = GetParent()) parent->SetClientSize(width, height);
}

void VariableTreeView::OnSize(wxSizeEvent& event) {
    // The type column takes whatever width is left, so a width set by AutoSizeColumn(3) lasts only
    // until the next size event.
    typeEnd_ = GetClientSize().x;
    UpdateScrollbar();
    event.Skip();
}

// The event is not skipped: the view moves its own top row. Any event type not listed here, such
// as dragging the thumb, carries the wanted row as its position.
void VariableTreeView::OnScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() != wxVERTICAL) return;
    const int top = GetTopRow();
    const int page = std::max(1, VisibleRowCount());
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP)
        SetTopRow(0);
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        SetTopRow(virtualRows_);
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        SetTopRow(top - 1);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        SetTopRow(top + 1);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        SetTopRow(top - page);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        SetTopRow(top + page);
    else
        SetTopRow(event.GetPosition());
}

// ------------------------------------------------------------------ selection

int VariableTreeView::HitTest(const wxPoint& point) const {
    // Returns -1 for the header and for the space below the last row. With top row 3, a header of
    // 24, rows of 20 and y = 70, the row is (60 + 70 - 24) / 20 = 5.
    if (point.y < headerHeight_) return -1;
    const int row = (GetTopRow() * rowHeight_ + point.y - headerHeight_) / rowHeight_;
    return row >= 0 && row < int(rows_.size()) ? row : -1;
}

// Scrolls no further than needed. With top 0 and 5 visible rows, asking for row 7 makes row 3 the
// top, so 7 becomes the last visible row.
void VariableTreeView::EnsureVisible(int row) {
    if (row < 0) return;
    const int top = GetTopRow();
    const int visible = std::max(1, VisibleRowCount());
    if (row < top)
        SetTopRow(row);
    else if (row >= top + visible)
        SetTopRow(row - visible + 1);
}

void VariableTreeView::SelectRange(int from, int to) {
    // The anchor moves even if nothing is selected: a first Shift-click, with no anchor yet, only
    // sets the starting point for the next one. The range is added to the existing selection and
    // does not replace it.
    anchor_ = to;
    if (from < 0 || to < 0) return;
    const int last = std::min(std::max(from, to), int(rows_.size()) - 1);
    for (int i = std::min(from, to); i <= last; ++i) rows_[size_t(i)].selected = true;
}

void VariableTreeView::ClearSelection() {
    for (Row& row : rows_) row.selected = false;
    anchor_ = -1;
}

std::string VariableTreeView::GetSelectionText() const {
    // The column clicked last decides which texts are copied; after a click outside the three
    // columns the result is empty. Lines follow the order of the rows, not the order of selection.
    if (activeColumn_ < 1 || activeColumn_ > 3) return {};
    std::string text;
    bool first = true;
    for (const Row& row : rows_) {
        if (!row.selected) continue;
        if (!first) text += "\n";
        first = false;
        if (activeColumn_ == 1)
            text += row.node->has(VariableNode::KeyRow) ? std::string("[Key]")
                                                        : ScriptValueUtil::keyToString(row.node->key.get(), false);
        else if (activeColumn_ == 2)
            text += ScriptValueUtil::valueToString(row.node->value.get());
        else
            text += TypeText(row.node->value.get());
    }
    return text;
}

// ------------------------------------------------------------------ mouse

void VariableTreeView::OnMouse(wxMouseEvent& event) {
    // Sorting, selecting, expanding and opening the add box happen when the left button is
    // released. Pressing it takes the focus, ends an edit and may start dragging a separator.
    const wxPoint pos = event.GetPosition();
    const int slack = DipScale::fromDip(3, this);
    const int margin = minColumnWidth_;
    // A separator can be grabbed within 3 DIP on either side. If both are in reach, the name
    // separator wins, so only one is dragged.
    const bool nearName = std::abs(pos.x - nameValueEdge_) <= slack;
    const bool nearValue = !nearName && std::abs(pos.x - valueTypeEdge_) <= slack;
    const bool nearSeparator = nearName || nearValue;

    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        // One row per wheel step; the toolkit's own wheel scrolling would move three.
        wxScrollWinEvent scroll(event.GetWheelRotation() < 0 ? wxEVT_SCROLLWIN_LINEDOWN : wxEVT_SCROLLWIN_LINEUP, 0,
                                wxVERTICAL);
        scroll.SetEventObject(this);
        ProcessWindowEvent(scroll);
        return;
    }
    if (event.LeftDClick()) {
        // A double-click is followed by one more button release. The latch keeps that release from
        // sorting again when the header is double-clicked.
        doubleClickLatch_ = true;
        separatorDoubleClick_ = nearSeparator;
        if (nearName) AutoSizeColumn(1);
        if (nearValue) AutoSizeColumn(2);
    } else if (event.RightDown()) {
        CancelEdit();
    } else if (event.LeftDown()) {
        SetFocus();
        if (nearSeparator) {
            dragName_ = nearName;
            dragValue_ = nearValue;
            // With the capture, the drag goes on getting mouse events outside the window; the
            // release of the button gives it back.
            if (!HasCapture()) CaptureMouse();
        }
        // A click in the view drops an open edit; only Enter applies it.
        CancelEdit();
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        // Set before the row is handled: it decides the highlighted cell in OnPaint and the text
        // that GetSelectionText copies.
        activeColumn_ = pos.x < nameValueEdge_ ? 1 : pos.x < valueTypeEdge_ ? 2 : pos.x < typeEnd_ ? 3 : 0;
        const bool latched = doubleClickLatch_;
        doubleClickLatch_ = false;
        if (!latched && !nearSeparator && pos.y >= 0 && pos.y < headerHeight_ && !dragName_ && !dragValue_) {
            // The header is fixed at the top, so a click anywhere on it sorts.
            const uint32_t current = root_->sortMode;
            // The first click on a column sorts ascending and the next descending: from mode 1, a
            // click on the name gives 2, a click on the value then 3, and another one 4.
            uint32_t modeNew = current;
            if (activeColumn_ == 1) modeNew = current == 1 ? 2 : 1;
            if (activeColumn_ == 2) modeNew = current == 3 ? 4 : 3;
            if (activeColumn_ == 3) modeNew = current == 5 ? 6 : 5;
            root_->sortChildren(modeNew);
            RebuildRows();
        } else if (dragName_ || dragValue_) {
            dragName_ = dragValue_ = false;
        } else {
            const int row = HitTest(pos);
            if (row >= 0) {
                Row& hit = rows_[size_t(row)];
                if (pos.x > hit.indentX && pos.x < hit.indentX + rowHeight_) {
                    // Closing a node rebuilds rows_ and leaves hit dangling, so it must not be
                    // used after this call.
                    ToggleExpand(hit.node);
                } else if (event.ShiftDown()) {
                    SelectRange(anchor_, row);
                } else if (event.ControlDown()) {
                    hit.selected = !hit.selected;
                    if (hit.selected) {
                        anchor_ = row;
                    } else {
                        // The row that held the anchor is no longer selected, so the first row
                        // still selected takes over. With none left the anchor stays -1.
                        anchor_ = -1;
                        for (size_t i = 0; i < rows_.size() && anchor_ < 0; ++i)
                            if (rows_[i].selected) anchor_ = int(i);
                    }
                } else {
                    ClearSelection();
                    rows_[size_t(row)].selected = true;
                    anchor_ = row;
                }
                Refresh();
            }
            if (mode_ == Watch && watchAddCtrl_) {
                // A click in the box opens an empty text field over it. A click elsewhere closes
                // the field without adding what was typed.
                if (!watchAddCtrl_->IsShown() && addBox_.Contains(pos)) {
                    watchAddCtrl_->SetSize(addBox_);
                    watchAddCtrl_->Clear();
                    watchAddCtrl_->Show();
                    watchAddCtrl_->SetFocus();
                } else if (watchAddCtrl_->IsShown() && !addBox_.Contains(pos)) {
                    watchAddCtrl_->Hide();
                }
            }
        }
    } else if (event.Dragging() && (dragName_ || dragValue_)) {
        const int width = GetClientSize().x;
        // Both neighbours keep the minimum width: with a margin of 40 and the value edge at 600,
        // the name edge stays between 40 and 560. The inner max keeps the upper bound from
        // dropping below the lower one, which std::clamp does not allow.
        if (dragName_) nameValueEdge_ = std::clamp(pos.x, margin, std::max(margin, valueTypeEdge_ - margin));
        if (dragValue_)
            valueTypeEdge_ =
                std::clamp(pos.x, nameValueEdge_ + margin, std::max(nameValueEdge_ + margin, width - margin));
        Refresh();
    } else if (event.Leaving()) {
        dragName_ = dragValue_ = false;
        SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    if (!event.Leaving())
        SetCursor(wxCursor(nearSeparator || dragName_ || dragValue_ ? wxCURSOR_SIZEWE : wxCURSOR_ARROW));
    event.Skip();
}

void VariableTreeView::OnLeftDClick(wxMouseEvent& event) {
    event.Skip();
    // A double-click on a separator sized a column; it neither edits nor expands the row below.
    if (separatorDoubleClick_) return;
    const wxPoint pos = event.GetPosition();
    const int row = HitTest(pos);
    if (row < 0) return;
    const Row& hit = rows_[size_t(row)];
    VariableNode* node = hit.node;
    // Only a watch's own row can be renamed; the rows below it are entries of its value.
    if (mode_ == Watch && pos.x > hit.textX && pos.x < nameValueEdge_ && node->depth == 1) {
        BeginEdit(row);
        return;
    }
    if ((mode_ == Locals || mode_ == Globals) && pos.x >= nameValueEdge_ && pos.x < valueTypeEdge_) {
        // Only simple values can be edited, since parseTypedValue can build nothing else from
        // text. A double-click on another value does nothing and does not expand the row either.
        switch (node->value->type) {
            case ScriptValueType::Number:
            case ScriptValueType::Boolean:
            case ScriptValueType::String:
            case ScriptValueType::Int:
            case ScriptValueType::Float: BeginEdit(row); break;
            default: break;
        }
        return;
    }
    // The expander itself is left out: both button releases of a double-click there already toggle
    // the node in OnMouse.
    if (!(pos.x > hit.indentX && pos.x < hit.indentX + rowHeight_)) ToggleExpand(node);
}

// Returns a new menu that the caller must delete, or null for the inspector and for no node.
// "Delete" is offered only on a watch's top-level row.
wxMenu* VariableTreeView::CreateContextMenu(VariableNode* node) const {
    if (mode_ == Inspector || !node) return nullptr;
    auto* menu = new wxMenu;
    menu->Append(ID_ADD_DATA_BREAKPOINT, "Add Data Breakpoint");
    if (mode_ == Watch) {
        if (node->parent == root_.get()) menu->Append(ID_DELETE, "Delete");
    } else {
        menu->Append(ID_ADD_TO_WATCH, "Add to Watch");
    }
    menu->Append(ID_COPY_NAME, "Copy Name");
    menu->Append(ID_COPY_VALUE, "Copy Value");
    return menu;
}

void VariableTreeView::OnRightDown(wxMouseEvent& event) {
    event.Skip();
    if (mode_ == Inspector) return;
    const int row = HitTest(event.GetPosition());
    if (row < 0) return;
    // Remembered for the menu commands, which carry no row of their own and act on this node.
    contextNode_ = rows_[size_t(row)].node;
    ClearSelection();
    rows_[size_t(row)].selected = true;
    anchor_ = row;
    Refresh();
    std::unique_ptr<wxMenu> menu(CreateContextMenu(contextNode_));
    // PopupMenu returns only once the menu is closed, so the menu can be owned by this scope.
    if (menu) PopupMenu(menu.get(), event.GetPosition());
}

// ------------------------------------------------------------------ menu commands

void VariableTreeView::OnAddToWatch(wxCommandEvent&) {
    if (!contextNode_) return;
    // This view does not add the watch itself. It sends the node's flattened path as text, and the
    // handler of the event decides what becomes of it.
    AddToWatchEvent event(EVT_ADD_TO_WATCH, 0);
    event.SetEventObject(this);
    event.expression = ScriptValueUtil::keyToString(RequestPath(contextNode_).get(), false);
    ProcessWindowEvent(event);
}

void VariableTreeView::OnAddDataBreakpoint(wxCommandEvent&) {
    if (!contextNode_) return;
    // With release() this side gives up ownership of the key, which passes to the breakpoint
    // manager.
    BreakpointManager::instance().addDataBreakpoint(RequestPath(contextNode_).release());
}

void VariableTreeView::DeleteWatch(VariableNode* node) {
    // The node is freed here while rows_ still points at it, so the caller must call RebuildRows
    // before the rows are used again.
    if (!node || node->parent != root_.get()) return;
    auto& children = root_->children;
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->get() == node) {
            // The record goes first, while the node that serves as its map key still exists.
            watches_.erase(node);
            children.erase(it);
            break;
        }
    ForgetDeletedNodes();
}

void VariableTreeView::OnDelete(wxCommandEvent&) {
    if (!contextNode_ || contextNode_->parent != root_.get()) return;
    DeleteWatch(contextNode_);
    contextNode_ = nullptr;
    RebuildRows();
}

void VariableTreeView::OnCopyName(wxCommandEvent&) {
    if (contextNode_)
        (void)SystemUtil::copyTextToClipboard(ScriptValueUtil::keyToString(contextNode_->key.get(), false));
}

void VariableTreeView::OnCopyValue(wxCommandEvent&) {
    if (contextNode_) (void)SystemUtil::copyTextToClipboard(ScriptValueUtil::valueToString(contextNode_->value.get()));
}

// ------------------------------------------------------------------ keyboard

void VariableTreeView::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int last = int(rows_.size()) - 1;
    auto selectOnly = [&](int row) {
        ClearSelection();
        rows_[size_t(row)].selected = true;
        anchor_ = row;
    };
    if (event.ControlDown() && (key == 'C' || key == 'c')) {
        (void)SystemUtil::copyTextToClipboard(GetSelectionText());
        return;
    }
    switch (key) {
        case WXK_DELETE:
            if (mode_ == Watch && anchor_ >= 0 && anchor_ <= last &&
                rows_[size_t(anchor_)].node->parent == root_.get()) {
                DeleteWatch(rows_[size_t(anchor_)].node);
                anchor_ = -1;
            }
            RebuildRows();
            return;
        case WXK_END:
            if (event.ShiftDown()) {
                // The anchor row is selected already, so the range starts below it. With 10 rows
                // and the anchor at 4, rows 5 to 9 are added and the anchor moves to 9.
                if (anchor_ >= 0 && anchor_ < last) SelectRange(anchor_ + 1, last);
            } else if (last >= 0) {
                selectOnly(last);
            }
            EnsureVisible(anchor_);
            Refresh();
            return;
        case WXK_HOME:
            if (event.ShiftDown()) {
                if (anchor_ > 0) {
                    // The anchor moves to the top, and the rows above its old place join the
                    // selection: from anchor 4, rows 0 to 3 are added.
                    const int old = anchor_;
                    anchor_ = 0;
                    for (int i = 0; i < old; ++i) rows_[size_t(i)].selected = true;
                }
            } else if (last >= 0) {
                selectOnly(0);
            }
            EnsureVisible(0);
            Refresh();
            return;
        case WXK_LEFT: {
            if (event.HasAnyModifiers() || anchor_ < 0 || anchor_ > last) return;
            VariableNode* node = rows_[size_t(anchor_)].node;
            // The first press closes an open node; the next one, with the node closed, moves to
            // the parent's row below.
            if (node->has(VariableNode::Expanded) && (!node->children.empty() || node->has(VariableNode::Expandable))) {
                ToggleExpand(node);
                return;
            }
            // The root has no row, so for a top-level node the search finds nothing and the
            // selection stays.
            for (int i = 0; i <= last; ++i)
                if (rows_[size_t(i)].node == node->parent) {
                    selectOnly(i);
                    EnsureVisible(i);
                    Refresh();
                    break;
                }
            return;
        }
        case WXK_RIGHT:
            if (!event.HasAnyModifiers() && anchor_ >= 0 && anchor_ <= last &&
                !rows_[size_t(anchor_)].node->has(VariableNode::Expanded))
                ToggleExpand(rows_[size_t(anchor_)].node);
            return;
        case WXK_UP:
        case WXK_DOWN: {
            const bool up = key == WXK_UP;
            // Without an anchor there is no row to move from, and at either end the key has no
            // effect.
            if (anchor_ < 0 || (up && anchor_ == 0) || (!up && anchor_ >= last)) return;
            const int row = up ? anchor_ - 1 : anchor_ + 1;
            // The modifiers as they were when the key went down (the state now may be later).
            if (!event.ShiftDown()) ClearSelection();
            // With Shift held, rows are only added; moving back over selected rows does not
            // deselect them.
            rows_[size_t(row)].selected = true;
            anchor_ = row;
            EnsureVisible(row);
            Refresh();
            return;
        }
        default:
            event.Skip();  // focus keys (Tab) go on to the toolkit
            return;
    }
}

// ------------------------------------------------------------------ in-place editing

void VariableTreeView::BeginEdit(int row) {
    if (!editCtrl_ || row < 0 || row >= int(rows_.size())) return;
    editedNode_ = rows_[size_t(row)].node;
    // A watch edits its expression, which is the node's key; the other views edit the value.
    const std::string text = mode_ == Watch ? ScriptValueUtil::keyToString(editedNode_->key.get(), false)
                                            : ScriptValueUtil::valueToString(editedNode_->value.get());
    // ChangeValue, unlike SetValue, sends no text event. The control has no place yet: the Refresh
    // below leads to OnPaint, which moves it over its cell.
    editCtrl_->ChangeValue(wxString::FromUTF8(text));
    editCtrl_->Show();
    editCtrl_->SetFocus();
    editCtrl_->SelectAll();
    Refresh();
}

void VariableTreeView::CancelEdit() {
    if (!editCtrl_ || !editCtrl_->IsShown()) return;
    editedNode_ = nullptr;
    editCtrl_->Hide();
    Refresh();
}

void VariableTreeView::EndEdit(bool accept) {
    if (!accept) {
        CancelEdit();
        return;
    }
    if (!editedNode_ || !editCtrl_ || !editCtrl_->IsShown()) return;
    const std::string text = editCtrl_->GetValue().utf8_string();
    if (text.empty()) return;  // stays open
    if (mode_ == Watch) {
        // The rename reads editedNode_, so it has to run before that pointer is cleared below.
        RenameWatch(text);
    } else {
        ScriptDebugInterface* link = registry_.getInterface();
        // A value that cannot reach the game is not shown as changed: locals only while the
        // game is paused, globals while it is connected.
        const bool canSend = mode_ == Locals ? registry_.canRequest() : (link && link->isConnected());
        if (canSend) {
            // The node takes the typed value at once, without waiting for the game to report it.
            editedNode_->value = OwnedScriptValue::adopt(parseTypedValue(text));
            OwnedScriptKey path = RequestPath(editedNode_);
            ScriptKeyValue pair;
            // The pair borrows its key from path and its value from the node; both outlive the
            // call it is passed to.
            pair.key = path.get();
            pair.value = editedNode_->value.get();
            if (mode_ == Locals)
                link->setLocal(registry_.getStackDepth(), pair);
            else
                link->setGlobal(pair);
        }
    }
    // Also reached if the value could not be sent or the expression did not parse: the edit then
    // closes and the node keeps what it had.
    editedNode_ = nullptr;
    editCtrl_->Hide();
    Refresh();
}

void VariableTreeView::RenameWatch(const std::string& text) {
    auto it = watches_.find(editedNode_);
    if (it == watches_.end()) return;
    ScriptKey parsed;
    // Nothing has been changed up to here, so text that does not parse leaves the watch as it was.
    if (!ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), parsed)) return;
    OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
    VariableNode* node = it->first;
    // Answers to the old expression must not fill the renamed watch.
    auto ofNode = [node](const VariableNodeRequest& r) { return r.node == node; };
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), ofNode), pending_.end());
    outstanding_.erase(std::remove_if(outstanding_.begin(), outstanding_.end(), ofNode), outstanding_.end());
    it->second.expression = ScriptValueUtil::keyToString(path.get(), false);
    // The node itself is kept and only its key replaced, so the watch keeps its row and its entry
    // in watches_.
    node->key = OwnedScriptKey::copyOf(path.get());
    // The old value and entries belong to the old expression.
    node->value.reset();
    node->clearChildren();
    node->flags &= ~uint32_t(VariableNode::Expandable);
    // Clearing the children freed their nodes, so stored pointers to them must be dropped before
    // new requests and rows are made.
    ForgetDeletedNodes();
    it->second.path = OwnedScriptKey::copyOf(path.get());
    (void)AskRegistry(path.get(), node);
    RebuildRows();
}

void VariableTreeView::OnEditChar(wxKeyEvent& event) {
    event.Skip();
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
        EndEdit(true);
    else if (event.GetKeyCode() == WXK_ESCAPE)
        CancelEdit();
}

void VariableTreeView::OnEditEnter(wxCommandEvent&) { EndEdit(true); }

void VariableTreeView::OnEditKillFocus(wxFocusEvent& event) {
    event.Skip();
    // By the time the deferred call runs, the focus may have returned or Enter may have hidden the
    // control, so both are checked again.
    CallAfter([this] {
        // Hiding the control inside its own focus change confuses GTK; do it right after.
        if (editCtrl_ && editCtrl_->IsShown() && wxWindow::FindFocus() != editCtrl_) CancelEdit();
    });
}

void VariableTreeView::AcceptWatchAdd() {
    if (!watchAddCtrl_ || !watchAddCtrl_->IsShown()) return;
    const std::string text = watchAddCtrl_->GetValue().utf8_string();
    // Hidden before the text is used: if Enter arrives both as a character and as a text-enter
    // event, the second call returns at the test above and the watch is not added twice. Text that
    // does not parse is dropped.
    watchAddCtrl_->Hide();
    if (text.empty()) return;
    ScriptKey parsed;
    if (!ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), parsed)) return;
    OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
    AddWatch(path.get());
}

void VariableTreeView::OnWatchAddChar(wxKeyEvent& event) {
    event.Skip();
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
        AcceptWatchAdd();
    else if (event.GetKeyCode() == WXK_ESCAPE)
        watchAddCtrl_->Hide();
}

void VariableTreeView::OnWatchAddEnter(wxCommandEvent&) { AcceptWatchAdd(); }
