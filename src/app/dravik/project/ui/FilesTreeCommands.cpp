// The file tree's commands: its context menu, new entries (also from code templates), copy and
// paste, duplicate, rename by label edit, delete, the shell and Subversion commands. They change
// the disk directly on the UI thread and keep the cache and the items in step.

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <mutex>

#include "app/common/Clipboard.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/CodeTemplateParser.h"
#include "app/dravik/editor/wizard/CodeWizardDialog.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/platform/ShellServices.h"

namespace {
// Gives the suffix that CreateNewEntry hands to makeUniqueNewName, dot included, so FileType::Lua
// yields ".lua". A type outside the three yields an empty string; folders don't come here, as the
// caller passes "" for them itself.
const char* extensionOf(uint32_t fileType) {
    switch (fileType) {
        case FileType::Scena: return ".scena";
        case FileType::Xml: return ".xml";
        case FileType::Lua: return ".lua";
        default: return "";
    }
}

// The extension is lowered first, so "Main.LUA" counts like "main.lua". The compared strings
// include the dot.
bool isIndexedExtension(const std::string& path) {
    std::string extension;
    PathUtil::getExtension(path, extension);
    extension = StringUtil::toLowerCopy(extension);
    return extension == ".lua" || extension == ".xml" || extension == ".scena";
}
}  // namespace

// Reads one folder level. A template's position in templates_ is what its menu id encodes, so the
// list must not change between building a menu and handling its command.
void FilesTreeCtrl::LoadTemplates(const std::string& folder) {
    templates_.clear();
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(folder, entries);
    for (const DirEntry& entry : entries) {
        if (entry.type != DirEntry::typeFile) continue;
        const uint32_t type = AppUtil::getFileType(entry.name);
        if (type != FileType::Lua && type != FileType::Xml && type != FileType::Scena) continue;
        // The name becomes the menu label, the joined path is what the template parser opens
        // later.
        templates_.push_back({PathUtil::join(folder, entry.name), entry.name, type});
    }
}

// Builds the menu and also sets currentItem_, the item the commands act on afterwards. Empty space
// and the hidden root give a menu with Refresh alone. The caller owns the result; svnMenu_ only
// points into it and must not be used once the menu is gone.
std::unique_ptr<wxMenu> FilesTreeCtrl::BuildContextMenu(const wxTreeItemId& item) {
    auto menu = std::make_unique<wxMenu>();
    svnMenu_ = nullptr;
    FilesCacheNode* node = item.IsOk() && item != rootItem_ ? NodeOf(item) : nullptr;
    // Falling back to the root makes the node commands harmless for a click on empty space:
    // OnMenuCommand returns when the current node is displayedTree_.
    currentItem_ = node ? item : rootItem_;
    if (node) {
        const bool inArchive = FilesCache::isInArchive(*node);
        if (node->isFolder) {
            auto* newMenu = new wxMenu;
            auto appendTemplates = [&](uint32_t type) {
                // Templates beyond the reserved id range get no entry, as their ids would run into
                // other commands. The + 1 is there because both ends belong to the range: ids 10
                // to 14 would hold 5 templates.
                const size_t count =
                    std::min<size_t>(templates_.size(), ID_TREE_TEMPLATE_LAST - ID_TREE_TEMPLATE_FIRST + 1);
                // The id is built from the index in the whole list, not within the type. With Lua,
                // Xml, Lua at 0, 1, 2 the Lua section gets FIRST + 0 and FIRST + 2, and
                // OnMenuCommand subtracts FIRST to find the template again.
                for (size_t i = 0; i < count; ++i)
                    if (templates_[i].fileType == type)
                        newMenu->Append(ID_TREE_TEMPLATE_FIRST + int(i), wxString::FromUTF8(templates_[i].name));
            };
            newMenu->Append(ID_TREE_NEW_LUA, "&Lua file");
            appendTemplates(FileType::Lua);
            newMenu->AppendSeparator();
            newMenu->Append(ID_TREE_NEW_SCENA, "&Scena file");
            appendTemplates(FileType::Scena);
            newMenu->AppendSeparator();
            newMenu->Append(ID_TREE_NEW_XML, "&Xml file");
            appendTemplates(FileType::Xml);
            newMenu->AppendSeparator();
            newMenu->Append(ID_TREE_NEW_FOLDER, "&Folder");
            // The submenu belongs to the menu from here on and is deleted with it.
            menu->Append(ID_TREE_NEW, "&New", newMenu);
            menu->Enable(ID_TREE_NEW, !inArchive);
        }
        menu->Append(ID_TREE_OPEN, "&Open");
        menu->Append(ID_TREE_OPEN_IN_EXPLORER, "Open in &Explorer");
        if (!node->isFolder) menu->Append(ID_TREE_OPEN_WITH_DEFAULT, "Open with &Default");
        menu->Append(ID_TREE_COPY_NAME, "&Copy name");
        const ShortcutRegistry& registry = ShortcutRegistry::instance();
        // Copy stays enabled inside an archive because it merely records the item; the other four
        // would write there. Paste checks the source again and refuses one from an archive.
        const struct {
            int id;
            const char* label;
            bool enabled;
        } edits[] = {
            {ID_COPY_NODE, "Copy", true},
            {ID_PASTE_NODE, "Paste", !inArchive},
            {ID_DUPLICATE_NODE, "Duplicate", !inArchive},
            {ID_RENAME_NODE, "Rename", !inArchive},
            {ID_DELETE_NODE, "Delete", !inArchive},
        };
        for (const auto& edit : edits) {
            wxMenuItem* added = menu->Append(edit.id, edit.label);
            // Uses the same context that OnKeyDown filters by, so the shortcut shown belongs to
            // the tree.
            registry.applyToMenuItem(added, ShortcutContextProjectTree);
            added->Enable(edit.enabled);
        }
        SvnClient& svn = SvnClient::instance();
        // The parent folder is tested, not the item itself, so an item that is not yet under
        // version control still gets the submenu when its folder is versioned.
        if (!inArchive && svn.isVersioned(node->parentPath)) {
            svn.queryItemStatus({node->fullPath()});
            svnMenu_ = AppUtil::appendSvnMenu(!node->isFolder);
            menu->Append(wxID_ANY, "&SVN", svnMenu_);
        }
    }
    menu->Append(ID_TREE_REFRESH, "&Refresh");
    return menu;
}

