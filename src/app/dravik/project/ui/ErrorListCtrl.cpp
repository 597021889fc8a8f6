/*
 * Shows diagnostics in a virtual list with one toggle button per kind, and mirrors errors and
 * warnings as two signs on its notebook tab. diagnostics_ holds the full set; UpdateList filters
 * it by filterMask_ into rows_, from which the list fetches its cells on demand. rows_ points into
 * diagnostics_, so UpdateList must run after every change to that set. Activating a row sends a
 * go-to-location event to the notebook's parent, which requires an earlier SetNotebook.
 */
#include "app/dravik/project/ui/ErrorListCtrl.h"

#include <wx/aui/auibook.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"

namespace {

// clang-format off
const char* const error_xpm[] = {
    "16 16 5 1", ". c None", "r c #FF0000", "p c #FFB4B4", "k c #000000", "w c #FFFFFF",
    ".....kkkkkk.....",
    "...kkpppppkk....",
    "..kpprrrrrppk...",
    ".kprrrrrrrrrpk..",
    ".kprwwrrrwwrpk..",
    "kprrwwwrwwwrrpk.",
    "kprrrwwwwwrrrpk.",
    "kprrrrwwwrrrrpk.",
    "kprrrwwwwwrrrpk.",
    "kprrwwwrwwwrrpk.",
    ".kprwwrrrwwrpk..",
    ".kprrrrrrrrrpk..",
    "..kpprrrrrppk...",
    "...kkpppppkk....",
    ".....kkkkkk.....",
    "................"};
const char* const warning_xpm[] = {
    "16 16 5 1", ". c None", "y c #FDE93B", "o c #FDCA15", "b c #FFCC14", "k c #40403D",
    ".......kk.......",
    "......kyyk......",
    "......kyyk......",
    ".....kyyyyk.....",
    ".....kykkyk.....",
    "....kyykkyyk....",
    "....kyykkyyk....",
    "...kyyykkyyyk...",
    "...kyyykkyyyk...",
    "..kooookkoooob..",
    "..koooooooooob..",
    ".kooooookkoooobk",
    ".kooooookkoooook",
    "kbbbbbbbbbbbbbbk",
    "kkkkkkkkkkkkkkkk",
    "................"};
const char* const todo_xpm[] = {
    "16 16 2 1", ". c None", "g c #1FB122",
    "................",
    "..............g.",
    ".............gg.",
    "............ggg.",
    "...........ggg..",
    "..........ggg...",
    ".g.......ggg....",
    ".gg.....ggg.....",
    ".ggg...ggg......",
    "..ggg.ggg.......",
    "...ggggg........",
    "....ggg.........",
    ".....g..........",
    "................",
    "................",
    "................"};
const char* const message_xpm[] = {
    "16 16 3 1", ". c None", "b c #44AEE3", "w c #FFFFFF",
    ".....bbbbbb.....",
    "...bbbbbbbbbb...",
    "..bbbbbwwbbbbb..",
    ".bbbbbbwwbbbbbb.",
    ".bbbbbbbbbbbbbb.",
    "bbbbbbwwwbbbbbbb",
    "bbbbbbbwwbbbbbbb",
    "bbbbbbbwwbbbbbbb",
    "bbbbbbbwwbbbbbbb",
    "bbbbbbbwwbbbbbbb",
    ".bbbbbbwwbbbbbb.",
    ".bbbbbwwwwbbbbb.",
    "..bbbbbbbbbbbb..",
    "...bbbbbbbbbb...",
    ".....bbbbbb.....",
    "................"};
const char* const documentation_xpm[] = {
    "16 16 2 1", ". c None", "k c #000000",
    "..kkkkkkkkk.....",
    "..k.......kk....",
    "..k.......k.k...",
    "..k.......kkkk..",
    "..k..........k..",
    "..k.kkkkkkk..k..",
    "..k..........k..",
    "..k.kkkkkkk..k..",
    "..k..........k..",
    "..k.kkkkkkk..k..",
    "..k..........k..",
    "..k.kkkkk....k..",
    "..k..........k..",
    "..k..........k..",
    "..kkkkkkkkkkkk..",
    "................"};
// clang-format on

// A 16-pixel icon, scaled by the window's content scale factor when that is not 1.
wxImage icon(const wxWindow* window, const char* const* xpm) {
    wxImage image(xpm);
    // InitAlpha turns the XPM's transparent colour into an alpha channel. This comes before the
    // scaling so that the edges blend instead of picking up the mask colour.
    if (!image.HasAlpha()) image.InitAlpha();
    const double scale = window->GetContentScaleFactor();
    // Rounded to whole pixels: a factor of 1.25 gives 20 and 1.5 gives 24.
    if (scale != 1.0) image.Rescale(int(16 * scale + 0.5), int(16 * scale + 0.5), wxIMAGE_QUALITY_HIGH);
    return image;
}

// Must hold before a kind is used as an index into toggles_ or as a shift count for the filter
// mask.
bool knownKind(int32_t kind) { return kind >= 0 && kind < ErrorListCtrl::kindCount; }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ErrorListCtrl, wxWindow)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, ErrorListCtrl::OnItemActivated)
    EVT_TOGGLEBUTTON(ID_ERRORS_TOGGLE_TODOS, ErrorListCtrl::OnToggleTodos)
    EVT_TOGGLEBUTTON(ID_ERRORS_TOGGLE_MESSAGES, ErrorListCtrl::OnToggleMessages)
    EVT_TOGGLEBUTTON(ID_ERRORS_TOGGLE_WARNINGS, ErrorListCtrl::OnToggleWarnings)
    EVT_TOGGLEBUTTON(ID_ERRORS_TOGGLE_ERRORS, ErrorListCtrl::OnToggleErrors)
    EVT_TOGGLEBUTTON(ID_ERRORS_TOGGLE_DOCUMENTATION, ErrorListCtrl::OnToggleDocumentation)
