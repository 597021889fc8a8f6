#pragma once
// "Project Error List": runs the Lua analysis or the XML schema validation over every file of
// the project and lists what comes back in an error list, which can be exported as text. The
// main frame makes it once, as its child, and shows it on request.

#include <wx/dialog.h>

#include <string>
#include <vector>

class ErrorListCtrl;
class XmlSchemaValidator;
class wxButton;
class wxStaticText;

// The Lua side of a project-wide run (the Lua analysis manager).
class ProjectLuaAnalysis {
public:
    virtual ~ProjectLuaAnalysis() = default;
    // The result comes to target as one ContentAnalysisEvent.
    virtual void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target) = 0;
    // No result of an earlier request reaches target after this returns.
    virtual void cancelRequests(wxEvtHandler* target) = 0;
};

class ProjectErrorListDialog : public wxDialog {
public:
    // Rows activated in the list go to navigationTarget (the frame) as file locations.
    ProjectErrorListDialog(wxWindow* parent, XmlSchemaValidator& validator, wxEvtHandler* navigationTarget);
    // Detaches from the validator and cancels the Lua requests, so no result comes afterwards.
    ~ProjectErrorListDialog() override;

    // The Lua analysis, held but not owned; without it "Run Lua Analysis" stays disabled.
    void SetLuaAnalysis(ProjectLuaAnalysis* analysis);

    // A new project has loaded: the list is emptied and the dialog is ready, also when a run
    // was still waiting for a result that a restarted analysis will never send.
    void ProjectChanged();

    // Writes one line per shown diagnostic; false (nothing written) when the file cannot be
    // created.
    [[nodiscard]] bool ExportTo(const std::string& path);

    ErrorListCtrl* GetErrorList() const { return errorList_; }
    wxString GetStatusText() const;
    bool IsRunning() const { return running_; }
    wxButton* GetLuaButton() const { return luaButton_; }
    wxButton* GetXmlButton() const { return xmlButton_; }
    wxButton* GetExportButton() const { return exportButton_; }

    // The export icon: a grey outline of a box with an arrow leaving its top-right corner.
    static wxBitmap MakeExportIcon(double scale);

private:
    void OnRunLuaAnalysis(wxCommandEvent& event);
    void OnRunXmlAnalysis(wxCommandEvent& event);
    void OnContentAnalysis(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void SetRunning(bool running);
    [[nodiscard]] std::vector<std::string> ProjectFiles(int fileKinds) const;

    XmlSchemaValidator& validator_;
    ProjectLuaAnalysis* luaAnalysis_ = nullptr;
    ErrorListCtrl* errorList_ = nullptr;
    wxButton* luaButton_ = nullptr;
    wxButton* xmlButton_ = nullptr;
    wxButton* exportButton_ = nullptr;
    wxStaticText* status_ = nullptr;
    bool running_ = false;

    wxDECLARE_EVENT_TABLE();
};
