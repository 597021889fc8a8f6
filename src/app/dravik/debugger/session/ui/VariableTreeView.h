#pragma once
// The owner-drawn view of one variable tree: rows in the columns "Name", "Value" and "Type",
// only the visible ones painted. It merges the game's answers into its tree, asks for what the
// developer expands (one request of its own on the way at a time), edits simple values and watch
// names in place and offers data breakpoints, watches and copying. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/window.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/VariableNode.h"
#include "app/dravik/debugger/session/VariableRequests.h"

class wxTextCtrl;
class wxMenu;
class VariableGetFullDataEvent;

class VariableTreeView : public wxWindow {
public:
    enum Mode : int { Locals = 0, Globals = 1, Watch = 2, Inspector = 3 };
    // Context-menu commands (ids of this window's own table).
    enum MenuId : int {
        ID_ADD_TO_WATCH = ID_VARIABLE_ADD_TO_WATCH,
        ID_ADD_DATA_BREAKPOINT = ID_VARIABLE_ADD_DATA_BREAKPOINT,
        ID_DELETE = ID_VARIABLE_DELETE,
        ID_COPY_NAME = ID_VARIABLE_COPY_NAME,
        ID_COPY_VALUE = ID_VARIABLE_COPY_VALUE,
    };
    struct Row {
        VariableNode* node = nullptr;
        int indentX = 0;
        int textX = 0;
        bool selected = false;
    };
    struct WatchRecord {
        std::string expression;
        OwnedScriptKey path;
    };

    // Metrics in device-independent pixels.
    static constexpr int minColumnWidthDip = 50;
    static constexpr int rowHeightDip = 18;
    static constexpr int headerHeightDip = 22;
    static constexpr int maxInspectorRows = 10;

    VariableTreeView(wxWindow* parent, IVariableSource* source, int mode,
                     VariableRequestRegistry& registry = VariableRequestRegistry::instance());
    ~VariableTreeView() override;

    // Merges an answer of the game; a nil key is the whole scope (nil value empties the view).
    void SetVariables(const ScriptKeyValue& answer, uint32_t maxDepth);
    void AddWatch(const ScriptKey& path);
    void RequestWatches();
    void Blank();
    void RebuildRows();
    void AutoSizeColumn(int column);
    void FitToContent();
    void SendNextRequest();
    void ToggleExpand(VariableNode* node);

    // Selection, editing and copying.
    int HitTest(const wxPoint& point) const;
    void EnsureVisible(int row);
    void SelectRange(int from, int to);
    void ClearSelection();
    void BeginEdit(int row);
    void EndEdit(bool accept);
    void CancelEdit();
    void RenameWatch(const std::string& text);
    std::string GetSelectionText() const;
    // The context menu for a row's node (built anew each time), or null where there is none.
    wxMenu* CreateContextMenu(VariableNode* node) const;

    // Fields other windows set.
    void SetStackDepth(uint32_t depth) { stackDepth_ = depth; }
    uint32_t GetStackDepth() const { return stackDepth_; }
    void SetFilterText(const std::string& lowerCased) { filterText_ = lowerCased; }
    const std::string& GetFilterText() const { return filterText_; }
    void SetTypeMask(uint32_t mask) { typeMask_ = mask; }
    uint32_t GetTypeMask() const { return typeMask_; }
    void SetNameSet(std::set<std::string> names, bool namedRootsOnly) {
        nameSet_ = std::move(names);
        namedRootsOnly_ = namedRootsOnly;
    }
    // Re-evaluates the filter over the whole tree (after the panel changed text or mask).
    void ApplyFilter();
    // Asks the registry for the node's answer on this view's behalf (the inspector's first
    // request); false when the request did not go out.
    bool RequestFullData(const ScriptKey& path, VariableNode* node) { return AskRegistry(path, node); }
    // The pending queue, for the panel's filter requests.
    VariableNode::RequestQueue& PendingQueue() { return pending_; }

