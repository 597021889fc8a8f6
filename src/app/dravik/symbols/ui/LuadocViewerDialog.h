#pragma once
// "Luadoc Viewer": browses the engine API, the Lua built-ins and the shader exports. Left, a
// search box over two trees ("Lua" and "Shader"); right, the selected entry's title,
// description, signature and tables. The frame makes it once as its child, rebuilds it after
// every update of several files and selects entries in it. The symbol database is read only
// while rebuilding and while showing a Lua entry; everything else works on the copies in the
// two node trees.

#include <wx/dialog.h>
#include <wx/treebase.h>

#include <string>
#include <vector>

#include "app/dravik/symbols/LuadocTree.h"

class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxSearchCtrl;
class wxStaticText;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeEvent;
class SymbolDatabase;

class LuadocViewerDialog : public wxDialog {
public:
    // The tree control's item data: the node the item shows (owned by the dialog's node trees).
    class LuadocTreeData : public wxTreeItemData {
    public:
        explicit LuadocTreeData(const LuadocTreeNode* shown) : node(shown) {}
        const LuadocTreeNode* node;
    };

    // The trees stay empty until the first RebuildTrees.
    LuadocViewerDialog(wxWindow* parent, SymbolDatabase& database);

    // Copies the symbols again and rebuilds both trees under the current filter. The details and
    // the name lists point into the old nodes: they are emptied first.
    void RebuildTrees();
    // Selects the Lua entry of "Class.member", "Class:member" or "Name" on the "Lua" page (the
    // search box is cleared when the filter hides it); true when an item was selected.
    bool SelectSymbol(const char* name);
    // Selects a node of the shader tree on the "Shader" page; false when it is not shown.
    bool SelectShaderNode(const LuadocTreeNode& node);
    // Whether RebuildTrees ran at least once.
    bool IsBuilt() const { return built_; }

    // The two node trees: their children are the top-level nodes, their item the hidden root.
    LuadocTreeNode luaRoot;
    LuadocTreeNode shaderRoot;

    // The controls, for the frame and tests.
    wxSearchCtrl* GetSearchCtrl() const { return searchCtrl_; }
    wxNotebook* GetNotebook() const { return notebook_; }
    wxTreeCtrl* GetLuaTree() const { return luaTree_; }
    wxTreeCtrl* GetShaderTree() const { return shaderTree_; }
    wxStaticText* GetTitleText() const { return title_; }
    wxTextCtrl* GetDescriptionBox() const { return description_; }
    wxTextCtrl* GetSignatureBox() const { return signature_; }
    wxListCtrl* GetParameterList() const { return parameterList_; }
    wxListCtrl* GetArgumentList() const { return argumentList_; }
    wxListCtrl* GetReturnList() const { return returnList_; }
    wxListCtrl* GetChildList() const { return childList_; }
    wxListCtrl* GetMemberList() const { return memberList_; }
    wxListCtrl* GetValueList() const { return valueList_; }
    const std::string& GetFilterText() const { return filterText_; }
    // The nodes shown as rows of the child-name or member-name list.
    const std::vector<const LuadocTreeNode*>& GetListRows() const { return listRows_; }

private:
    void BuildControls();
    wxTreeCtrl* MakeTree(wxWindow* parent);
    wxListCtrl* MakeList(wxWindow* parent, wxWindowID id, long style, const std::vector<const char*>& columns);
    void FillTree(wxTreeCtrl* tree, LuadocTreeNode& root);
    void AddChildren(wxTreeCtrl* tree, LuadocTreeNode& node, bool showAll);
    void ShowDetails(const LuadocTreeNode& node);
    void ShowLuaDetails(const LuadocTreeNode& node);
    void ShowShaderDetails(const LuadocTreeNode& node);
    void ShowNameList(wxListCtrl* list, const LuadocTreeNode& node);
    void ClearDetails();
    void ClearNameLists();
    bool SelectNode(int page, wxTreeCtrl* tree, const LuadocTreeNode& node);

    void OnSearchText(wxCommandEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnFocusSearch(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);

    SymbolDatabase& database_;
    std::string filterText_;
    std::vector<const LuadocTreeNode*> listRows_;
    bool built_ = false;

    wxSearchCtrl* searchCtrl_ = nullptr;
    wxNotebook* notebook_ = nullptr;
    wxTreeCtrl* luaTree_ = nullptr;
    wxTreeCtrl* shaderTree_ = nullptr;
    wxPanel* rightPanel_ = nullptr;
    wxStaticText* title_ = nullptr;
    wxTextCtrl* description_ = nullptr;
    wxTextCtrl* signature_ = nullptr;
    wxStaticText* parametersLabel_ = nullptr;
    wxListCtrl* parameterList_ = nullptr;
    wxStaticText* argumentsLabel_ = nullptr;
    wxListCtrl* argumentList_ = nullptr;
    wxStaticText* returnsLabel_ = nullptr;
    wxListCtrl* returnList_ = nullptr;
    wxListCtrl* childList_ = nullptr;
    wxListCtrl* memberList_ = nullptr;
    wxListCtrl* valueList_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
