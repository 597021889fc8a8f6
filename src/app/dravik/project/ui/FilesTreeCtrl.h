#pragma once
// The tree of the project's source folders. A background thread ("Corvane files cache thread")
// builds the file cache; the window shows the part of it that passes the name and type filters
// and creates items lazily, two levels below every visible folder.

#include <wx/treectrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/project/FilesCache.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

#include "app/dravik/shell/DravikEvents.h"  // EVT_FILES_CACHE_UPDATED

struct CodeTemplateNode;
class wxMenu;

// Menu ids of the tree's context menu (Copy, Paste, Duplicate, Rename and Delete are the shared
// ID_*_NODE commands). They overlap frame commands; the tree consumes every id of its menu.
enum FilesTreeId : int {
    ID_TREE_REFRESH = 6067,
    ID_TREE_OPEN_IN_EXPLORER = 6068,
    ID_TREE_OPEN_WITH_DEFAULT = 6069,
    ID_TREE_NEW = 6070,
    ID_TREE_NEW_LUA = 6071,
    ID_TREE_NEW_SCENA = 6072,
    ID_TREE_NEW_XML = 6073,
    ID_TREE_TEMPLATE_FIRST = 6074,
    ID_TREE_TEMPLATE_LAST = 6174,  // 101 templates at most
    ID_TREE_NEW_FOLDER = 6175,
    ID_TREE_COPY_NAME = 6176,
    ID_TREE_OPEN = 6177,
};

// A code template offered in the New submenu.
struct FilesTreeTemplate {
    std::string path;
    std::string name;
    uint32_t fileType = 0;  // Lua, Xml or Scena
};

class FilesTreeCtrl : public wxTreeCtrl {
public:
    // The file type CreateNewEntry takes for a folder.
    static constexpr uint32_t FolderEntry = 1;

    // Fills a parsed template in (by default the code wizard dialog): false when the user closed
    // it without confirming; else the new file's bytes and the caret's byte offset in them.
    using CodeWizard = std::function<bool(const CodeTemplateNode& root, std::string& result, int32_t& caret)>;

    class FilesTreeItemData : public wxTreeItemData {
    public:
        explicit FilesTreeItemData(FilesCacheNode* cacheNode) : node(cacheNode) {}
        FilesCacheNode* node;  // not owned
    };

    explicit FilesTreeCtrl(wxWindow* parent);
    ~FilesTreeCtrl() override;

    // The source folders to show; the exclude paths are copied from the project here, on the
    // UI thread, and handed to the scanner under the cache lock.
    void SetRoots(const std::vector<std::string>& folders);
    // Scans again with the current roots.
    void RequestScan();
    void SelectFile(const std::string& path);
    void FillTree();
    void OpenFirstMatch();
    [[nodiscard]] bool FindNodePath(const std::string& path, std::vector<FilesCacheNode*>& chain);

    void SetFilterText(const std::string& lowerText) { filterText_ = lowerText; }
    const std::string& GetFilterText() const { return filterText_; }
    void SetTypeMask(uint32_t mask) { typeMask_ = mask; }
    uint32_t GetTypeMask() const { return typeMask_; }
    int32_t GetMatchingFiles() const { return matchingFiles_; }
    wxTreeItemId GetCurrentItem() const { return currentItem_; }
    CriticalSection& GetCacheLock() { return cacheLock_; }
    static int GetIconIndex(const FilesCacheNode& node);

    // Deletes the file's item and, under the cache lock, its cache node; false when the cache
    // does not hold the path.
    bool RemoveFileNode(const std::string& path);
    // The "&SVN" submenu while the context menu shows it, else null: the frame enables its
    // items when the item status arrives.
    wxMenu* GetSvnMenu() const { return svnMenu_; }
    // The Subversion rename this tree asked for; the frame finishes it when the client reports.
    const std::string& GetSvnRenameFrom() const { return svnRenameFrom_; }
    const std::string& GetSvnRenameTo() const { return svnRenameTo_; }
    void ClearSvnRename() {
        svnRenameFrom_.clear();
        svnRenameTo_.clear();
    }

    // Commands of the context menu and the keys (they act on the current item).
    // The templates: known files (Lua, XML, scene) of folder, in listing order.
    void LoadTemplates(const std::string& folder);
    const std::vector<FilesTreeTemplate>& GetTemplates() const { return templates_; }
    // Replaces the code wizard dialog (tests answer for the user).
    void SetCodeWizard(CodeWizard wizard) { codeWizard_ = std::move(wizard); }
    // The context menu for item (an invalid item: the empty space); it makes item current.
    [[nodiscard]] std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& item);
    void SetCurrentItem(const wxTreeItemId& item) { currentItem_ = item; }
    // A new file of fileType (FolderEntry: a folder) in folderItem's folder, from the
    // template when templatePath is not empty; opened at once with its label in edit.
    void CreateNewEntry(const wxTreeItemId& folderItem, uint32_t fileType, const std::string& templatePath);
    // The message shown instead of a rename (duplicate name or a name with '/'), for tests.
    const std::string& GetLastRefusal() const { return lastRefusal_; }

private:
    static void ScanThreadMain(void* userData, std::atomic<uint8_t>* stopFlag);
    void FillChildren(FilesCacheNode& node);
    // Deletes a node's item; the items below it go with it, so their nodes forget them too.
    void DeleteNodeItem(FilesCacheNode& node);
    FilesCacheNode* NodeOf(const wxTreeItemId& item) const;

    void OnCacheUpdated(wxCommandEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);

    // The node of the current item when it may change the disk (not inside an archive).
    FilesCacheNode* WritableCurrentNode() const;
    void Paste();
    void DeleteCurrent();
    void SvnCommand(int id);
    void ShowRefusal(const std::string& text, const std::string& caption);

    wxTreeItemId rootItem_;
    wxTreeItemId currentItem_;
    wxTreeItemId copiedItem_;
    std::unique_ptr<FilesCacheNode> displayedTree_;
    std::string filterText_;
    int32_t matchingFiles_ = 0;
    uint32_t typeMask_ = 0xFFFFFFFFu;
    Thread scanThread_;
    WaitObject wakeEvent_;
    bool expandGuard_ = false;
    CriticalSection cacheLock_;
    std::unique_ptr<FilesCacheNode> waitingTree_;
    std::string pendingSelection_;
    std::vector<FilesTreeRoot> roots_;
    std::atomic<uint32_t> rootsGeneration_{0};  // grows with every SetRoots
    std::string excludeText_;  // the project's, copied on the UI thread; guarded by cacheLock_
    wxMenu* svnMenu_ = nullptr;
    std::string svnRenameFrom_;
    std::string svnRenameTo_;
    std::vector<FilesTreeTemplate> templates_;
    CodeWizard codeWizard_;
    FilesCacheNode* lastCreated_ = nullptr;
    std::string lastRefusal_;
};
