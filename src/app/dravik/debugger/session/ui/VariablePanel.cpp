/*
 * Builds the variable pages and the hover inspector around a VariableTreeView. In a panel, typing
 * in the search box hands lowered text to the view and may queue fetches of top-level variables,
 * while ticking an entry of the drop-down flips one bit of the view's type mask; both paths end in
 * the view's ApplyFilter. The popup list works on the panel's view through a plain pointer, so the
 * view has to be created first. The inspector sends a parsed expression to the request registry
 * and builds a new view for each usable answer, and only such an answer shows the window.
 */
#include "app/dravik/debugger/session/ui/VariablePanel.h"

#include <algorithm>
#include <cstring>

#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/shell/DipScale.h"

namespace {
// A name's position is its bit number in the type mask: "table" at 5 stands for 1u << 5, which is
// 32.
const char* const filterTypeNames[] = {"void",     "number",    "bool",   "string", "pointer", "table",
                                       "function", "reference", "custom", "int",    "float"};
}

// ------------------------------------------------------------------ type filter

bool CheckBoxComboPopup::Create(wxWindow* parent) {
    if (!wxCheckListBox::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                "listBox"))
        return false;
    for (size_t i = 0; i < std::size(filterTypeNames); ++i) {
        Append(filterTypeNames[i]);
        // Entry 6 is "function". The check marks must start in step with
        // VariablePanel::initialTypeMask (0xFFBF, bit 6 clear), because OnCheckListBox flips bits
        // and never reads the check state.
        Check(unsigned(i), i != 6);
    }
    Bind(wxEVT_CHECKLISTBOX, &CheckBoxComboPopup::OnCheckListBox, this);
    return true;
}

// A negative preferred height counts as no preference and becomes the limit. With a limit of 140
// pixels, -1 gives 140, 90 stays 90 and 300 is cut to 140.
wxSize CheckBoxComboPopup::GetAdjustedSize(int minWidth, int prefHeight, int maxHeight) {
    const int limit = DipScale::fromDip(140, this);
    return wxComboPopup::GetAdjustedSize(minWidth, std::min(prefHeight < 0 ? limit : prefHeight, limit),
                                         std::min(maxHeight, limit));
}

void CheckBoxComboPopup::OnCheckListBox(wxCommandEvent& event) {
    event.Skip();
    const wxString text = GetString(unsigned(event.GetInt()));
    uint32_t type = 0;
    for (size_t i = 0; i < std::size(filterTypeNames); ++i)
        if (text == filterTypeNames[i]) type = uint32_t(i);
    if (!view_) return;
    // Exclusive or turns the type on or off without asking which way the box went. With bit 6
    // clear, the first click on "function" sets it and the next clears it again.
    view_->SetTypeMask(view_->GetTypeMask() ^ (1u << type));
    view_->ApplyFilter();
}

// ------------------------------------------------------------------ panel

VariablePanel::VariablePanel(wxWindow* parent, IVariableSource* source, int type, VariableRequestRegistry& registry,
                             const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name) {
    const int mode = type == 1   ? VariableTreeView::Globals
                     : type == 2 ? VariableTreeView::Watch
                                 : VariableTreeView::Locals;
    view_ = new VariableTreeView(this, source, mode, registry);
    view_->SetTypeMask(initialTypeMask);

    search_ = new wxSearchCtrl(this, ID_SEARCH, "", wxDefaultPosition, wxSize(DipScale::fromDip(180, this), -1), 0,
                               wxDefaultValidator, "searchCtrl");
    search_->ShowCancelButton(true);
    search_->ShowSearchButton(false);
    // Text events rise from the child controls to the panel; binding by id keeps those of the
    // combo control out of OnSearchText.
    Bind(wxEVT_TEXT, &VariablePanel::OnSearchText, this, ID_SEARCH);

    combo_ = new wxComboCtrl(this, wxID_ANY, "Filter", wxDefaultPosition, wxDefaultSize, wxCB_READONLY,
                             wxDefaultValidator, "comboBox");
    popup_ = new CheckBoxComboPopup(view_);
    combo_->SetPopupControl(popup_);
    combo_->SetPopupMaxHeight(DipScale::fromDip(140, this));
    combo_->SetValue("Filter");

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(search_, 0, wxALIGN_CENTER_VERTICAL);
    top->AddSpacer(DipScale::fromDip(5, this));
    top->Add(combo_, 0, wxALIGN_CENTER_VERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0);
    column->AddSpacer(DipScale::fromDip(2, this));
    column->Add(view_, 1, wxEXPAND);
    SetSizer(column);
}

