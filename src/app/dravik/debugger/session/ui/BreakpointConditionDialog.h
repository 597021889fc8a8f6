#pragma once
// Edits the conditions of one breakpoint copy: for a data breakpoint also its variable; for
// every breakpoint a value condition (path, comparator, typed value) and a hit-count condition.
// Ends with ID_DIALOG_OK only after the texts parsed; the copy reaches the manager only then.

#include <functional>

#include <wx/dialog.h>

#include "app/dravik/debugger/session/BreakpointManager.h"

class wxCheckBox;
class wxComboBox;
class wxTextCtrl;

class BreakpointConditionDialog : public wxDialog {
public:
    BreakpointConditionDialog(wxWindow* parent, BreakpointManager::Entry& entry);

    // Applies the controls to the entry; false when a text does not parse (the entry keeps what
    // it had).
    bool Validate() override;
    // What a failed validation shows; by default the error message box.
    static std::function<void()>& ValidationErrorHook();
    // Type names by type number; the combo box offers the first four in its own order.
    static const char* const typeNames[11];

    wxTextCtrl* GetDataVariable() const { return dataVariable_; }
    wxCheckBox* GetExpressionBox() const { return expressionBox_; }
    wxComboBox* GetTypeBox() const { return typeBox_; }
    wxTextCtrl* GetConditionVariable() const { return conditionVariable_; }
    wxComboBox* GetComparatorBox() const { return comparatorBox_; }
    wxTextCtrl* GetConditionValue() const { return conditionValue_; }
    wxCheckBox* GetHitCountBox() const { return hitCountBox_; }
    wxComboBox* GetHitComparatorBox() const { return hitComparatorBox_; }
    wxTextCtrl* GetHitCount() const { return hitCount_; }

private:
    void Fill();
    void EnableExpression(bool on);
    void EnableHitCount(bool on);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    BreakpointManager::Entry& entry_;
    wxTextCtrl* dataVariable_ = nullptr;
    wxCheckBox* expressionBox_ = nullptr;
    wxComboBox* typeBox_ = nullptr;
    wxTextCtrl* conditionVariable_ = nullptr;
    wxComboBox* comparatorBox_ = nullptr;
    wxTextCtrl* conditionValue_ = nullptr;
    wxCheckBox* hitCountBox_ = nullptr;
    wxComboBox* hitComparatorBox_ = nullptr;
    wxTextCtrl* hitCount_ = nullptr;
};
