/*
 * Shows the project's folders as a tree, kept current by a background scan. The thread sleeps on
 * wakeEvent_, copies the roots under cacheLock_, builds a new node tree without the lock, parks it
 * in waitingTree_ and queues an event; the UI thread then swaps it into displayedTree_ and creates
 * the items. A node keeps its item's id and the item's data points back at the node, so the two
 * have to be removed together. expandGuard_ marks expansions made by code, which must not be
 * recorded as the user's.
 */
#include "app/dravik/project/ui/FilesTreeCtrl.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>

#include <deque>
#include <mutex>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

namespace {
// The values are image list positions: the constructor adds the pictures in this order, and the
// corner colours are indexed the same way. A new icon needs its colour at the matching place,
// before IconCount.
enum Icon {
    IconOther,
    IconLua,
    IconXml,
    IconText,
    IconVsl,
    IconScena,
    IconImage,
    IconDensity,
    IconIes,
    IconSound,
    IconFolder,
    IconArchive,
    IconCount
};

// A 16 x 16 picture: the art provider's file or folder with a coloured corner per type.
wxBitmap makeIcon(int index, const wxSize& size) {
    // The two white entries, for IconOther and IconFolder, only hold their places; those icons get
    // no corner.
    static const wxColour corners[IconCount] = {*wxWHITE,
                                                wxColour(0, 0, 160),
                                                wxColour(0, 128, 0),
                                                wxColour(96, 96, 96),
                                                wxColour(160, 0, 160),
                                                wxColour(200, 120, 0),
                                                wxColour(0, 150, 150),
                                                wxColour(120, 80, 40),
                                                wxColour(200, 200, 0),
                                                wxColour(200, 0, 0),
                                                *wxWHITE,
                                                wxColour(150, 100, 0)};
    const bool folder = index == IconFolder || index == IconArchive;
    wxBitmap base = wxArtProvider::GetBitmap(folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_OTHER, size);
    // Without art from the provider, a plain image of the right size is used, so the list still
    // gets a picture for this index.
    wxImage image = base.IsOk() ? base.ConvertToImage() : wxImage(size.x, size.y);
    // The provider may answer with another size, but the pictures in an image list must all be
    // equally large.
    if (image.GetWidth() != size.x || image.GetHeight() != size.y) image.Rescale(size.x, size.y);
    // SetAlpha below needs an alpha channel to write to.
    if (!image.HasAlpha()) image.InitAlpha();
    if (index != IconOther && index != IconFolder) {
        // The corner's side is a third of the width, but at least 4 pixels: at 16 it is 5,
        // covering pixels 11 to 15, and at 32 it is 10.
        const int n = std::max(4, size.x / 3);
        for (int y = size.y - n; y < size.y; ++y)
            for (int x = size.x - n; x < size.x; ++x) {
                image.SetRGB(x, y, corners[index].Red(), corners[index].Green(), corners[index].Blue());
                // The art may be transparent in this corner, which would hide the colour.
                image.SetAlpha(x, y, 255);
            }
    }
    return wxBitmap(image);
}
}  // namespace

