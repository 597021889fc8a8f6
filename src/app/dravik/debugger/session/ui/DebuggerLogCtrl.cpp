/*
 * Shows the main log and any opened log files as notebook pages, and keeps the file pages in step
 * with the disk. openFiles_ maps each file page to its path, and watchedFolders_ counts the pages
 * per folder so that one watch serves them all. A change event puts its page in pendingReloads_
 * and starts the timer, whose handler reads the file again or drops the page if the file no longer
 * opens. Closing a page must clear it from all this state before the notebook deletes the control.
 * A double-click goes another way: the line is parsed for a Lua file and number, and a location
 * event is sent.
 */
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"

#include <algorithm>
#include <cstdlib>

#include <wx/aui/auibook.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/fswatcher.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/io/NativeFile.h"

wxString utf8ToWindowText(const char* text, size_t length) {
    std::string_view bytes(text, length);
    // FromUTF8 gives an empty string for malformed input, so an empty result from non-empty bytes
    // means that the conversion failed. Valid text, the usual case, returns here without the
    // detour through UTF-16.
    wxString direct = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!direct.empty() || bytes.empty()) return direct;
    // Not valid UTF-8: decode with replacement characters and encode again.
    std::u16string wide;
    StringUtil::utf8ToWide(bytes, wide);
    std::string clean;
    StringUtil::utf16ToUtf8(wide, clean);
    return wxString::FromUTF8(clean.data(), clean.size());
}

