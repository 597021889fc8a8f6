#pragma once
// The locals, globals and watch tool pages: a variable tree view under a search box (ID_VARIABLE_SEARCH)
// and a "Filter" drop-down of value types; and the hover inspector popup of the script editors.

#include <cstdint>
#include <memory>

#include <wx/checklst.h>
#include <wx/combo.h>
#include <wx/panel.h>

#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/debugger/session/ui/VariableTreeView.h"
#include "app/dravik/symbols/ui/PopupWindowBase.h"

class wxSearchCtrl;

// The value types of the filter, in type order; every one is checked but "function".
class CheckBoxComboPopup : public wxCheckListBox, public wxComboPopup {
public:
    explicit CheckBoxComboPopup(VariableTreeView* view) : view_(view) {}

    bool Create(wxWindow* parent) override;
    wxWindow* GetControl() override { return this; }
    wxString GetStringValue() const override { return "Filter"; }
    void SetStringValue(const wxString&) override {}
    wxSize GetAdjustedSize(int minWidth, int prefHeight, int maxHeight) override;

    void OnCheckListBox(wxCommandEvent& event);

private:
    VariableTreeView* view_;
};

class VariablePanel : public wxPanel {
public:
    static constexpr int ID_SEARCH = ID_VARIABLE_SEARCH;
    // Functions are hidden until the developer checks them.
    static constexpr uint32_t initialTypeMask = 0xFFFFu & ~(1u << 6);

    // type 1: globals, type 2: watch (no source), anything else: locals.
    VariablePanel(wxWindow* parent, IVariableSource* source, int type,
                  VariableRequestRegistry& registry = VariableRequestRegistry::instance(),
                  const wxString& name = "panel");

    VariableTreeView* GetView() const { return view_; }
    wxSearchCtrl* GetSearchCtrl() const { return search_; }
    wxComboCtrl* GetFilterCombo() const { return combo_; }
    CheckBoxComboPopup* GetFilterPopup() const { return popup_; }

    void OnSearchText(wxCommandEvent& event);

private:
    VariableTreeView* view_ = nullptr;
    wxSearchCtrl* search_ = nullptr;
    wxComboCtrl* combo_ = nullptr;
    CheckBoxComboPopup* popup_ = nullptr;
};

// The value of the expression under the mouse, asked of the game and shown in a tree view of its
// own; shown without taking the focus from the editor.
class PopupVarInspector : public PopupWindowBase {
public:
    explicit PopupVarInspector(wxWindow* parent,
                               VariableRequestRegistry& registry = VariableRequestRegistry::instance());
    ~PopupVarInspector() override;

    void InspectExpression(const std::string& expression, const wxPoint& position);
    VariableTreeView* GetView() const { return view_; }

    void OnVariableGetFullData(VariableGetFullDataEvent& event);

private:
    VariableRequestRegistry& registry_;
    VariableTreeView* view_ = nullptr;
    std::unique_ptr<GenericVariableSource> source_;
};