FilesTreeCtrl::FilesTreeCtrl(wxWindow* parent)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_SUNKEN | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS,
                 wxDefaultValidator, "treeCtrl") {
    const wxSize size = FromDIP(wxSize(16, 16));
    auto* images = new wxImageList(size.x, size.y, true, IconCount);
    for (int i = 0; i < IconCount; ++i) images->Add(makeIcon(i, size));
    // Assigning, unlike setting, makes the tree control the owner that deletes the list.
    AssignImageList(images);
    // An empty root stands in until the first scan, so the methods find a tree with no children
    // rather than null.
    displayedTree_ = std::make_unique<FilesCacheNode>("", "", true);
    // The thread goes straight to waiting on wakeEvent_ and scans nothing until SetRoots,
    // RequestScan or a command signals it.
    scanThread_.start(&FilesTreeCtrl::ScanThreadMain, this, "Corvane files cache thread", Thread::priorityUnchanged,
                      512 * 1024);
    SetDoubleBuffered(true);

    Bind(EVT_FILES_CACHE_UPDATED, &FilesTreeCtrl::OnCacheUpdated, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &FilesTreeCtrl::OnItemActivated, this);
    Bind(wxEVT_TREE_ITEM_EXPANDED, &FilesTreeCtrl::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &FilesTreeCtrl::OnItemCollapsed, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &FilesTreeCtrl::OnSelectionChanged, this);
    Bind(wxEVT_LEFT_DOWN, &FilesTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_CONTEXT_MENU, &FilesTreeCtrl::OnContextMenu, this);
    Bind(wxEVT_KEY_DOWN, &FilesTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &FilesTreeCtrl::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_END_LABEL_EDIT, &FilesTreeCtrl::OnEndLabelEdit, this);
    // Every id of the context menu is the tree's own but Lock, which goes on to the frame (it
    // knows the lock owner of the current editor's file and acts on that file).
    Bind(wxEVT_MENU, &FilesTreeCtrl::OnMenuCommand, this, ID_COPY_NODE, ID_DELETE_NODE);
    // A range binding takes all ids between its two ends, so the numeric order of the ids matters:
    // a new tree command reaches OnMenuCommand only if its id lies in one of these ranges or gets
    // its own binding.
    Bind(wxEVT_MENU, &FilesTreeCtrl::OnMenuCommand, this, ID_SVN_DIFF, ID_SVN_DELETE);
    Bind(wxEVT_MENU, &FilesTreeCtrl::OnMenuCommand, this, ID_SVN_ADD);
    Bind(wxEVT_MENU, &FilesTreeCtrl::OnMenuCommand, this, ID_TREE_REFRESH, ID_TREE_OPEN);

    std::string programFolder;
    // If the program's folder cannot be found, the menu simply offers no templates.
    if (PathUtil::getExecutableDir(programFolder)) LoadTemplates(PathUtil::join(programFolder, "templates"));
}

// The flag is set before the signal, so a thread woken from its wait sees it and leaves; the other
// way round it could go back to sleep and the join would hang. The join comes before the trees are
// freed, because the thread uses this object.
FilesTreeCtrl::~FilesTreeCtrl() {
    scanThread_.stopFlag = 1;
    wakeEvent_.signal();
    scanThread_.join();
    std::lock_guard<CriticalSection> guard(cacheLock_);
    displayedTree_.reset();
    waitingTree_.reset();
}

void FilesTreeCtrl::SetRoots(const std::vector<std::string>& folders) {
    // Prepared before the lock is taken, which keeps the locked part short.
    std::vector<FilesTreeRoot> roots = FilesCache::makeRoots(folders);
    auto project = ProjectModel::instance().snapshot();
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        roots_ = std::move(roots);
        excludeText_ = project ? project->excludePaths : std::string();
        // A scan that started with generation 4 sees 5 at its next check and gives up. The number
        // changes under the same lock as the roots, so a snapshot holds a matching pair.
        ++rootsGeneration_;  // a scan of the previous roots stops
    }
    SearchEngine::instance().requestReindex();
    wakeEvent_.signal();
}

// Scans the same roots again with the project's present excludes. The generation stays as it is,
// so a scan already under way is not cancelled.
void FilesTreeCtrl::RequestScan() {
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        auto project = ProjectModel::instance().snapshot();
        excludeText_ = project ? project->excludePaths : std::string();
    }
    wakeEvent_.signal();
}

// Loops until the stop flag is set, making one scan per wake-up. It touches no window functions;
// the result reaches the UI thread as a queued event.
void FilesTreeCtrl::ScanThreadMain(void* userData, std::atomic<uint8_t>* stopFlag) {
    auto* self = static_cast<FilesTreeCtrl*>(userData);
    for (;;) {
        if (*stopFlag) return;
        self->wakeEvent_.wait();
        // Checked again because the destructor's signal also ends the wait.
        if (*stopFlag) return;
        std::vector<FilesTreeRoot> roots;
        std::string excludeText;
        uint32_t generation = 0;
        {
            // Copies everything the scan needs, so the slow walk over the disk runs without the
            // lock and the UI is not blocked.
            std::lock_guard<CriticalSection> guard(self->cacheLock_);
            roots = self->roots_;
            excludeText = self->excludeText_;
            generation = self->rootsGeneration_;
        }
        // New roots or the window's end stop the scan; new roots have woken the loop already.
        std::unique_ptr<FilesCacheNode> tree = FilesCache::build(roots, FilesCache::parseExcludes(excludeText), [&] {
            return *stopFlag || self->rootsGeneration_.load() != generation;
        });
        // No tree means the scan was stopped; the top of the loop then decides between leaving and
        // waiting.
        if (!tree) continue;
        {
            std::lock_guard<CriticalSection> guard(self->cacheLock_);
            // Copied at the end rather than at the start, so folders opened or closed during the
            // scan keep that state in the new tree.
            if (self->displayedTree_) tree->copyExpandedFrom(*self->displayedTree_);
            // Replaces a tree the UI has not fetched yet, so the newest one wins.
            self->waitingTree_ = std::move(tree);
        }
        wxCommandEvent event(EVT_FILES_CACHE_UPDATED, 0);
        // wxQueueEvent may be called from this thread and takes ownership of a heap event, hence
        // the clone of the local one.
        wxQueueEvent(self, event.Clone());
    }
}