// The page events are matched by ID_LOG_NOTEBOOK, so the notebook must be created with that id.
// Context menu events from the text pages arrive here because they propagate to parent windows.
wxBEGIN_EVENT_TABLE(DebuggerLogCtrl, wxWindow) EVT_CONTEXT_MENU(DebuggerLogCtrl::OnContextMenu)
    EVT_MENU(ID_LOG_CLEAR, DebuggerLogCtrl::OnClear)
        EVT_AUINOTEBOOK_PAGE_CHANGING(ID_LOG_NOTEBOOK, DebuggerLogCtrl::OnPageChanging)
            EVT_AUINOTEBOOK_PAGE_CLOSE(ID_LOG_NOTEBOOK, DebuggerLogCtrl::OnPageClose)
                EVT_FSWATCHER(wxID_ANY, DebuggerLogCtrl::OnFileSystemEvent)
                    EVT_TIMER(wxID_ANY, DebuggerLogCtrl::OnReloadTimer) wxEND_EVENT_TABLE()

                        DebuggerLogCtrl::DebuggerLogCtrl(wxWindow* parent, const wxString& name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name) {
    notebook_ = new wxAuiNotebook(this, ID_LOG_NOTEBOOK, wxDefaultPosition, wxDefaultSize, wxAUI_NB_DEFAULT_STYLE);
    mainLog_ = NewTextPage();
    addPage_ = new wxWindow(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    // "Main Log" goes in first and "+" last. OnContextMenu counts on index 0 being the main log,
    // and the code that inserts or removes file pages counts on "+" being at the end.
    notebook_->AddPage(mainLog_, "Main Log", false);
    notebook_->AddPage(addPage_, "+", false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 2, wxEXPAND);
    SetSizer(sizer);
    reloadTimer_.SetOwner(this);
}

DebuggerLogCtrl::~DebuggerLogCtrl() {
    // The watcher goes first, so that it cannot report another change and start the timer again
    // after the stop.
    watcher_.reset();
    reloadTimer_.Stop();
}

wxTextCtrl* DebuggerLogCtrl::NewTextPage() {
    auto* page = new wxTextCtrl(notebook_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, "text");
    // Bound on each page, since mouse events do not propagate from a child to its parent.
    page->Bind(wxEVT_LEFT_DCLICK, &DebuggerLogCtrl::OnTextDoubleClick, this);
    return page;
}

void DebuggerLogCtrl::AppendText(const char* text, uint32_t length) {
    if (!text || length == 0) return;
    mainLog_->AppendText(utf8ToWindowText(text, length));
}

void DebuggerLogCtrl::OnContextMenu(wxContextMenuEvent& event) {
    // Never skipped: the text controls' own menus do not appear.
    if (notebook_->GetSelection() != 0) return;
    wxMenu menu;
    menu.Append(ID_LOG_CLEAR, "&Clear");
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard has no mouse position and reports wxDefaultPosition. That
    // value is passed on as it is, because converting it would turn it into an ordinary point.
    at = at == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(at);
    PopupMenu(&menu, at);
}

void DebuggerLogCtrl::OnClear(wxCommandEvent&) { mainLog_->Clear(); }

// Finds the first ".lua:" and splits there. For "data/a.lua:12: oops" the match is at 6, so the
// file is the first 10 characters, "data/a.lua", and the number read from offset 11 is 12, giving
// line index 11. Without a match the outputs stay untouched.
bool DebuggerLogCtrl::ParseSourceLine(const std::string& lineText, std::string& file, int32_t& lineIndex) {
    const size_t at = lineText.find(".lua:");
    if (at == std::string::npos) return false;
    const long number = std::strtol(lineText.c_str() + at + 5, nullptr, 10);
    file = lineText.substr(0, at + 4);
    // No digits read as 0; the line index never goes below the first line.
    lineIndex = number > 1 ? int32_t(std::min<long>(number - 1, INT32_MAX)) : 0;
    return true;
}

void DebuggerLogCtrl::GoToSourceOfLine(wxTextCtrl* page, const std::string& lineText) {
    std::string file;
    int32_t lineIndex = 0;
    if (!ParseSourceLine(lineText, file, lineIndex)) return;
    const std::string path = ProjectModel::instance().fromGamePath(file);
    // Text before the file name on the line becomes part of the path, so a line is followed only
    // if the result is a known file; otherwise the double-click does nothing.
    if (!CallstackGrid::IsKnownFile(path)) return;
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.SetEventObject(page);
    go.file = path;
    go.value = lineIndex;
    go.isLine = true;
    page->GetEventHandler()->ProcessEvent(go);
}

void DebuggerLogCtrl::OnTextDoubleClick(wxMouseEvent& event) {
    // Not skipped: the double-click does not select a word.
    auto* page = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    if (!page) return;
    wxTextCoord column = 0, row = 0;

    // The row is used as a line number below, so a failed hit test or a negative row ends here.
    if (page->HitTest(event.GetPosition(), &column, &row) == wxTE_HT_UNKNOWN || row < 0) return;
    const std::string lineText = page->GetLineText(row).utf8_string();
    GoToSourceOfLine(page, lineText);
}

// Succeeds only if every byte was read. An empty file counts as a failure, as does one above
// INT32_MAX bytes, since the result of read is compared as a signed 32-bit number. After a short
// read out is already resized, so callers must ignore it on false.
bool DebuggerLogCtrl::ReadWholeFile(const std::string& path, std::string& out) {
    NativeFile file;
    if (!file.open(path.c_str(), NativeFile::modeRead, false)) return false;
    const int64_t size = file.getSize();
    if (size <= 0 || size > INT32_MAX) return false;
    out.resize(size_t(size));
    return file.read(out.data(), uint32_t(size)) == int32_t(size);
}

void DebuggerLogCtrl::OnPageChanging(wxAuiNotebookEvent& event) {
    const int selection = event.GetSelection();
    if (selection == wxNOT_FOUND || notebook_->GetPage(size_t(selection)) != addPage_) {
        event.Skip();
        return;
    }
    // The "+" tab acts as a button: the veto keeps the current page selected, even if the dialog
    // is cancelled. The selection made by OpenLogFile targets the new page, so it passes through
    // the branch above.
    event.Veto();
    wxString chosen;
    if (chooser_) {
        chosen = chooser_();
    } else {
        wxFileDialog dialog(this, _("Open Log File"), wxEmptyString, wxEmptyString, "Text files (*.txt)|*.txt",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.GetPath();
    }
    if (!chosen.empty()) OpenLogFile(chosen);
}

// Creates the watcher on first need and keeps it for later folders. A false result does not stop a
// file from opening; its page is just not watched.
bool DebuggerLogCtrl::EnsureWatcher() {
    if (watcher_) return true;
    // The watcher attaches to the running event loop.
    if (!wxEventLoopBase::GetActive()) {
        LOG_WARNING("Log view: no event loop yet; open log files are not watched for changes\n");
        return false;
    }
    watcher_ = std::make_unique<wxFileSystemWatcher>();
    watcher_->SetOwner(this);
    return true;
}

bool DebuggerLogCtrl::OpenLogFile(const wxString& chosenPath) {
    const std::string path = PathUtil::getNormalizedSeparators(chosenPath.utf8_string());
    std::string name;
    PathUtil::getFileName(path, name, true);
    std::string content;
    // Read before the page is made, so a failure leaves the notebook and the maps unchanged.
    if (!ReadWholeFile(path, content)) return false;
    wxTextCtrl* page = NewTextPage();
    page->AppendText(utf8ToWindowText(content.data(), content.size()));
    // Inserted just before "+": with only the two fixed pages the count is 2 and the new page gets
    // index 1.
    notebook_->InsertPage(notebook_->GetPageCount() - 1, page, wxString::FromUTF8(name), false);
    openFiles_[page] = path;
    std::string folder;
    PathUtil::getDirectory(path, folder);
    // Only the first page of a folder adds a watch. A second file from the same folder raises the
    // count to 2 and shares it.
    if (++watchedFolders_[folder] == 1 && EnsureWatcher())
        watcher_->Add(wxFileName::DirName(wxString::FromUTF8(folder)), wxFSW_EVENT_ALL);
    notebook_->SetSelection(size_t(notebook_->GetPageIndex(page)));
    return true;
}

// Takes the path of a file, not of its folder. Callers pass the string held in openFiles_, so they
// must call this before erasing that entry. With two pages in a folder the first release leaves a
// count of 1 and the watch stays; the second removes both.
void DebuggerLogCtrl::ReleaseFolder(const std::string& path) {
    std::string folder;
    PathUtil::getDirectory(path, folder);
    auto it = watchedFolders_.find(folder);
    if (it == watchedFolders_.end()) return;
    if (--it->second <= 0) {
        if (watcher_) watcher_->Remove(wxFileName::DirName(wxString::FromUTF8(folder)));
        watchedFolders_.erase(it);
    }
}

void DebuggerLogCtrl::OnPageClose(wxAuiNotebookEvent& event) {
    const int index = event.GetSelection();
    wxWindow* page = index == wxNOT_FOUND ? nullptr : notebook_->GetPage(size_t(index));
    // The two fixed pages cannot be closed. Every other page came from NewTextPage, which is why
    // the cast below holds.
    if (!page || page == mainLog_ || page == addPage_) {
        event.Veto();
        return;
    }
    // The notebook must not land on "+".
    if (size_t(index) + 2 == notebook_->GetPageCount()) notebook_->SetSelection(size_t(index - 1));
    auto it = openFiles_.find(static_cast<wxTextCtrl*>(page));
    if (it != openFiles_.end()) {
        ReleaseFolder(it->second);
        openFiles_.erase(it);
    }
    // The page is about to be destroyed, so a reload still waiting for the timer must not keep its
    // pointer.
    pendingReloads_.erase(std::remove(pendingReloads_.begin(), pendingReloads_.end(), page), pendingReloads_.end());
    event.Skip();  // the notebook deletes the page
}

void DebuggerLogCtrl::OnFileSystemEvent(wxFileSystemWatcherEvent& event) {
    if (event.GetChangeType() != wxFSW_EVENT_MODIFY) return;
    // The watch covers whole folders, so events for other files arrive too. Separators are
    // normalized as in OpenLogFile, because the paths are compared as plain strings.
    const std::string path = PathUtil::getNormalizedSeparators(event.GetPath().GetFullPath().utf8_string());
    for (const auto& [page, pagePath] : openFiles_) {
        if (pagePath == path) {
            pendingReloads_.push_back(page);
            // StartOnce restarts a running timer, so the 100 ms count from the latest event.
            reloadTimer_.StartOnce(100);
            return;
        }
    }
}

void DebuggerLogCtrl::OnReloadTimer(wxTimerEvent&) {
    std::vector<wxTextCtrl*> pages;
    // The swap empties the member first, so pages reported from here on are collected for the next
    // run.
    pages.swap(pendingReloads_);
    // A burst lists the same page several times. Sorting brings equal pointers together, as unique
    // only removes neighbours.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (wxTextCtrl* page : pages) {
        auto it = openFiles_.find(page);
        if (it == openFiles_.end()) continue;
        // The probe tells a file that cannot be opened, whose page is closed, from one that opens
        // but is empty or not fully readable, whose page keeps its old text.
        NativeFile probe;
        if (!probe.open(it->second.c_str(), NativeFile::modeRead, false)) {
            // With five pages, index 3 is the last one before "+". If it is selected, the
            // selection moves to 2 first, so that deleting it does not bring up "+".
            const int index = notebook_->GetPageIndex(page);
            if (index == notebook_->GetSelection() && size_t(index) + 2 == notebook_->GetPageCount())
                notebook_->SetSelection(size_t(index - 1));
            // The page's folder is released too, so its watch ends with its last page.
            ReleaseFolder(it->second);
            // Erased after ReleaseFolder, which reads the path through this entry, and before
            // DeletePage, which destroys the control used as the key.
            openFiles_.erase(it);
            notebook_->DeletePage(size_t(index));
            continue;
        }
        probe.close();
        std::string content;
        if (!ReadWholeFile(it->second, content)) continue;
        page->Clear();
        page->AppendText(utf8ToWindowText(content.data(), content.size()));
        ++reloadCount_;
    }
}
