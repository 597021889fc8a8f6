/*
 * Connects the filter buttons and the name box to the file tree. Each input changes a filter, and
 * FillTree is then called so that the tree takes it up. filterMask_ is the one record of the
 * chosen types; the buttons and the saved state text are converted to and from it through the
 * filterTools table. Typing goes through a one-shot timer, so the tree is refilled after a pause
 * and not at each key.
 */
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/toolbar.h>

#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"

namespace {
struct FilterTool {
    int id;
    const char* label;
    uint32_t bit;
    int statePosition;  // 1-based position in the state text
    const char* mark;   // drawn on the tool's icon
};

// Rows stand in toolbar order, which differs from the order of the state text: VSL is the fifth
// button but holds position 9. Positions must stay unique and within 1..stateLength, because they
// index the text directly.
const FilterTool filterTools[] = {
    {ID_EXPLORER_FILTER_SCENA, "Filter SCENA", FileType::Scena, 1, "S"},
    {ID_EXPLORER_FILTER_XML, "Filter XML", FileType::Xml, 2, "X"},
    {ID_EXPLORER_FILTER_LUA, "Filter LUA", FileType::Lua, 3, "L"},
    {ID_EXPLORER_FILTER_TXT, "Filter TXT", FileType::Text, 4, "T"},
    {ID_EXPLORER_FILTER_VSL, "Filter VSL", FileType::Vsl, 9, "V"},
    {ID_EXPLORER_FILTER_IMAGE, "Filter Image", FileType::Image, 5, "I"},
    {ID_EXPLORER_FILTER_DENSITY_MAP, "Filter Density Map", FileType::DensityMap, 6, "D"},
    {ID_EXPLORER_FILTER_IES, "Filter IES", FileType::Ies, 7, "E"},
    {ID_EXPLORER_FILTER_SOUND, "Filter Sound", FileType::Sound, 8, "W"},
};
constexpr size_t stateLength = 9;

wxBitmap toolIcon(const char* mark, const wxSize& size) {
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    wxFont font = wxNORMAL_FONT->Bold();
    font.SetPixelSize(wxSize(0, size.y - 4));
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    const wxSize text = dc.GetTextExtent(mark);
    dc.DrawText(mark, (size.x - text.x) / 2, (size.y - text.y) / 2);
    // The bitmap has to leave the DC before it is handed on; while selected there it must not be
    // used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
}  // namespace

ProjectExplorerCtrl::ProjectExplorerCtrl(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"), searchTimer_(this) {
    SetInitialSize(wxSize(FromDIP(200), -1));
    toolbar_ = new wxToolBar(this, ID_EXPLORER_TOOLBAR, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL, "toolbar");
    const wxSize iconSize = FromDIP(wxSize(16, 16));
    toolbar_->SetToolBitmapSize(iconSize);
    for (const FilterTool& tool : filterTools)
        toolbar_->AddCheckTool(tool.id, tool.label, toolIcon(tool.mark, iconSize), wxNullBitmap, tool.label);
    searchCtrl_ = new wxSearchCtrl(this, ID_EXPLORER_SEARCH, "", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "searchCtrl");
    searchCtrl_->ShowCancelButton(true);
    searchCtrl_->ShowSearchButton(false);
    tree_ = new FilesTreeCtrl(this);
    // FileType::Other has no button, so it is added to the mask here and in ApplyMask and cannot
    // be switched off.
    tree_->SetTypeMask(filterMask_ | FileType::Other);
    tree_->FillTree();
    toolbar_->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(toolbar_, 0, wxEXPAND);
    sizer->Add(searchCtrl_, 0, wxEXPAND);
    sizer->Add(tree_, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_TIMER, &ProjectExplorerCtrl::OnSearchTimer, this, searchTimer_.GetId());

    // Binds the whole id range at once, so the filter ids must stay consecutive, with SCENA first
    // and SOUND last.
    Bind(wxEVT_TOOL, &ProjectExplorerCtrl::OnTool, this, ID_EXPLORER_FILTER_SCENA, ID_EXPLORER_FILTER_SOUND);
    Bind(wxEVT_TEXT, &ProjectExplorerCtrl::OnSearchText, this, ID_EXPLORER_SEARCH);
    Bind(wxEVT_SEARCH, &ProjectExplorerCtrl::OnSearchEnter, this, ID_EXPLORER_SEARCH);
    Bind(wxEVT_TEXT_ENTER, &ProjectExplorerCtrl::OnSearchEnter, this, ID_EXPLORER_SEARCH);
}

void ProjectExplorerCtrl::ApplyMask() {
    tree_->SetTypeMask(filterMask_ | FileType::Other);
    tree_->FillTree();
}

// With "100000001" the mask becomes Scena | Vsl. Any character but '1' counts as off.
void ProjectExplorerCtrl::SetFilterState(const std::string& text) {
    if (text.size() == stateLength) {
        filterMask_ = 0;
        for (const FilterTool& tool : filterTools)
            if (text[size_t(tool.statePosition - 1)] == '1') filterMask_ |= tool.bit;
    }
    for (const FilterTool& tool : filterTools) toolbar_->ToggleTool(tool.id, (filterMask_ & tool.bit) != 0);
    ApplyMask();
}

std::string ProjectExplorerCtrl::GetFilterState() const {
    std::string state(stateLength, '0');
    for (const FilterTool& tool : filterTools)
        if (filterMask_ & tool.bit) state[size_t(tool.statePosition - 1)] = '1';
    return state;
}

void ProjectExplorerCtrl::OnTool(wxCommandEvent& event) {
    for (const FilterTool& tool : filterTools) {
        if (tool.id != event.GetId()) continue;
        if (toolbar_->GetToolState(tool.id))
            filterMask_ |= tool.bit;
        else
            filterMask_ &= ~tool.bit;
    }
    ApplyMask();
}

// Starting the timer again while it runs restarts the 200 ms, so a quick series of keys causes one
// refill.
void ProjectExplorerCtrl::OnSearchText(wxCommandEvent&) { searchTimer_.StartOnce(200); }

void ProjectExplorerCtrl::OnSearchEnter(wxCommandEvent&) {
    if (!searchCtrl_->GetValue().empty()) tree_->OpenFirstMatch();
}

void ProjectExplorerCtrl::OnSearchTimer(wxTimerEvent&) {
    std::string text = searchCtrl_->GetValue().utf8_string();
    // Lowers ASCII letters only. The bytes of other UTF-8 characters lie outside A..Z and pass
    // unchanged, so "ÉTA" becomes "Éta".
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    tree_->SetFilterText(text);
    tree_->FillTree();
}