int FilesTreeCtrl::GetIconIndex(const FilesCacheNode& node) {
    // Tested before the folder flag, so a node carrying both gets the archive picture.
    if (node.isArchive) return IconArchive;
    if (node.isFolder) return IconFolder;
    switch (node.fileType) {
        case FileType::Lua: return IconLua;
        case FileType::Xml: return IconXml;
        case FileType::Text: return IconText;
        case FileType::Vsl: return IconVsl;
        case FileType::Scena: return IconScena;
        case FileType::Image: return IconImage;
        case FileType::DensityMap: return IconDensity;
        case FileType::Ies: return IconIes;
        case FileType::Sound: return IconSound;
        default: return IconOther;
    }
}

// Returns null for an invalid item and for one without data. The hidden root gives displayedTree_,
// which is why callers compare against it before changing anything.
FilesCacheNode* FilesTreeCtrl::NodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    auto* data = static_cast<FilesTreeItemData*>(GetItemData(item));
    return data ? data->node : nullptr;
}

void FilesTreeCtrl::OnCacheUpdated(wxCommandEvent&) {
    std::unique_ptr<FilesCacheNode> taken;
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        taken = std::move(waitingTree_);
    }
    if (!taken) return;  // a second event after the first took the tree
    // The items go before the old nodes do, since their data points at them. The saved handles
    // below would be dead as well.
    DeleteAllItems();
    copiedItem_ = wxTreeItemId();
    currentItem_ = wxTreeItemId();
    rootItem_ = AddRoot("Root", IconFolder, IconFolder);
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        // Frees the previous tree. The lock keeps that from happening while the scan thread is
        // copying its expanded flags.
        displayedTree_ = std::move(taken);
        displayedTree_->item = rootItem_.GetID();
        // The root is hidden and cannot be opened by the user; marking it expanded lets
        // FillChildren go on below the top folders.
        displayedTree_->expanded = true;
        SetItemData(rootItem_, new FilesTreeItemData(displayedTree_.get()));
    }
    // Called with the lock released, as FillTree takes it itself.
    FillTree();
    Refresh();
    if (!pendingSelection_.empty()) {
        const std::string path = pendingSelection_;
        // Cleared before the call, because SelectFile may set it again when the tree is still
        // empty.
        pendingSelection_.clear();
        SelectFile(path);
    }
}

void FilesTreeCtrl::FillTree() {
    std::lock_guard<CriticalSection> guard(cacheLock_);
    if (!displayedTree_ || !displayedTree_->item) return;
    // Must run before FillChildren, which decides from the match counts which rows exist and from
    // matchingFiles_ whether to open folders.
    matchingFiles_ = FilesCache::updateMatches(*displayedTree_, filterText_, typeMask_);
    FillChildren(*displayedTree_);
    // The top folders are opened on each fill. Under the guard this is neither recorded in their
    // expanded flags nor answered with another fill.
    expandGuard_ = true;
    for (auto& top : displayedTree_->children)
        if (top->item) Expand(wxTreeItemId(top->item));
    expandGuard_ = false;
}

// Removes the rows of a whole subtree but leaves the nodes, which may get items again later. A
// node without an item needs no walk, as no rows can hang below it.
void FilesTreeCtrl::DeleteNodeItem(FilesCacheNode& node) {
    if (!node.item) return;
    Delete(wxTreeItemId(node.item));
    // The items below went with it: no node may keep a dead one.
    std::deque<FilesCacheNode*> pending{&node};
    while (!pending.empty()) {
        FilesCacheNode* at = pending.front();
        pending.pop_front();
        at->item = nullptr;
        for (auto& child : at->children) pending.push_back(child.get());
    }
}