    // State, for the panels and for tests.
    int GetMode() const { return mode_; }
    VariableNode& GetRoot() { return *root_; }
    const std::vector<Row>& GetRows() const { return rows_; }
    const std::map<VariableNode*, WatchRecord>& GetWatches() const { return watches_; }
    size_t OutstandingCount() const { return outstanding_.size(); }
    size_t PendingCount() const { return pending_.size(); }
    int GetAnchor() const { return anchor_; }
    int GetActiveColumn() const { return activeColumn_; }
    VariableNode* GetContextNode() const { return contextNode_; }
    void SetContextNode(VariableNode* node) { contextNode_ = node; }
    VariableNode* GetEditedNode() const { return editedNode_; }
    wxTextCtrl* GetEditControl() const { return editCtrl_; }
    wxTextCtrl* GetWatchAddControl() const { return watchAddCtrl_; }
    wxRect GetAddBox() const { return addBox_; }
    int GetRowHeight() const { return rowHeight_; }
    int GetHeaderHeight() const { return headerHeight_; }
    int GetTopRow() const;
    // Column edges: Name/Value, Value/Type, end of Type.
    int GetEdge(int which) const { return which == 0 ? nameValueEdge_ : which == 1 ? valueTypeEdge_ : typeEnd_; }
    // The texts a row shows.
    std::string NameText(const Row& row) const;
    static std::string TypeText(const ScriptValue& value);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnVariableGetFullData(VariableGetFullDataEvent& event);
    void OnAddToWatch(wxCommandEvent& event);
    void OnAddDataBreakpoint(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnCopyName(wxCommandEvent& event);
    void OnCopyValue(wxCommandEvent& event);
    void OnEditChar(wxKeyEvent& event);
    void OnEditEnter(wxCommandEvent& event);
    void OnEditKillFocus(wxFocusEvent& event);
    void OnWatchAddChar(wxKeyEvent& event);
    void OnWatchAddEnter(wxCommandEvent& event);

    static OwnedScriptKey Flatten(const ScriptKey& key);
    // The path a request for the node carries (a watch's own path spliced in).
    OwnedScriptKey RequestPath(const VariableNode* node) const;
    // Asks the registry; the pair is queued as outstanding only when the request went out.
    bool AskRegistry(const ScriptKey& path, VariableNode* node);
    void FilterTarget(VariableNode* target);
    // Drops everything that points at a node no longer in the tree.
    void ForgetDeletedNodes();
    void DeleteWatch(VariableNode* node);
    void SetTopRow(int row);
    int VisibleRowCount() const;
    void UpdateScrollbar();
    void AcceptWatchAdd();
    void UpdateAddBox();
    wxFont RowFont(const VariableNode* node) const;

    int mode_;
    IVariableSource* source_;
    VariableRequestRegistry& registry_;
    std::unique_ptr<VariableNode> root_;
    std::vector<Row> rows_;
    VariableNode::RequestQueue pending_;
    VariableNode::RequestQueue outstanding_;
    VariableNode::ChangedList changed_;
    VariableNode* contextNode_ = nullptr;
    bool doubleClickLatch_ = false;
    bool separatorDoubleClick_ = false;
    bool blank_ = false;
    bool namedRootsOnly_ = false;
    int nameValueEdge_;
    int valueTypeEdge_;
    int typeEnd_;
    bool dragName_ = false;
    bool dragValue_ = false;
    wxTextCtrl* editCtrl_ = nullptr;
    wxTextCtrl* watchAddCtrl_ = nullptr;
    VariableNode* editedNode_ = nullptr;
    std::map<VariableNode*, WatchRecord> watches_;
    std::string filterText_;
    uint32_t typeMask_ = 0xFFFF;
    uint32_t stackDepth_ = 0;
    int virtualRows_ = 2;
    int activeColumn_ = 0;
    int anchor_ = -1;
    wxRect addBox_;
    std::set<std::string> nameSet_;
    int rowHeight_;
    int headerHeight_;
    int minColumnWidth_;
    wxFont font_;
    wxFont boldFont_;

    wxDECLARE_EVENT_TABLE();
};