wxEND_EVENT_TABLE()
// clang-format on

ErrorListCtrl::ListCtrl::ListCtrl(ErrorListCtrl* owner)
    : wxListCtrl(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL, wxDefaultValidator,
                 "listCtrl"),
      owner_(owner) {}

// The virtual list calls this for the cells it draws, so nothing is stored per row. Column 0 holds
// only the icon and gets empty text.
wxString ErrorListCtrl::ListCtrl::OnGetItemText(long item, long column) const {
    const Diagnostic* diagnostic = owner_->GetRow(item);
    if (!diagnostic) return wxString();
    switch (column) {
        case 1:
            // Lines are stored from 0 and shown from 1.
            return wxString::Format("%d", diagnostic->line + 1);
        case 2:
            return wxString::FromUTF8(diagnostic->message);
        case 3: {
            std::string name;
            // Only the file name is shown; activating the row uses the full path.
            PathUtil::getFileName(diagnostic->file, name, true);
            return wxString::FromUTF8(name);
        }
        default:
            return wxString();
    }
}

int ErrorListCtrl::ListCtrl::OnGetItemColumnImage(long item, long column) const {
    const Diagnostic* diagnostic = owner_->GetRow(item);
    if (!diagnostic || column != 0) return -1;
    // The kind itself is the index into the image list, so the order in which the constructor adds
    // the images must follow the kinds' values.
    return diagnostic->kind;
}

