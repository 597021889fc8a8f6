#pragma once
// The pane that lists analysis results (errors, warnings, to-dos, messages, documentation
// findings) with a toggle per kind, and draws its own tab icon: a warning and an error sign, each
// in colour while such findings exist. Its owner replaces the diagnostics and rebuilds the rows:
// the frame with the current document's, the project error list dialog with the project's.

#include <wx/bitmap.h>
#include <wx/listctrl.h>
#include <wx/window.h>

#include <cstdint>
#include <vector>

#include "app/dravik/analysis/Diagnostic.h"
#include "app/dravik/analysis/ErrorList.h"

class wxAuiNotebook;
class wxToggleButton;

class ErrorListCtrl : public wxWindow, public ErrorList {
public:
    // Bit (1 << kind) set shows that kind; every kind at first.
    static constexpr int32_t allKinds = 31;
    static constexpr int kindCount = 5;

    // The virtual list that reads its rows from the panel.
    class ListCtrl : public wxListCtrl {
    public:
        ListCtrl(ErrorListCtrl* owner);
        wxString OnGetItemText(long item, long column) const override;
        int OnGetItemColumnImage(long item, long column) const override;

    private:
        ErrorListCtrl* owner_;
    };

    explicit ErrorListCtrl(wxWindow* parent);

    // The tool notebook whose page this panel is: activation goes to its parent, and the panel
    // draws that page's icon. Without it rows cannot be activated and no icon is drawn.
    void SetNotebook(wxAuiNotebook* notebook);
    // Where activated rows go as file locations when the panel is not a notebook page (the
    // project error list dialog sends them to the frame).
    void SetNavigationTarget(wxEvtHandler* target) { target_ = target; }

    void SetDiagnostics(std::vector<Diagnostic> diagnostics) { diagnostics_ = std::move(diagnostics); }
    const std::vector<Diagnostic>& GetDiagnostics() const { return diagnostics_; }
    // Rebuilds the visible rows from the diagnostics and the filter mask, in the owner's order.
    void UpdateList();
    // Redraws the hosting notebook tab's icon from the has-errors and has-warnings flags.
    void UpdatePageBitmap();
    void ShowDiagnostics(const std::vector<Diagnostic>& diagnostics) override;

    int32_t GetFilterMask() const { return filterMask_; }
    // Sets the mask and the five toggles from its bits 0 to 4, then rebuilds the rows.
    void SetFilterMask(int32_t mask);

    bool HasErrors() const { return hasErrors_; }
    bool HasWarnings() const { return hasWarnings_; }
    // The diagnostic shown in a row, or null past the visible rows.
    const Diagnostic* GetRow(long row) const;
    size_t GetRowCount() const { return rows_.size(); }
    ListCtrl* GetList() const { return list_; }
    wxToggleButton* GetToggle(int kind) const;
    const wxBitmap& GetTabBitmap() const { return tabBitmap_; }

private:
    void OnItemActivated(wxListEvent& event);
    void OnToggleTodos(wxCommandEvent& event);
    void OnToggleMessages(wxCommandEvent& event);
    void OnToggleWarnings(wxCommandEvent& event);
    void OnToggleErrors(wxCommandEvent& event);
    void OnToggleDocumentation(wxCommandEvent& event);
    void OnListSize(wxSizeEvent& event);
    void Flip(int32_t bit);

    std::vector<Diagnostic> diagnostics_;
    std::vector<const Diagnostic*> rows_;
    ListCtrl* list_ = nullptr;
    wxToggleButton* toggles_[kindCount] = {};  // by kind
    int32_t filterMask_ = allKinds;
    bool hasErrors_ = false;
    bool hasWarnings_ = false;
    wxBitmap warningIcon_, errorIcon_, warningGrey_, errorGrey_, tabBitmap_;
    wxAuiNotebook* notebook_ = nullptr;
    wxEvtHandler* target_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