void VariablePanel::OnSearchText(wxCommandEvent& event) {
    std::string text = search_->GetValue().utf8_string();
    // Only A to Z are lowered. The bytes of multi-byte UTF-8 characters fall outside that range
    // and pass unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    view_->SetFilterText(text);
    VariableNode& root = view_->GetRoot();
    if (!text.empty() && !root.children.empty()) {
        // Each top-level variable's whole contents are fetched once, the first time the
        // developer filters; the answers pass through the filter as they are merged.
        bool appended = false;
        for (const auto& child : root.children) {
            if (child->has(VariableNode::RequestedForFilter)) continue;
            view_->PendingQueue().push_back(VariableNodeRequest{child->getPath(), child.get()});
            // Set when the request is queued, not when it is answered, so the next keystroke does
            // not queue the same variable again.
            child->flags |= VariableNode::RequestedForFilter;
            appended = true;
        }
        // Sends only the first queued request; the view sends a further one after it has handled
        // an answer.
        if (appended) view_->SendNextRequest();
    }
    // Filters what is loaded already, without waiting for the answers just asked for.
    view_->ApplyFilter();
    event.Skip();
}

// ------------------------------------------------------------------ inspector

PopupVarInspector::PopupVarInspector(wxWindow* parent, VariableRequestRegistry& registry)
    : PopupWindowBase(parent), registry_(registry) {
    kind = VarInspector;
    source_ = std::make_unique<GenericVariableSource>(registry_, this, OwnedScriptKey{});
    Bind(EVT_VARIABLE_GET_FULL_DATA, &PopupVarInspector::OnVariableGetFullData, this);
}

PopupVarInspector::~PopupVarInspector() {
    // Requests were made with this popup's raw pointer, so the registry must drop it before the
    // object goes.
    registry_.removeRequester(this);
    GetTimer().Stop();
}

// Moves the window but does not show it. An expression that does not parse sends no request and
// leaves the present view as it is.
void PopupVarInspector::InspectExpression(const std::string& expression, const wxPoint& position) {
    Move(position);
    ScriptKey parsed;
    if (!ScriptValueUtil::parsePath(expression.data(), expression.data() + expression.size(), parsed)) return;
    OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
    (void)registry_.requestFullData(path.get(), this);
}

void PopupVarInspector::OnVariableGetFullData(VariableGetFullDataEvent& event) {
    if (event.entryCount != 1 || !event.entries) return;
    const ScriptKeyValue& entry = event.entries[0];
    // The old view is replaced rather than refilled, so its expanded rows, selection and open
    // requests do not carry over to the new value.
    if (view_) view_->Destroy();
    view_ = new VariableTreeView(this, source_.get(), VariableTreeView::Inspector, registry_);
    if (entry.key.type != ScriptKeyType::Nil) {
        // One top-level row named by the expression, its first level loaded below it.
        ScriptKeyValue wrapped;
        wrapped.value.type = ScriptValueType::Table;
        wrapped.value.table.count = 1;
        wrapped.value.table.id = 0;
        wrapped.value.table.entries = const_cast<ScriptKeyValue*>(&entry);  // borrowed, never freed here
        wrapped.value.table.label = nullptr;
        wrapped.value.table.secondText = nullptr;
        // Depth 2 instead of 1 makes up for the level that the wrapping table adds above the
        // answer.
        view_->SetVariables(wrapped, 2);
    } else {
        view_->SetVariables(entry, 1);
    }
    VariableNode& root = view_->GetRoot();
    // The first row's contents are asked for at once, so the developer need not expand it.
    if (!root.children.empty()) {
        VariableNode* child = root.children.front().get();
        (void)view_->RequestFullData(child->key.get(), child);
    }
    Show();  // a popup window never takes the focus from the editor
}