ErrorListCtrl::ErrorListCtrl(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    const wxImage warning = icon(this, warning_xpm);
    const wxImage error = icon(this, error_xpm);
    warningIcon_ = wxBitmap(warning);
    errorIcon_ = wxBitmap(error);
    // The grey versions stand on the tab for a kind that has no diagnostics.
    warningGrey_ = wxBitmap(warning.ConvertToGreyscale());
    errorGrey_ = wxBitmap(error.ConvertToGreyscale());
    const wxSize size = warningIcon_.GetSize();
    auto* images = new wxImageList(size.x, size.y, true, 8);
    for (const char* const* xpm : {error_xpm, warning_xpm, todo_xpm, message_xpm, documentation_xpm})
        images->Add(wxBitmap(icon(this, xpm)));

    list_ = new ListCtrl(this);
    // AssignImageList hands the images to the list control, which deletes them; SetImageList would
    // leave that to this class.
    list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
    for (const char* heading : {"", "Line", "Message", "File"})
        list_->AppendColumn(heading, wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    // Bound to the list and not to this window, since the columns must follow the width of the
    // list itself.
    list_->Bind(wxEVT_SIZE, &ErrorListCtrl::OnListSize, this);

    struct Toggle {
        const char* label;
        int id;
        int kind;
    };
    const Toggle toggles[] = {{"TODOs", ID_ERRORS_TOGGLE_TODOS, DiagnosticKind::Todo},
                              {"Messages", ID_ERRORS_TOGGLE_MESSAGES, DiagnosticKind::Message},
                              {"Warnings", ID_ERRORS_TOGGLE_WARNINGS, DiagnosticKind::Warning},
                              {"Errors", ID_ERRORS_TOGGLE_ERRORS, DiagnosticKind::Error},
                              {"Documentation", ID_ERRORS_TOGGLE_DOCUMENTATION, DiagnosticKind::Documentation}};
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (const Toggle& toggle : toggles) {
        auto* button = new wxToggleButton(this, toggle.id, toggle.label, wxDefaultPosition, wxDefaultSize, 0,
                                          wxDefaultValidator, "check");
        button->SetValue(true);
        // Stored by kind, not by button position, so that SetFilterMask and GetToggle find the
        // right button although the buttons stand in another order.
        toggles_[toggle.kind] = button;
        buttons->Add(button, 0);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(buttons, 0);
    sizer->Add(list_, 2, wxEXPAND);
    SetSizer(sizer);

    // Transparent wherever both signs are.
    wxImage tab(size.x * 2, size.y);
    tab.InitAlpha();
    // New alpha data is opaque, so it is cleared to 0. It has one byte per pixel: for 16-pixel
    // icons 32 * 16 = 512 bytes.
    memset(tab.GetAlpha(), 0, size_t(size.x) * 2 * size.y);
    tabBitmap_ = wxBitmap(tab);
}

void ErrorListCtrl::SetNotebook(wxAuiNotebook* notebook) {
    // Null is allowed and detaches the list: activating a row then does nothing and no tab is
    // drawn.
    notebook_ = notebook;
    target_ = notebook && notebook->GetParent() ? notebook->GetParent()->GetEventHandler() : nullptr;
}

// Returns null for any row outside the current ones, including the -1 the toolkit uses for no
// item, so callers need only one check.
const Diagnostic* ErrorListCtrl::GetRow(long row) const {
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[row] : nullptr;
}

wxToggleButton* ErrorListCtrl::GetToggle(int kind) const { return knownKind(kind) ? toggles_[kind] : nullptr; }

void ErrorListCtrl::ShowDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    SetDiagnostics(diagnostics);
    UpdateList();
}

void ErrorListCtrl::UpdateList() {
    // The count drops to zero before rows_ is emptied, so the list does not believe in rows that
    // are gone.
    list_->SetItemCount(0);
    rows_.clear();
    bool errors = false, warnings = false;
    for (const Diagnostic& diagnostic : diagnostics_) {
        // A kind this list has no toggle for is never shown.
        if (knownKind(diagnostic.kind) && (filterMask_ & (1 << diagnostic.kind))) rows_.push_back(&diagnostic);
        // Taken from all diagnostics, not just the visible rows: hiding errors with the toggle
        // leaves the error sign on the tab lit.
        errors |= diagnostic.kind == DiagnosticKind::Error;
        warnings |= diagnostic.kind == DiagnosticKind::Warning;
    }
    list_->SetItemCount(long(rows_.size()));
    list_->Refresh();
    // The tab is redrawn only when one of its signs changes, not on each new list.
    if (errors != hasErrors_ || warnings != hasWarnings_) {
        hasErrors_ = errors;
        hasWarnings_ = warnings;
        UpdatePageBitmap();
    }
}

void ErrorListCtrl::UpdatePageBitmap() {
    if (!notebook_) return;
    const int page = notebook_->GetPageIndex(this);
    // The list can exist before it is added as a page, or after it was removed; there is no tab to
    // draw on then.
    if (page == wxNOT_FOUND) return;
    const wxSize size = warningIcon_.GetSize();
    wxImage tab(size.x * 2, size.y);
    tab.InitAlpha();
    memset(tab.GetAlpha(), 0, size_t(size.x) * 2 * size.y);
    // The warning sign takes the left half and the error sign the right. Compose mode works out
    // the resulting alpha too, so the signs become visible on the transparent ground while their
    // own clear corners stay clear.
    tab.Paste((hasWarnings_ ? warningIcon_ : warningGrey_).ConvertToImage(), 0, 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
    tab.Paste((hasErrors_ ? errorIcon_ : errorGrey_).ConvertToImage(), size.x, 0, wxIMAGE_ALPHA_BLEND_COMPOSE);
    tabBitmap_ = wxBitmap(tab);
    notebook_->SetPageBitmap(page, tabBitmap_);
}

void ErrorListCtrl::SetFilterMask(int32_t mask) {
    filterMask_ = mask;
    // SetValue sends no toggle event, so the handlers below do not flip the bits back while the
    // buttons are brought into line with the mask.
    for (int kind = 0; kind < kindCount; ++kind) toggles_[kind]->SetValue((mask & (1 << kind)) != 0);
    UpdateList();
}

void ErrorListCtrl::OnItemActivated(wxListEvent& event) {
    const Diagnostic* diagnostic = GetRow(event.GetIndex());
    if (!target_ || !diagnostic) return;
    // The file and the line, still counted from 0, are copied into the event before it is sent.
    // ProcessEvent runs the handler at once, and the diagnostic is not used afterwards, so the
    // handler may replace the list.
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, GetId());
    go.SetEventObject(this);
    go.file = diagnostic->file;
    go.value = diagnostic->line;
    go.isLine = true;
    target_->ProcessEvent(go);
}

// Called after the button has already changed its own state, so only the mask has to follow. The
// two stay in step because each click flips one bit; code that changes the mask directly should go
// through SetFilterMask.
void ErrorListCtrl::Flip(int32_t bit) {
    filterMask_ ^= bit;
    UpdateList();
}

void ErrorListCtrl::OnToggleTodos(wxCommandEvent&) { Flip(4); }
void ErrorListCtrl::OnToggleMessages(wxCommandEvent&) { Flip(8); }
void ErrorListCtrl::OnToggleWarnings(wxCommandEvent&) { Flip(2); }
void ErrorListCtrl::OnToggleErrors(wxCommandEvent&) { Flip(1); }
void ErrorListCtrl::OnToggleDocumentation(wxCommandEvent&) { Flip(16); }

void ErrorListCtrl::OnListSize(wxSizeEvent& event) {
    list_->SetColumnWidth(0, FromDIP(30));
    list_->SetColumnWidth(1, FromDIP(50));
    list_->SetColumnWidth(3, FromDIP(180));
    // The message column takes what the fixed ones leave: 30 + 50 + 180 = 260, so a list 800
    // pixels wide at normal scale gives it 540. A change to one of those widths must be carried
    // into this sum.
    list_->SetColumnWidth(2, event.GetSize().x - FromDIP(260));
    // The generic list lays out its header and rows in its own size handler.
    event.Skip();
}
