#pragma once
// The pane that lists the local changes of the project's Subversion working copies, grouped by
// folder, and commits, updates, reverts, compares and blames them through TortoiseSVN. It shows
// what the Subversion client reports; the frame hands it every pending-changes event.

#include <wx/treectrl.h>
#include <wx/window.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class SvnClient;
class SvnPendingChangesEvent;
class wxMenu;
class wxStaticText;
class wxToolBar;

class PendingChangesCtrl : public wxWindow {
public:
    // The payload of every item but the hidden root.
    class ChangeItemData : public wxTreeItemData {
    public:
        ChangeItemData(std::string itemPath, std::string itemRoot)
            : path(std::move(itemPath)), root(std::move(itemRoot)) {}
        std::string path;  // a change's full path, or a group's folder text
        std::string root;  // the working-copy root of the change that made the item
    };

    // client: the program's Subversion client when null.
    explicit PendingChangesCtrl(wxWindow* parent, SvnClient* client = nullptr);

    // A list with an empty scope path replaces everything; otherwise the scope path's item (and
    // its group when that empties) is replaced by what the list holds.
    void SetPendingChanges(const SvnPendingChangesEvent& event);

    // The paths the list commands act on, in selection order; a folder item gives its folder
    // joined with its working-copy root.
    std::vector<std::string> GetSelectedPaths() const;

    // The list's context menu for the current selection: "&Diff" and "&Blame" only with one item.
    std::unique_ptr<wxMenu> BuildContextMenu() const;

    wxTreeCtrl* GetTree() const { return tree_; }
    wxToolBar* GetToolBar() const { return toolbar_; }
    // The "Tortoise SVN not detected" label, or null when the client found TortoiseSVN.
    wxStaticText* GetNotice() const { return notice_; }

private:
    void OnRefresh(wxCommandEvent& event);
    void OnCommitAll(wxCommandEvent& event);
    void OnUpdateAll(wxCommandEvent& event);
    void OnCommit(wxCommandEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void OnRevert(wxCommandEvent& event);
    void OnDiff(wxCommandEvent& event);
    void OnBlame(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    SvnClient& client_;
    wxToolBar* toolbar_ = nullptr;
    wxTreeCtrl* tree_ = nullptr;
    wxStaticText* notice_ = nullptr;
    std::map<std::string, wxTreeItemId> items_;
};