// Brings the rows below a node in line with the match counts: creates missing ones, deletes those
// filtered out and leaves the rest alone. The callers hold cacheLock_.
void FilesTreeCtrl::FillChildren(FilesCacheNode& node) {
    // A filter opens the folders by itself only while it leaves fewer than 100 files: 99 matches
    // open them, 100 do not.
    const bool autoExpand = !filterText_.empty() && matchingFiles_ < 100;
    // Counts the rows present so far, not the children. With a shown, b filtered out and c new, c
    // is inserted at position 1, right after a.
    size_t position = 0;
    for (auto& childPtr : node.children) {
        FilesCacheNode& child = *childPtr;
        // A file needs a match. A folder is also shown without one while no filter is set, so
        // empty folders stay visible.
        if (!child.item && (child.matchCount > 0 || (child.isFolder && filterText_.empty()))) {
            const int icon = GetIconIndex(child);
            wxTreeItemId item = InsertItem(wxTreeItemId(node.item), position, wxString::FromUTF8(child.name), icon,
                                           icon, new FilesTreeItemData(&child));
            child.item = item.GetID();
            ++position;
        } else if (child.item && child.matchCount == 0 && (!child.isFolder || !filterText_.empty())) {
            DeleteNodeItem(child);
        } else if (child.item) {
            ++position;
        }
        // Looks at the expanded flag of the node's parent, not of the node itself, so rows are
        // created ahead of what is open. A closed folder then has children and shows its expand
        // button.
        if (child.isFolder && child.item && (!node.parent || node.parent->expanded || autoExpand)) FillChildren(child);
    }
    if (!node.parent || !node.item) return;
    const bool shouldExpand = node.expanded || autoExpand;
    const wxTreeItemId item(node.item);
    // Under the guard, folders opened by the filter do not get their expanded flag set, so they
    // close again on the next fill after the filter is cleared.
    expandGuard_ = true;
    if (shouldExpand && !IsExpanded(item))
        Expand(item);
    else if (!shouldExpand && IsExpanded(item))
        Collapse(item);
    expandGuard_ = false;
}

