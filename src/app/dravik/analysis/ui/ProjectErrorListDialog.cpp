/*
 * Runs one project-wide analysis at a time, Lua or XML, and shows its diagnostics. A button
 * handler marks the dialog as running and starts a thread that lists the project's files; the list
 * comes back to the UI thread, where StartRun hands it to the validator or the Lua analysis. The
 * answer arrives later as a ContentAnalysisEvent, which fills the list and ends the run. Stopping
 * a listing raises a generation number, by which a list already on its way is recognised as stale.
 * Export writes the diagnostics that the list's filter lets through.
 */
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cerrno>
#include <cstdio>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

namespace {

const char* readyText = "Ready.";
const char* runningText = "Analysis in progress, please wait...";

// ExportTo starts each line with this letter; a kind without one gives '?', so its line is still
// written.
char kindLetter(int32_t kind) {
    switch (kind) {
        case DiagnosticKind::Error: return 'E';
        case DiagnosticKind::Warning: return 'W';
        case DiagnosticKind::Todo: return 'T';
        case DiagnosticKind::Message: return 'I';
        case DiagnosticKind::Documentation: return 'D';
        default: return '?';
    }
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ProjectErrorListDialog, wxDialog)
    wx__DECLARE_EVT1(EVT_CONTENT_ANALYSIS, wxID_ANY, &ProjectErrorListDialog::OnContentAnalysis)
    EVT_BUTTON(ID_RUN_LUA_ANALYSIS, ProjectErrorListDialog::OnRunLuaAnalysis)
    EVT_BUTTON(ID_RUN_XML_ANALYSIS, ProjectErrorListDialog::OnRunXmlAnalysis)
wxEND_EVENT_TABLE()
    // clang-format on

