#pragma once
// The "Find Results" page: the hits of every find in files as a read-only outline, one header
// line per search (newest on top), one line per file, one line per hit. Searches and files fold
// and unfold with a margin click or a double click; a double click on a hit opens its file at
// that line through the frame. The view never talks to the search engine: the frame hands it
// the matches of a finished search.

#include <memory>
#include <string>
#include <vector>

#include <wx/stc/stc.h>

#include "app/dravik/search/SearchTypes.h"

class wxMenu;

// The context menu's ids. They are handled here and never travel on to the frame, whose commands
// of the same numbers must not run from this view.
enum SearchResultCtrlId : int {
    ID_SEARCH_RESULTS_EXPAND_ALL = 6067,
    ID_SEARCH_RESULTS_COLLAPSE_ALL = 6068,
    ID_SEARCH_RESULTS_CLEAR_ALL = 6069,
};

struct SearchResultNode {
    enum Kind : int { Search = 0, File = 1, Hit = 2, Root = 3 };

    std::vector<std::unique_ptr<SearchResultNode>> children;  // in sorted order, the reverse of the shown order
    SearchResultNode* parent = nullptr;
    int kind = Root;
    std::string text;  // the line as shown, without its line end
    // File lines: the path as the matches give it. Kept here because the shown line is cut at
    // 255 bytes, so a deep path could not be read back from it.
    std::string path;
    int line = 0;         // hits: the match's line, counted from 1 (0 when it starts on a line end)
    int matchOffset = 0;  // hits: where the matched text starts in `text`
    int matchLength = 0;
    bool expanded = true;
};

class SearchResultCtrl : public wxStyledTextCtrl {
public:
    // Styles of the outline's lines.
    static constexpr int StyleSearch = 39;
    static constexpr int StyleFirstSearch = 40;  // the header at the top of the document
    static constexpr int StyleFile = 41;
    static constexpr int StyleMatch = 42;
    // Markers of folded (plus) and unfolded (minus) searches and files.
    static constexpr int MarkerFolded = 0;
    static constexpr int MarkerUnfolded = 1;

    explicit SearchResultCtrl(wxWindow* parent);
    ~SearchResultCtrl() override;

    // Adds one search on top, folds the older ones and redraws. The matches are not changed and
    // no reference to them is kept.
    void ShowResults(const std::vector<SearchMatch>& matches, const std::string& searchText);

    struct NodeAt {
        SearchResultNode* node = nullptr;
        int line = 0;
        int endLine = 0;  // the line after the node's shown lines
    };
    // The node shown on the line of a document position; no node past the last node line.
    NodeAt FindNodeAtPosition(int position);
    // Folds or unfolds a search or file; opens the file of a hit at its line.
    void ActivateNode(const NodeAt& at);

    // The context menu's commands: every search and file unfolded, or folded; every search gone.
    void ExpandAllNodes();
    void CollapseAllNodes();
    void ClearAllSearches();

    // The context menu's items.
    static wxMenu* CreateContextMenu();

    const SearchResultNode& GetRoot() const { return *root_; }

private:
    void FullRedraw();
    void RenderNodes(SearchResultNode& node, int position);
    void SetExpandedAll(bool expanded);

    void OnDoubleClick(wxMouseEvent& event);
    void OnMarginClick(wxStyledTextEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnExpandAll(wxCommandEvent& event);
    void OnCollapseAll(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);

    std::unique_ptr<SearchResultNode> root_;

    wxDECLARE_EVENT_TABLE();
};
