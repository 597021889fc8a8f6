#pragma once
// The code wizard: a modal dialog whose body previews a parsed code template as Lua, with a text
// box over every field, a ":"/"." choice over every separator and a number box over every
// repeatable block. "Confirm" generates the text of the new file and its caret position.

#include <wx/dialog.h>
#include <wx/stc/stc.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dravik/editor/CodeTemplateInstance.h"

class wxFocusEvent;

// Command ids of the wizard (its own event table).
enum CodeWizardId : int {
    ID_WIZARD_NEXT_CONTROL = 6067,
    ID_WIZARD_PREVIOUS_CONTROL = 6068,
    ID_WIZARD_ADD_LOOP_INSTANCE = 6069,
    ID_WIZARD_REMOVE_LOOP_INSTANCE = 6070,
    ID_WIZARD_CONFIRM = 6071,
    ID_WIZARD_SHOW_HELP = 6072,
};

class CodeTemplateEditor : public wxStyledTextCtrl {
public:
    explicit CodeTemplateEditor(wxWindow* parent);
    ~CodeTemplateEditor() override;

    // Builds the instances of the template (the template must outlive the editor) and its preview.
    void SetTemplate(const CodeTemplateNode& root);
    // Rebuilds the preview text and moves every control over its placeholder.
    void Render();
    // Writes the final text from the controls' current values; caret gets the caret tag's offset.
    void Generate(std::string& out, int32_t& caret);

    void FocusFirst();
    void FocusNext(int step);
    void AddLoopInstance();
    void RemoveLoopInstance();

    wxWindow* currentControl() const { return currentControl_; }
    const std::vector<TemplateInstance*>& tabOrder() const { return tabOrder_; }
    TemplateInstance* instanceOf(wxWindow* control) const;
    wxWindow* controlOf(const TemplateInstance& instance) const;
    TemplateInstance* rootInstance() const { return tree_.root(); }
    int lineHeight() const { return lineHeight_; }

private:
    void ApplyLuaStyles();
    void FitSeparatorPlaceholders();
    void CreateControl(TemplateInstance& instance);
    void DiscardControl(TemplateInstance& instance);
    void FocusControl(wxWindow* control);
    void OnFieldText(wxCommandEvent& event);
    void OnLoopCount(wxCommandEvent& event);
    void OnControlFocus(wxFocusEvent& event);
    void OnSeparatorFocusLost(wxFocusEvent& event);

    TemplateInstanceTree tree_;
    std::map<wxWindow*, TemplateInstance*> controlMap_;
    std::map<const TemplateInstance*, wxWindow*> instanceControls_;
    std::set<wxWindow*> fieldSet_;
    std::vector<TemplateInstance*> tabOrder_;
    wxWindow* currentControl_ = nullptr;
    // The separator whose list was opened for the focus it holds: GTK hands the focus back to
    // the choice when its list closes, which is no new visit and must not open the list again.
    wxWindow* listOpenedFor_ = nullptr;
    int lineHeight_ = 0;
    wxFont textFont_;
    wxFont smallFont_;
};

class CodeWizardDialog : public wxDialog {
public:
    static constexpr const char* helpText =
        "Shortcuts:\nTab - focus to next input\nShift + Tab - focus to previous input\nAlt + Num+ - add loop "
        "instance\nAlt + Num- - remove loop instance\nAlt + Enter - confirm code";

    CodeWizardDialog();

    // Shows the dialog modally for the parsed template; returns when it has been closed. The
    // template must outlive the dialog.
    void SetTemplate(const CodeTemplateNode& root);

    // The generated text without the zero character that ends the template's last literal.
    [[nodiscard]] std::string FileText() const;

    CodeTemplateEditor* editor = nullptr;
    bool confirmed = false;
    int32_t caretPosition = -1;
    // Ends with the template's terminating zero character (when its last literal was reached).
    std::string result;

private:
    void OnConfirm(wxCommandEvent& event);
    void OnShowHelp(wxCommandEvent& event);
};

// Lets the user fill the parsed template in the wizard. False when the wizard was closed without
// confirming; else the new file's text (without the template's terminating zero character) and
// the caret's byte offset in it.
[[nodiscard]] bool FillInCodeWizard(const CodeTemplateNode& root, std::string& fileText, int32_t& caretPosition);