    ProjectErrorListDialog::ProjectErrorListDialog(wxWindow* parent, XmlSchemaValidator& validator,
                                                   wxEvtHandler* navigationTarget)
    : wxDialog(parent, wxID_ANY, "Project Error List", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      validator_(validator) {
    SetSize(DipScale::fromDip(wxSize(900, 500), this));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const int gap = 10;
    luaButton_ = new wxButton(this, ID_RUN_LUA_ANALYSIS, "Run Lua Analysis");
    xmlButton_ = new wxButton(this, ID_RUN_XML_ANALYSIS, "Run Xml Analysis");
    row->Add(luaButton_, 0, wxRIGHT, gap);
    row->Add(xmlButton_, 0, wxRIGHT, gap);
    row->Add(new wxStaticText(this, wxID_ANY, "Status:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    status_ = new wxStaticText(this, wxID_ANY, readyText);
    row->Add(status_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    row->AddStretchSpacer(1);
    exportButton_ = new wxButton(this, wxID_ANY, "Export results to file...");
    const double scale = GetContentScaleFactor();
    exportButton_->SetBitmap(MakeExportIcon(scale));
    row->Add(exportButton_, 0);
    column->Add(row, 0, wxEXPAND | wxALL, gap);
    errorList_ = new ErrorListCtrl(this);
    errorList_->SetNavigationTarget(navigationTarget);
    column->Add(errorList_, 1, wxEXPAND);
    SetSizer(column);
    Layout();
    exportButton_->Bind(wxEVT_BUTTON, &ProjectErrorListDialog::OnExport, this);
    // Without the Lua analysis its run could never end.
    luaButton_->Enable(false);
}

ProjectErrorListDialog::~ProjectErrorListDialog() {
    // The join comes first, because the thread reads this dialog's members and queues a call on
    // it.
    StopListing();
    validator_.detachTarget(this);
    if (luaAnalysis_) luaAnalysis_->cancelRequests(this);
}

void ProjectErrorListDialog::SetLuaAnalysis(ProjectLuaAnalysis* analysis) {
    // Setting the same analysis again leaves its requests alone; a different one or null cancels
    // them at the old one, whose result would otherwise still arrive.
    if (luaAnalysis_ && luaAnalysis_ != analysis) luaAnalysis_->cancelRequests(this);
    luaAnalysis_ = analysis;
    luaButton_->Enable(!running_ && luaAnalysis_ != nullptr);
}

wxString ProjectErrorListDialog::GetStatusText() const { return status_->GetLabel(); }

void ProjectErrorListDialog::SetRunning(bool running) {
    running_ = running;
    status_->SetLabel(running ? runningText : readyText);
    // The Lua button needs an analysis as well as an idle dialog, so the end of a run does not
    // enable it when the analysis has gone.
    luaButton_->Enable(!running && luaAnalysis_ != nullptr);
    xmlButton_->Enable(!running);
    Layout();
}

void ProjectErrorListDialog::ListingEntry(void* self, std::atomic<uint8_t>* stopFlag) {
    auto* dialog = static_cast<ProjectErrorListDialog*>(self);
    std::vector<std::string> files;
    // The roots and kinds are read without a lock, as they are not written while this thread runs.
    // The stop flag is polled through the callback; a listing that returns false queues nothing.
    if (!SearchEngine::instance().listFilePaths(dialog->listingRoots_, dialog->listingKinds_, files,
                                                [stopFlag] { return *stopFlag != 0; }))
        return;
    // Queued, so it is handled on the UI thread; the dialog joins this thread before it goes.
    dialog->CallAfter([dialog, kinds = dialog->listingKinds_, generation = dialog->listingGeneration_,
                       files = std::move(files)] {
        // If the listing began at generation 4 and a project change made it 5, the queued call
        // still carries 4 and does nothing. Testing running_ alone would not do, as a new run may
        // have set it again.
        if (generation == dialog->listingGeneration_ && dialog->running_) dialog->StartRun(kinds, files);
    });
}

void ProjectErrorListDialog::StopListing() {
    // Joined before the count goes up, since the thread reads the generation when it queues its
    // list; raised earlier, the old list could carry the new number and pass as current.
    listingThread_.join();
    ++listingGeneration_;
}

void ProjectErrorListDialog::ListProjectFiles(int fileKinds) {
    StopListing();
    listingRoots_ = SearchEngine::instance().getRoots();
    listingKinds_ = fileKinds;
    // A flag left set by an earlier stop would end the new listing at once.
    listingThread_.stopFlag = 0;
    listingThread_.start(&ProjectErrorListDialog::ListingEntry, this, "Corvane Project Listing Thread",
                         Thread::priorityUnchanged, 0);
}

void ProjectErrorListDialog::StartRun(int fileKinds, const std::vector<std::string>& files) {
    if (fileKinds == Xml) {
        validator_.requestValidation(files, this);
    } else if (luaAnalysis_) {
        luaAnalysis_->requestContentAnalysis(files, this);
    } else {
        SetRunning(false);  // the Lua analysis went while the files were listed
    }
}

void ProjectErrorListDialog::OnRunLuaAnalysis(wxCommandEvent&) {
    if (!luaAnalysis_ || running_) return;
    // Comes before the listing, whose queued call starts nothing unless running_ is set.
    SetRunning(true);
    ListProjectFiles(Lua);
}

void ProjectErrorListDialog::OnRunXmlAnalysis(wxCommandEvent&) {
    if (running_) return;
    SetRunning(true);
    ListProjectFiles(Xml);
}

void ProjectErrorListDialog::OnContentAnalysis(wxCommandEvent& event) {
    auto* analysis = dynamic_cast<ContentAnalysisEvent*>(&event);
    if (!analysis) return;
    errorList_->SetDiagnostics(analysis->diagnostics);
    errorList_->UpdateList();
    SetRunning(false);
}

void ProjectErrorListDialog::ProjectChanged() {
    StopListing();
    errorList_->SetDiagnostics({});
    errorList_->UpdateList();
    SetRunning(false);
}

void ProjectErrorListDialog::OnExport(wxCommandEvent&) {
    const std::string path = AppUtil::chooseFile(this, "Export analysis results", "Text file (*.txt)|*.txt",
                                                 wxFD_SAVE | wxFD_OVERWRITE_PROMPT, nullptr, nullptr);
    if (path.empty()) return;
    (void)ExportTo(path);
}

bool ProjectErrorListDialog::ExportTo(const std::string& path) {
    NativeFile file;
    if (!file.open(path.c_str(), NativeFile::modeWrite, false)) return false;
    const int32_t mask = errorList_->GetFilterMask();
    for (const Diagnostic& diagnostic : errorList_->GetDiagnostics()) {
        // A kind is a bit number in the filter mask, so kind 3 is written when the mask has 8 set.
        // The range check keeps the shift within a positive int.
        if (diagnostic.kind < 0 || diagnostic.kind > 30 || !(mask & (1 << diagnostic.kind))) continue;
        char number[32];
        std::snprintf(number, sizeof number, "%5d  ", diagnostic.line);
        std::string line;
        line += kindLetter(diagnostic.kind);
        line += ' ';
        line += number;
        line += diagnostic.file;
        line += "  ";
        line += diagnostic.message;
        line += '\n';
        if (file.write(line.data(), uint32_t(line.size())) != int32_t(line.size()) && errno == ENOSPC)
            FileLoaderRegistry::instance().notifyIOError(path.c_str(), true);
    }
    return true;
}

wxBitmap ProjectErrorListDialog::MakeExportIcon(double scale) {
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.SetAlpha(x, y, 0);
    auto dot = [&](int x, int y) {
        image.SetRGB(x, y, 0x86, 0x86, 0x86);
        image.SetAlpha(x, y, 255);
    };
    // The box, open at its top-right corner where the arrow leaves.
    for (int x = 1; x <= 12; ++x) dot(x, 14);
    for (int y = 3; y <= 14; ++y) dot(1, y);
    for (int x = 1; x <= 6; ++x) dot(x, 3);
    for (int y = 9; y <= 14; ++y) dot(12, y);
    // The arrow from the box's middle to the corner, with its head.
    for (int i = 0; i <= 7; ++i) dot(7 + i, 8 - i);
    // The diagonal ends at (14, 1), where the two strokes of the head meet.
    for (int x = 10; x <= 14; ++x) dot(x, 1);
    for (int y = 1; y <= 5; ++y) dot(14, y);
    if (scale != 1.0 && scale > 0) {
        // Rounds to the nearest pixel: a scale of 1.3 gives 20.8 and so 21. At 1, zero or below
        // the icon stays 16 wide.
        const int side = int(16 * scale + 0.5);
        image.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image);
}
