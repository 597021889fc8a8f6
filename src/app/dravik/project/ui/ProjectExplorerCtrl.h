#pragma once
// The project explorer panel: nine file-type filter buttons, a name filter box and the file tree.
// The frame keeps the filter state as a nine-character text with its window layout.

#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

class FilesTreeCtrl;
class wxSearchCtrl;
class wxToolBar;

// The panel's own controls; handled by its event table only (the tree handles its commands
// first), so they may share numbers with the frame's commands.
enum ProjectExplorerId : int {
    ID_EXPLORER_SEARCH = 6066,
    ID_EXPLORER_TOOLBAR = 6067,
    ID_EXPLORER_FILTER_SCENA = 6069,
    ID_EXPLORER_FILTER_XML = 6070,
    ID_EXPLORER_FILTER_LUA = 6071,
    ID_EXPLORER_FILTER_TXT = 6072,
    ID_EXPLORER_FILTER_VSL = 6073,
    ID_EXPLORER_FILTER_IMAGE = 6074,
    ID_EXPLORER_FILTER_DENSITY_MAP = 6075,
    ID_EXPLORER_FILTER_IES = 6076,
    ID_EXPLORER_FILTER_SOUND = 6077,
};

class ProjectExplorerCtrl : public wxPanel {
public:
    // All nine types.
    static constexpr uint32_t allTypes = 1790;

    explicit ProjectExplorerCtrl(wxWindow* parent);

    // Nine '0'/'1' characters (SCENA, XML, LUA, TXT, Image, Density Map, IES, Sound, VSL); a text
    // of another length keeps the current filters. Either way the tools follow the filters.
    void SetFilterState(const std::string& text);
    std::string GetFilterState() const;

    FilesTreeCtrl* GetTree() const { return tree_; }
    wxSearchCtrl* GetSearchCtrl() const { return searchCtrl_; }
    wxToolBar* GetToolBar() const { return toolbar_; }
    uint32_t GetFilterMask() const { return filterMask_; }

private:
    void ApplyMask();
    void OnTool(wxCommandEvent& event);
    void OnSearchText(wxCommandEvent& event);
    void OnSearchEnter(wxCommandEvent& event);
    void OnSearchTimer(wxTimerEvent& event);

    FilesTreeCtrl* tree_ = nullptr;
    wxSearchCtrl* searchCtrl_ = nullptr;
    wxToolBar* toolbar_ = nullptr;
    uint32_t filterMask_ = allTypes;
    wxTimer searchTimer_;
};