// Finds the item under the pointer or the selected one, then shows the menu for it. PopupMenu
// returns only after the menu has closed, so the local unique_ptr keeps it alive long enough.
void FilesTreeCtrl::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint position = event.GetPosition();
    wxTreeItemId item;
    if (position == wxDefaultPosition) {  // from the keyboard: at the current item
        item = GetSelection();
        wxRect rect;
        // Fails for an item scrolled out of view or hidden in a closed folder; the menu then opens
        // at the window's corner.
        if (item.IsOk() && GetBoundingRect(item, rect, true))
            position = rect.GetBottomLeft();
        else
            position = wxPoint(0, 0);
    } else {
        // The event reports screen coordinates, while HitTest and PopupMenu take client ones.
        position = ScreenToClient(position);
        int flags = 0;
        item = HitTest(position, flags);
    }
    std::unique_ptr<wxMenu> menu = BuildContextMenu(item);
    PopupMenu(menu.get(), position);
    // The submenu dies with the menu at the end of this method, so the pointer is dropped first.
    svnMenu_ = nullptr;
}

// The common gate for rename and delete: null when there is no current item, for the hidden root,
// and for anything inside an archive.
FilesCacheNode* FilesTreeCtrl::WritableCurrentNode() const {
    FilesCacheNode* node = NodeOf(currentItem_);
    if (!node || node == displayedTree_.get() || FilesCache::isInArchive(*node)) return nullptr;
    return node;
}

