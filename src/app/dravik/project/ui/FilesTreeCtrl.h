#pragma once
// The tree of the project's source folders. A background thread ("Corvane files cache thread")
// builds the file cache; the window shows the part of it that passes the name and type filters
// and creates items lazily, two levels below every visible folder.

#include <wx/treectrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dravik/project/FilesCache.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

#include "app/dravik/shell/DravikEvents.h"  // EVT_FILES_CACHE_UPDATED

class FilesTreeCtrl : public wxTreeCtrl {
public:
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
    std::string excludeText_;  // the project's, copied on the UI thread; guarded by cacheLock_
    wxMenu* svnMenu_ = nullptr;
    std::string svnRenameFrom_;
    std::string svnRenameTo_;
};
