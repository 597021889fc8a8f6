#pragma once
// "Project Error List": runs the Lua analysis or the XML schema validation over every file of
// the project and lists what comes back in an error list, which can be exported as text. The
// main frame makes it once, as its child, and shows it on request.

#include <wx/dialog.h>

#include "base/Thread.h"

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
    // A run starts with the project's files of its kinds, listed on the listing thread (a search
    // root may be a huge folder); StartRun gets them on the UI thread.
    void ListProjectFiles(int fileKinds);
    void StartRun(int fileKinds, const std::vector<std::string>& files);
    // Stops a listing still going; its list is never used.
    void StopListing();
    static void ListingEntry(void* self, std::atomic<uint8_t>* stopFlag);

    XmlSchemaValidator& validator_;
    ProjectLuaAnalysis* luaAnalysis_ = nullptr;
    ErrorListCtrl* errorList_ = nullptr;
    wxButton* luaButton_ = nullptr;
    wxButton* xmlButton_ = nullptr;
    wxButton* exportButton_ = nullptr;
    wxStaticText* status_ = nullptr;
    bool running_ = false;

    // The listing's order, written before the thread starts and read by it alone.
    std::vector<std::string> listingRoots_;
    int listingKinds_ = 0;
    uint32_t listingGeneration_ = 0;  // a list of an older generation is dropped
    Thread listingThread_;

    wxDECLARE_EVENT_TABLE();
};