// Fills the chain with the nodes from the top level down to the path's own node. On false the
// chain may hold the part that was found and must not be used. The pointers stay valid after the
// lock is released because only the UI thread replaces or edits the displayed tree.
bool FilesTreeCtrl::FindNodePath(const std::string& path, std::vector<FilesCacheNode*>& chain) {
    std::string normal = path;
    for (char& c : normal)
        if (c == '\\') c = '/';
    // A network path keeps its leading backslashes: "\\srv\x" first becomes "//srv/x" and then
    // "\\srv/x".
    if (normal.compare(0, 2, "//") == 0) normal.replace(0, 2, "\\\\");
    // Puts the slash after a drive letter where it is missing: "C:" becomes "C:/" and "C:a"
    // becomes "C:/a".
    if (normal.size() >= 2 && normal[1] == ':' && (normal.size() == 2 || normal[2] != '/')) normal.insert(2, "/");
    std::lock_guard<CriticalSection> guard(cacheLock_);
    const FilesTreeRoot* root = nullptr;
    for (const FilesTreeRoot& r : roots_)
        if (normal.compare(0, r.parentPath.size(), r.parentPath) == 0) {
            root = &r;
            break;
        }
    if (!root || !displayedTree_) return false;
    // Leaves the part below the root's parent folder: with parentPath "/home/p", the path
    // "/home/p/src/a.lua" yields "src" and "a.lua", looked up one level at a time.
    std::string rest = normal.substr(root->parentPath.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::vector<std::string> parts;
    StringUtil::split(rest, "/", parts, false, false);
    FilesCacheNode* at = displayedTree_.get();
    for (const std::string& part : parts) {
        FilesCacheNode* next = nullptr;
        for (auto& child : at->children)
            if (child->name == part) {
                next = child.get();
                break;
            }
        if (!next) return false;
        chain.push_back(next);
        at = next;
    }
    // A path equal to the parent folder itself has no parts and counts as not found.
    return !chain.empty();
}

// Takes a file out of the tree without touching the disk. Handles to its row are cleared first,
// then the row goes, then the node.
bool FilesTreeCtrl::RemoveFileNode(const std::string& path) {
    std::vector<FilesCacheNode*> chain;
    if (!FindNodePath(path, chain)) return false;
    FilesCacheNode* node = chain.back();
    for (wxTreeItemId* kept : {&currentItem_, &copiedItem_})
        if (kept->IsOk() && node->item == kept->GetID()) *kept = wxTreeItemId();
    DeleteNodeItem(*node);
    std::lock_guard<CriticalSection> guard(cacheLock_);
    // A chain of one is a top-level node, whose owner is displayedTree_.
    FilesCacheNode* parent = chain.size() >= 2 ? chain[chain.size() - 2] : displayedTree_.get();
    if (parent) parent->removeChild(node);
    return true;
}

void FilesTreeCtrl::SelectFile(const std::string& path) {
    std::vector<FilesCacheNode*> chain;
    if (!FindNodePath(path, chain)) {
        // Before the first scan has arrived the tree is empty; the path is kept and OnCacheUpdated
        // tries again.
        if (displayedTree_ && displayedTree_->children.empty()) pendingSelection_ = path;
        return;
    }
    // Goes from the top down without the guard, so each expansion runs OnItemExpanded, which
    // records the flag and creates the rows the next step needs.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (!chain[i]->expanded && chain[i]->item) Expand(wxTreeItemId(chain[i]->item));
    // A file hidden by the filter has no item, and the selection then stays as it is.
    if (chain.back()->item) {
        const wxTreeItemId item(chain.back()->item);
        EnsureVisible(item);
        SelectItem(item);
    }
}

// Searches level by level, so the file nearest to the top wins: c/y.lua is opened before
// a/b/x.lua. Nodes without a row are passed over together with everything below them.
void FilesTreeCtrl::OpenFirstMatch() {
    if (filterText_.empty() || !displayedTree_) return;
    std::deque<FilesCacheNode*> queue{displayedTree_.get()};
    while (!queue.empty()) {
        FilesCacheNode* node = queue.front();
        queue.pop_front();
        for (auto& child : node->children) {
            if (!child->item) continue;
            if (!child->isFolder) {
                SelectItem(wxTreeItemId(child->item));
                OpenFileEvent open(EVT_OPEN_FILE);
                open.SetEventObject(this);
                open.path = child->fullPath();
                open.selectInExplorer = false;
                ProcessWindowEvent(open);
                return;
            }
            queue.push_back(child.get());
        }
    }
}

void FilesTreeCtrl::OnItemActivated(wxTreeEvent& event) {
    FilesCacheNode* node = NodeOf(event.GetItem());
    if (node && !node->isFolder) {
        OpenFileEvent open(EVT_OPEN_FILE);
        open.SetEventObject(this);
        open.path = node->fullPath();
        open.selectInExplorer = false;
        ProcessWindowEvent(open);
    }
    // Lets the control do its own part too, such as opening or closing a folder.
    event.Skip();
}

void FilesTreeCtrl::OnItemExpanded(wxTreeEvent& event) {
    // Expansions made by code end here. Their callers may already hold the lock and do their own
    // filling.
    if (expandGuard_) return;
    if (FilesCacheNode* node = NodeOf(event.GetItem())) {
        // The scanner reads the flags under the lock when it carries them into a new cache.
        std::lock_guard<CriticalSection> guard(cacheLock_);
        node->expanded = true;
        FillChildren(*node);
    }
}

void FilesTreeCtrl::OnItemCollapsed(wxTreeEvent& event) {
    if (expandGuard_) return;
    if (FilesCacheNode* node = NodeOf(event.GetItem())) {
        // Only the flag changes; the rows below stay and are there again when the folder is
        // reopened.
        std::lock_guard<CriticalSection> guard(cacheLock_);
        node->expanded = false;
    }
}

void FilesTreeCtrl::OnSelectionChanged(wxTreeEvent& event) {
    // Keeps the current item in step with keyboard movement, so shortcuts act on the selected row.
    currentItem_ = event.GetItem();
    event.Skip();
}

void FilesTreeCtrl::OnLeftDown(wxMouseEvent& event) {
    int flags = 0;
    // A click on empty space yields an invalid item, after which the node commands do nothing.
    // Skipping the event is needed for the control to select and expand as usual.
    currentItem_ = HitTest(event.GetPosition(), flags);
    event.Skip();
}
