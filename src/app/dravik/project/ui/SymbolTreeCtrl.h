#pragma once
// The symbol outline pane: a search box above a tree of the symbols of the document the symbol
// database considers current (Lua functions, or the XML elements the symbol filter selects).
// Choosing a symbol takes the editor there; the XML caret context selects the element around the
// caret. The pane is the symbol database's notify window for outlines and XML context.

#include <wx/treectrl.h>
#include <wx/window.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"

class wxSearchCtrl;

class SymbolTreeCtrl : public wxWindow {
public:
    // One shown (or filtered out) node of the stored outline.
    struct OutlineViewNode {
        const DocumentOutlineNode* node = nullptr;  // not owned
        std::string displayText;
        std::string searchText;  // lower case
        uint32_t image = 0;      // 1 for a static Lua function
        bool visible = true;
        bool collapsible = false;
        std::vector<std::unique_ptr<OutlineViewNode>> children;
        wxTreeItemId item;
    };

    class SymbolTreeData : public wxTreeItemData {
    public:
        explicit SymbolTreeData(OutlineViewNode* viewNode) : node(viewNode) {}
        OutlineViewNode* node;
    };

    // database: the program's symbol database when null.
    explicit SymbolTreeCtrl(wxWindow* parent, SymbolDatabase* database = nullptr);
    ~SymbolTreeCtrl() override;

    // Forgets the outlined document: its path, the tree and the outline.
    void Clear();

    wxSearchCtrl* GetSearchCtrl() const { return search_; }
    wxTreeCtrl* GetTree() const { return tree_; }
    const std::string& GetDocumentPath() const { return documentPath_; }

private:
    void OnFilterChanged(wxCommandEvent& event);
    void OnDocumentSymbols(wxEvent& event);
    void OnXmlContext(wxEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnTreeLeftDown(wxMouseEvent& event);

    void BuildViewTree(OutlineViewNode& view, const DocumentOutlineNode& node);
    bool MarkVisible(OutlineViewNode& view);
    void Rebuild();
    void Fill(const wxTreeItemId& parent, OutlineViewNode& view);
    void Navigate(const wxTreeItemId& item);
    void Select(const wxTreeItemId& item);

    SymbolDatabase& database_;
    wxSearchCtrl* search_ = nullptr;
    wxTreeCtrl* tree_ = nullptr;
    std::string documentPath_;
    DocumentOutlineNode outline_;
    OutlineViewNode viewRoot_;
    std::string filter_;
    std::map<std::string, wxTreeItemId> items_;
    std::vector<wxTreeItemId> collapsible_;
    bool navigating_ = true;

    wxDECLARE_EVENT_TABLE();
};