// Runs for menu picks and for the commands OnKeyDown synthesises, both acting on currentItem_.
// Refresh is handled before the node check because it needs no item. The disabled state of a menu
// entry does not protect the key path, so the methods called here check the node themselves.
void FilesTreeCtrl::OnMenuCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == ID_TREE_REFRESH) {
        SearchEngine::instance().requestReindex();
        // Wakes the scan thread; the new tree arrives later through OnCacheUpdated.
        wakeEvent_.signal();
        return;
    }
    FilesCacheNode* node = NodeOf(currentItem_);
    if (!node || node == displayedTree_.get()) return;
    const std::string path = node->fullPath();
    // Add is tested by itself, just as it is bound by itself in the constructor, apart from the
    // range of the other Subversion ids.
    if ((id >= ID_SVN_DIFF && id <= ID_SVN_DELETE) || id == ID_SVN_ADD) {
        SvnCommand(id);
        return;
    }
    switch (id) {
        case ID_TREE_OPEN:
            if (!node->isFolder) {
                OpenFileEvent open(EVT_OPEN_FILE);
                open.SetEventObject(this);
                open.path = path;
                open.selectInExplorer = false;
                ProcessWindowEvent(open);
            }
            return;
        case ID_TREE_OPEN_IN_EXPLORER:
            // A folder opens in the file manager; a file is shown selected in its folder.
            if (node->isFolder)
                static_cast<void>(Shell::openWithDefaultProgram(path));
            else
                Shell::showInFolder(path);
            return;
        case ID_TREE_OPEN_WITH_DEFAULT: static_cast<void>(Shell::openWithDefaultProgram(path)); return;
        case ID_TREE_COPY_NAME:
            static_cast<void>(SystemUtil::copyTextToClipboard(GetItemText(currentItem_).utf8_string()));
            return;
        // Only the item handle is kept, nothing is read from disk yet. OnCacheUpdated clears it,
        // since a rebuilt tree has new items.
        case ID_COPY_NODE: copiedItem_ = currentItem_; return;
        case ID_PASTE_NODE: Paste(); return;
        // With source and target the same item, Paste moves the target up to the parent, so the
        // copy lands beside the original.
        case ID_DUPLICATE_NODE:
            copiedItem_ = currentItem_;
            Paste();
            return;
        case ID_RENAME_NODE:
            // Merely opens the label editor; the rename on disk happens in OnEndLabelEdit.
            if (WritableCurrentNode()) EditLabel(currentItem_);
            return;
        case ID_DELETE_NODE: DeleteCurrent(); return;
        case ID_TREE_NEW_LUA: CreateNewEntry(currentItem_, FileType::Lua, ""); return;
        case ID_TREE_NEW_SCENA: CreateNewEntry(currentItem_, FileType::Scena, ""); return;
        case ID_TREE_NEW_XML: CreateNewEntry(currentItem_, FileType::Xml, ""); return;
        case ID_TREE_NEW_FOLDER: CreateNewEntry(currentItem_, FolderEntry, ""); return;
        default: break;
    }
    // The template ids: consumed even without a template, as they belong to frame commands too.
    if (id >= ID_TREE_TEMPLATE_FIRST && id <= ID_TREE_TEMPLATE_LAST) {
        const size_t index = size_t(id - ID_TREE_TEMPLATE_FIRST);
        if (index < templates_.size()) {
            // Taken by value, so the strings stay valid even if templates_ were reloaded while
            // CreateNewEntry shows its dialog.
            const FilesTreeTemplate chosen = templates_[index];
            CreateNewEntry(currentItem_, chosen.fileType, chosen.path);
        }
    }
}

// Hands the path to the client and returns. Neither the cache nor the tree items are changed here.
void FilesTreeCtrl::SvnCommand(int id) {
    FilesCacheNode* node = NodeOf(currentItem_);
    if (!node) return;
    const std::string path = node->fullPath();
    SvnClient& svn = SvnClient::instance();
    switch (id) {
        case ID_SVN_DIFF: svn.diff(path); break;
        case ID_SVN_COMMIT: svn.commit(path); break;
        case ID_SVN_BLAME: svn.blame(path, 0); break;
        case ID_SVN_LOG: svn.showLog(path); break;
        case ID_SVN_REVERT: svn.revert(path); break;
        case ID_SVN_UPDATE: svn.update(path); break;
        case ID_SVN_DELETE: svn.remove(path); break;
        case ID_SVN_ADD: svn.queueCommand(SvnCommand::Add, {path}); break;
        default: break;
    }
}

void FilesTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    // The tree's Ctrl and Alt bindings (Copy, Paste, Duplicate) are in no accelerator table and
    // the registry's dispatch leaves them out: taken here, so the keys the menu shows work.
    const ShortcutRegistry& registry = ShortcutRegistry::instance();
    // Collects the modifiers into one mask that is compared as a whole below: Ctrl+Shift+C does
    // not fire a binding for Ctrl+C.
    int flags = 0;
    if (event.ControlDown()) flags |= ShortcutCtrl;
    if (event.ShiftDown()) flags |= ShortcutShift;
    if (event.AltDown()) flags |= ShortcutAlt;
    if (event.MetaDown()) flags |= ShortcutMeta;
    bool fired = false;
    for (const ShortcutEntry& entry : registry.entries()) {
        if (!(entry.contextMask & ShortcutContextProjectTree)) continue;
        for (const wxAcceleratorEntry* binding : {&entry.binding, &entry.alternative}) {
            // Key code 0 marks an unused slot. Bindings that are not accelerators are left to
            // dispatchKey at the end.
            if (binding->GetKeyCode() == 0 || !ShortcutEntry::isAccelerator(*binding)) continue;
            if (binding->GetKeyCode() != event.GetKeyCode() || binding->GetFlags() != flags) continue;
            // Sent as an ordinary menu command, so a key and a menu pick take the same path
            // through OnMenuCommand. Once it has fired, the key event is not skipped and the tree
            // does not see the key.
            wxCommandEvent menu(wxEVT_MENU, binding->GetCommand());
            menu.SetEventObject(this);
            GetEventHandler()->ProcessEvent(menu);
            fired = true;
        }
    }
    // Unbound keys go on to the tree's own handling.
    if (!fired) registry.dispatchKey(event, this);
}

// Works in a fixed order: wizard, disk, cache node and tree item, open event, label editor. Each
// step that can fail or be cancelled returns before the next, so the tree gets no entry that was
// not created. The entry already exists when the label editor opens; cancelling the edit keeps it
// as it is named.
void FilesTreeCtrl::CreateNewEntry(const wxTreeItemId& folderItem, uint32_t fileType, const std::string& templatePath) {
    FilesCacheNode* folder = NodeOf(folderItem);
    if (!folder || !folder->isFolder || folder == displayedTree_.get() || FilesCache::isInArchive(*folder)) return;
    // Opening the folder runs OnItemExpanded, which creates the missing items of its children
    // before the new one is appended. It must come before cacheLock_ is taken below, since that
    // handler locks too.
    if (!IsExpanded(folderItem)) Expand(folderItem);
    const std::string folderPath = folder->fullPath();

    std::string text;
    int32_t caret = 0;
    if (!templatePath.empty()) {
        CodeTemplateParser parser;
        // The root node is used while its parser is still in scope. If the template cannot be
        // parsed, the text stays empty, the caret stays 0, and an empty file is created.
        if (const CodeTemplateNode* root = parser.parseFile(templatePath)) {
            // The wizard is a replaceable function; the dialog is filled in only when none was
            // set.
            if (!codeWizard_) codeWizard_ = FillInCodeWizard;
            // A cancelled wizard ends here, before anything has been written.
            if (!codeWizard_(*root, text, caret)) return;
        }
    }

    const bool isFolder = fileType == FolderEntry;
    const std::string name = FilesCache::makeUniqueNewName("newFile", isFolder ? "" : extensionOf(fileType), *folder);
    const std::string path = PathUtil::join(folderPath, name);
    // Made exclusively: an entry that appeared meanwhile is never replaced.
    if (isFolder) {
        if (!wxMkdir(wxString::FromUTF8(path))) return;
    } else {
        wxFile file;
        if (!file.Create(wxString::FromUTF8(path), false)) return;
        // Made known to the search index at once rather than at the next reindex.
        if (isIndexedExtension(path)) SearchEngine::instance().addIndexedFile(path);
        // The size is in bytes, as the text is UTF-8. The wxFile closes at the end of this branch,
        // before the event below asks for the file to be opened.
        if (!text.empty()) static_cast<void>(file.Write(text.data(), text.size()));
    }

    wxTreeItemId item;
    {
        // The scan thread reads the displayed tree under this lock when it copies the expanded
        // flags, so nodes are added only while holding it.
        std::lock_guard<CriticalSection> guard(cacheLock_);
        auto created = std::make_unique<FilesCacheNode>(name, folderPath, isFolder);
        lastCreated_ = folder->insertChild(std::move(created));
        const int icon = GetIconIndex(*lastCreated_);
        // The item's data is owned by the tree control and merely points at the node, which its
        // parent node owns.
        item = AppendItem(folderItem, wxString::FromUTF8(name), icon, icon, new FilesTreeItemData(lastCreated_));
        lastCreated_->item = item.GetID();
        // FillChildren removes a file's item when its count is 0. Starting at 1 keeps the new row,
        // even under a filter it does not match, until the counts are next computed.
        lastCreated_->matchCount = 1;
        if (folder != displayedTree_.get()) {
            // A folder that was empty may not have opened above, so it is expanded again now that
            // it has a child. The guard makes OnItemExpanded return at once; otherwise it would
            // refill the folder while the lock is held.
            expandGuard_ = true;
            Expand(folderItem);
            expandGuard_ = false;
        }
    }
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.SetEventObject(this);
    go.file = path;
    go.value = caret;
    // Marks the value as the caret position from the wizard, not as a line number.
    go.isLine = false;
    if (!isFolder) ProcessWindowEvent(go);
    // Later commands, such as a delete right after creation, then act on the new entry.
    currentItem_ = item;
    EnsureVisible(item);
    EditLabel(item);
}

// Copies on disk only and adds no node or item. The scan woken at the end finds the copy, and
// OnCacheUpdated then selects it through pendingSelection_.
void FilesTreeCtrl::Paste() {
    FilesCacheNode* source = NodeOf(copiedItem_);
    FilesCacheNode* target = NodeOf(currentItem_);
    if (!source || !target || source == displayedTree_.get() || target == displayedTree_.get()) return;
    if (FilesCache::isInArchive(*source) || FilesCache::isInArchive(*target)) return;
    // A file as target stands for its folder. The source itself as target means a copy next to it,
    // even when it is a folder.
    if (!target->isFolder || target == source) {
        target = target->parent;
        if (!target) return;  // a top-level folder
    }
    // Walks up from the target. With source "a" and target "a/b", the walk goes b, then a, and
    // stops the paste; otherwise the copy would keep descending into the folder it is filling.
    for (const FilesCacheNode* at = target; at; at = at->parent)
        if (at == source) return;  // never into itself
    const std::string name = FilesCache::makeUniqueCopyName(*target, source->name);
    const std::string destination = PathUtil::join(target->fullPath(), name);
    pendingSelection_ = destination;
    if (source->isFolder) {
        // The copy's folder is made first, exclusively, so nothing existing is written into.
        if (wxMkdir(wxString::FromUTF8(destination)))
            static_cast<void>(FileUtil::copyDirectory(source->fullPath() + "/", destination + "/"));
    } else {
        static_cast<void>(FileUtil::copyFile(source->fullPath(), destination, false));
    }
    // Requested even if the copy failed or stopped halfway, so that the tree shows what is really
    // on disk.
    SearchEngine::instance().requestReindex();
    wakeEvent_.signal();
}

// Blocks until the box is closed. The callers veto their event first, so the edit's outcome is
// settled before the nested event loop runs.
void FilesTreeCtrl::ShowRefusal(const std::string& text, const std::string& caption) {
    lastRefusal_ = text;
    wxSetCursor(wxNullCursor);
    wxMessageDialog box(this, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                        wxOK | wxICON_ERROR | wxCENTRE | wxSTAY_ON_TOP);
    box.ShowModal();
}

// Needed besides the check in OnMenuCommand, because the tree control can open the label editor by
// itself, for instance on a click on the selected item.
void FilesTreeCtrl::OnBeginLabelEdit(wxTreeEvent& event) {
    FilesCacheNode* node = NodeOf(event.GetItem());
    if (!node || node == displayedTree_.get() || FilesCache::isInArchive(*node)) event.Veto();
}

// Turns an accepted label into a rename. Names are checked first; then a versioned path goes to
// the Subversion worker and any other is moved directly. For files the event is vetoed and the
// label set by hand, as the final name can differ from the typed one; a folder's label is applied
// by the control unless vetoed.
void FilesTreeCtrl::OnEndLabelEdit(wxTreeEvent& event) {
    if (event.IsEditCancelled()) return;
    const wxTreeItemId item = event.GetItem();
    FilesCacheNode* node = NodeOf(item);
    if (!node || node == displayedTree_.get() || FilesCache::isInArchive(*node)) {
        event.Veto();
        return;
    }
    const std::string typed = event.GetLabel().utf8_string();
    // A slash would make the joined path point into another folder, turning the rename into a
    // move.
    if (typed.find('/') != std::string::npos) {
        event.Veto();
        ShowRefusal("A name cannot contain '/'.", "Invalid Name!");
        return;
    }
    std::string finalName = typed;
    if (!node->isFolder) {
        std::string oldExtension, newExtension;
        PathUtil::getExtension(node->name, oldExtension);
        PathUtil::getExtension(typed, newExtension);
        // A rename keeps the file's extension. For "main.lua", typing "start" gives "start.lua",
        // typing "start.lua" stays as typed, and typing "start.xml" gives "start.xml.lua". Case
        // counts in the comparison.
        if (oldExtension != newExtension) finalName += oldExtension;
        event.Veto();  // the label is set below, once the rename stands
    }
    const std::string oldPath = node->fullPath();
    const std::string newPath = PathUtil::join(node->parentPath, finalName);
    if (FileUtil::getPathType(newPath) == (node->isFolder ? 2 : 1)) {
        event.Veto();
        ShowRefusal(std::string(node->isFolder ? "Folder" : "File") + " with name " + finalName + " already exists.",
                    "Duplicate Name!");
        return;
    }
    const std::string oldName = node->name;
    if (oldPath == newPath) return;

    SvnClient& svn = SvnClient::instance();
    if (svn.hasWorker() && svn.isVersioned(oldPath)) {
        // The frame completes the rename when the client reports back.
        {
            std::lock_guard<CriticalSection> guard(cacheLock_);
            FilesCache::renameNode(*node, finalName, oldPath, newPath);
        }
        if (!node->isFolder) SetItemText(item, wxString::FromUTF8(finalName));
        // Remembers the pair for the completion, since the worker runs the rename later. Here the
        // node takes its new name before the disk does.
        svnRenameFrom_ = oldPath;
        svnRenameTo_ = newPath;
        svn.queueCommand(SvnCommand::Rename, {oldPath, newPath});
    } else if (FileUtil::moveFile(oldPath, newPath)) {
        {
            // The node changes only after the move has succeeded, so the cache does not name a
            // file that is not there.
            std::lock_guard<CriticalSection> guard(cacheLock_);
            FilesCache::renameNode(*node, finalName, oldPath, newPath);
        }
        if (!node->isFolder) SetItemText(item, wxString::FromUTF8(finalName));
        SearchEngine::instance().requestReindex();
        RenameFileEvent renamed(EVT_RENAME_FILE, 0);
        renamed.SetEventObject(this);
        renamed.oldPath = oldPath;
        renamed.newPath = newPath;
        // Sent with the lock released and the node already renamed, so a handler may call methods
        // of the tree that take the lock.
        ProcessWindowEvent(renamed);
    } else {
        // Nothing moved: the node and the label stay as they were, and nobody is told.
        event.Veto();
        SetItemText(item, wxString::FromUTF8(oldName));
        return;
    }
    // The new name may match the filter differently, so the counts are computed again from the
    // parent down. Rows are not added or removed here; that is FillChildren's work.
    std::lock_guard<CriticalSection> guard(cacheLock_);
    FilesCacheNode* counted = node->parent ? node->parent : node;
    FilesCache::updateMatches(*counted, filterText_, typeMask_);
}

// After the question, handles and items go first, then the entry on disk, then the node, and the
// listeners hear of it last. The node must outlive its items, because their data points at it.
void FilesTreeCtrl::DeleteCurrent() {
    FilesCacheNode* node = WritableCurrentNode();
    if (!node) return;
    wxSetCursor(wxNullCursor);
    wxMessageDialog ask(this, "Do you really want to delete selected item?", "Delete Item?",
                        wxYES_NO | wxICON_QUESTION | wxCENTRE | wxSTAY_ON_TOP);
    if (ask.ShowModal() != wxID_YES) return;
    // Copied now because removeChild below destroys the node, while the path is still needed for
    // the event.
    const std::string path = node->fullPath();
    const bool isFolder = node->isFolder;
    currentItem_ = wxTreeItemId();
    // A copied item at or below the deleted one dies with it.
    for (const FilesCacheNode* at = NodeOf(copiedItem_); at; at = at->parent)
        if (at == node) copiedItem_ = wxTreeItemId();
    // May point at the deleted node or at one below it, so it is dropped without a check.
    lastCreated_ = nullptr;
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        DeleteNodeItem(*node);
    }
    // Done without the lock, so a large folder does not hold up the scan thread.
    if (isFolder)
        static_cast<void>(FileUtil::deleteDirectory(path));
    else
        static_cast<void>(FileUtil::deleteFile(path));
    {
        std::lock_guard<CriticalSection> guard(cacheLock_);
        // A node without a parent pointer is removed from displayedTree_ itself.
        if (node->parent)
            node->parent->removeChild(node);
        else
            displayedTree_->removeChild(node);
    }
    SearchEngine::instance().requestReindex();
    DeleteFileEvent deleted(EVT_DELETE_FILE, 0);
    deleted.SetEventObject(this);
    deleted.path = path;
    ProcessWindowEvent(deleted);
}
