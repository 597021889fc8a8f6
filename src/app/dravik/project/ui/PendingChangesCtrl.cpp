/*
 * Shows pending Subversion changes as a tree of files, grouped by sub folder under a hidden root,
 * with a toolbar for whole working copies and a context menu for the selection. SetPendingChanges
 * turns an event into tree items, either rebuilding everything or replacing one path, and items_
 * maps paths and group names to their items so that a later event finds them. The data attached to
 * an item holds its path and root, from which GetSelectedPaths makes the arguments of the
 * commands. The command handlers only pass requests to the client; they leave the tree alone, and
 * its rows change when SetPendingChanges is called.
 */
#include "app/dravik/project/ui/PendingChangesCtrl.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/shell/DravikEvents.h"

namespace {

// clang-format off
const char* const refresh_xpm[] = {
    "16 16 2 1", ". c None", "b c #2C6FD0",
    "................",
    ".....bbbbbb.....",
    "...bbb....bbb.b.",
    "..bb........bbb.",
    "..b........bbbb.",
    ".bb.............",
    ".b..............",
    ".b..............",
    "..............b.",
    "..............b.",
    ".............bb.",
    ".bbbb........b..",
    ".bbb........bb..",
    ".b.bbb....bbb...",
    ".....bbbbbb.....",
    "................"};
const char* const commitAll_xpm[] = {
    "16 16 2 1", ". c None", "g c #27A844",
    "................",
    "..........g.....",
    "..........gg....",
    "..........ggg...",
    "...ggggggggggg..",
    "..gggggggggggg..",
    ".gggggggggggg...",
    ".ggg......gg....",
    ".gg.......g.....",
    ".gg.............",
    ".gg.............",
    ".gg.............",
    ".gg.............",
    ".gg.............",
    "................",
    "................"};
const char* const updateAll_xpm[] = {
    "16 16 2 1", ". c None", "g c #27A844",
    "................",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "..gggggggggggg..",
    "...gggggggggg...",
    "....gggggggg....",
    ".....gggggg.....",
    "......gggg......",
    ".......gg.......",
    "................",
    "................",
    "................"};
const char* const added_xpm[] = {
    "16 16 2 1", ". c None", "g c #27A844",
    "................",
    "................",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "..gggggggggggg..",
    "..gggggggggggg..",
    "..gggggggggggg..",
    "..gggggggggggg..",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "......gggg......",
    "................",
    "................"};
const char* const modified_xpm[] = {
    "16 16 4 1", ". c None", "y c #E8B020", "k c #303030", "p c #E07080",
    "................",
    "............pp..",
    "...........pppp.",
    "..........kpppk.",
    ".........yykpk..",
    "........yyyyk...",
    ".......yyyyk....",
    "......yyyyk.....",
    ".....yyyyk......",
    "....yyyyk.......",
    "...yyyyk........",
    "..kyyyk.........",
    "..kkyk..........",
    "..kkk...........",
    "..k.............",
    "................"};
const char* const deleted_xpm[] = {
    "16 16 2 1", ". c None", "r c #D02828",
    "................",
    "................",
    "..rr........rr..",
    "..rrr......rrr..",
    "...rrr....rrr...",
    "....rrr..rrr....",
    ".....rrrrrr.....",
    "......rrrr......",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrr..rrr....",
    "...rrr....rrr...",
    "..rrr......rrr..",
    "..rr........rr..",
    "................",
    "................"};
const char* const conflicted_xpm[] = {
    "16 16 3 1", ". c None", "r c #D02828", "w c #FFFFFF",
    ".......rr.......",
    "......rrrr......",
    "......rrrr......",
    ".....rrwwrr.....",
    ".....rrwwrr.....",
    "....rrrwwrrr....",
    "....rrrwwrrr....",
    "...rrrrwwrrrr...",
    "...rrrrwwrrrr...",
    "..rrrrrwwrrrrr..",
    "..rrrrrrrrrrrr..",
    ".rrrrrrwwrrrrrr.",
    ".rrrrrrwwrrrrrr.",
    "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr",
    "................"};
const char* const external_xpm[] = {
    "16 16 3 1", ". c None", "b c #2C6FD0", "w c #FFFFFF",
    "................",
    ".bbbbbbbbbbbbbb.",
    ".bwwwwwwwwwwwwb.",
    ".bwwwwwwwbbbbwb.",
    ".bwwwwwwwwbbbwb.",
    ".bwwwwwwwbbbbwb.",
    ".bwwwwwwbbbwbwb.",
    ".bwwwwwbbbwwwwb.",
    ".bwwwwbbbwwwwwb.",
    ".bwwwbbbwwwwwwb.",
    ".bwwwwbwwwwwwwb.",
    ".bwwwwwwwwwwwwb.",
    ".bwwwwwwwwwwwwb.",
    ".bbbbbbbbbbbbbb.",
    "................",
    "................"};
const char* const missing_xpm[] = {
    "16 16 2 1", ". c None", "m c #8E3CC8",
    "................",
    ".....mmmmmm.....",
    "....mmmmmmmm....",
    "...mmm....mmm...",
    "...mm......mm...",
    "...........mm...",
    "..........mmm...",
    ".........mmm....",
    "........mmm.....",
    ".......mmm......",
    ".......mm.......",
    ".......mm.......",
    "................",
    ".......mm.......",
    ".......mm.......",
    "................"};
const char* const other_xpm[] = {
    "16 16 2 1", ". c None", "k c #000000",
    "................",
    "..kkkkkkkkk.....",
    "..k.......kk....",
    "..k.......k.k...",
    "..k.......kkkk..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..kkkkkkkkkkkk..",
    "................",
    "................"};
// clang-format on

enum { FolderImage = 7 };

// A 16-pixel picture, scaled by the window's content scale factor when that is not 1.
wxBitmap picture(const wxWindow* window, const char* const* xpm) {
    // At scale 1 the picture is kept pixel for pixel. Otherwise the side is rounded to the nearest
    // pixel: a scale of 1.5 gives 24, and 1.1 gives 17.6, so 18.
    wxImage image(xpm);
    const double scale = window->GetContentScaleFactor();
    if (scale != 1.0) image.Rescale(int(16 * scale + 0.5), int(16 * scale + 0.5), wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// Without a client of its own the window uses the shared SvnClient instance.
PendingChangesCtrl::PendingChangesCtrl(wxWindow* parent, SvnClient* client)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      client_(client ? *client : SvnClient::instance()) {
    toolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTB_FLAT | wxTB_NODIVIDER | wxTB_HORIZONTAL, "toolbar");
    // This first picture also sets the size for the toolbar and the image list; the others come
    // from the same function and so have the same size.
    const wxBitmap refresh = picture(this, refresh_xpm);
    toolbar_->SetToolBitmapSize(refresh.GetSize());
    toolbar_->AddTool(ID_PENDING_REFRESH, "Refresh", refresh, "Refresh");
    toolbar_->AddTool(ID_PENDING_COMMIT_ALL, "Commit", picture(this, commitAll_xpm), "Commit All");
    toolbar_->AddTool(ID_PENDING_UPDATE_ALL, "Update", picture(this, updateAll_xpm), "Update All");
    // Realize has to follow the last AddTool, since it is what lays the added tools out.
    toolbar_->Realize();

    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 10000),
                           wxTR_HIDE_ROOT | wxTR_MULTIPLE | wxTR_NO_BUTTONS | wxTR_NO_LINES | wxBORDER_SUNKEN,
                           wxDefaultValidator, "treeCtrl");
    const wxSize imageSize = refresh.GetSize();
    auto* images = new wxImageList(imageSize.x, imageSize.y, true, 8);
    // The order is a contract: SetPendingChanges uses a change's status directly as the image
    // index, so added is 0, modified 1, deleted 2, conflicted 3, external 4, missing 5 and other
    // 6. Inserting or moving a picture would change what the rows show.
    for (const char* const* xpm :
         {added_xpm, modified_xpm, deleted_xpm, conflicted_xpm, external_xpm, missing_xpm, other_xpm})
        images->Add(picture(this, xpm));
    wxBitmap folder = wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, imageSize);
    // The art provider may have no folder picture or one of another size. A blank one still fills
    // the slot, and rescaling is needed because an image list holds pictures of one size only.
    if (!folder.IsOk()) folder = wxBitmap(imageSize.x, imageSize.y);
    if (folder.GetSize() != imageSize) folder = wxBitmap(folder.ConvertToImage().Rescale(imageSize.x, imageSize.y));
    // Added last, the folder gets index 7, the value of FolderImage.
    images->Add(folder);
    // AssignImageList makes the tree the owner of the list, so it is not deleted here.
    tree_->AssignImageList(images);
    tree_->AddRoot("Root");

    // The notice is decided once, at construction, while the commit, update, revert, diff and
    // blame handlers ask isAvailable again at each click.
    if (!client_.isAvailable())
        notice_ = new wxStaticText(tree_, wxID_ANY, "Tortoise SVN not detected on local machine.", wxPoint(0, 0),
                                   wxDefaultSize, 0, "staticText");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(toolbar_, 0, wxEXPAND | wxALL, FromDIP(2));
    // The width follows the window through wxEXPAND. With proportion 0 the sizer does not stretch
    // the height, which comes from the 10000 pixels requested when the tree was created.
    sizer->Add(tree_, 0, wxEXPAND);
    SetSizer(sizer);

    // Toolbar clicks arrive as menu events too, and commands of the popup menu climb from the tree
    // to this window, so the same kind of binding serves both.
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnRefresh, this, ID_PENDING_REFRESH);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnCommitAll, this, ID_PENDING_COMMIT_ALL);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnUpdateAll, this, ID_PENDING_UPDATE_ALL);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnCommit, this, ID_PENDING_COMMIT);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnUpdate, this, ID_PENDING_UPDATE);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnRevert, this, ID_PENDING_REVERT);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnDiff, this, ID_PENDING_DIFF);
    Bind(wxEVT_MENU, &PendingChangesCtrl::OnBlame, this, ID_PENDING_BLAME);
    tree_->Bind(wxEVT_CONTEXT_MENU, &PendingChangesCtrl::OnContextMenu, this);
}

// An empty scopePath means the event describes everything, and the tree is rebuilt. Otherwise only
// the item of that path is removed before the event's changes are appended, so a scoped event
// without changes just takes the row away, and a scope not yet in the tree only adds rows.
void PendingChangesCtrl::SetPendingChanges(const SvnPendingChangesEvent& event) {
    // Freeze and Thaw must stay paired: a return added between them would leave the tree without
    // repainting.
    tree_->Freeze();
    const wxTreeItemId root = tree_->GetRootItem();
    if (event.scopePath.empty()) {
        tree_->UnselectAll();
        tree_->DeleteAllItems();
        // DeleteAllItems ends the life of every item, the root included, so the map is emptied and
        // a new root added before anything is appended.
        items_.clear();
        tree_->AddRoot("Root");
    } else if (auto found = items_.find(event.scopePath); found != items_.end()) {
        const wxTreeItemId item = found->second;
        // The parent is read while the item still exists; after Delete it could no longer be asked
        // for.
        const wxTreeItemId parent = tree_->GetItemParent(item);
        items_.erase(found);
        tree_->Delete(item);
        // A group that lost its last row goes as well, but never the hidden root, which is the
        // parent of ungrouped rows. If the removed file was alone in "src/ui" and the event
        // reports it again, the loop below creates that group anew at the end of the tree.
        if (parent.IsOk() && parent != root && !tree_->ItemHasChildren(parent)) {
            // The map entry is erased first because deleting the item also frees the data that
            // holds its key. A leftover entry would make the next change in that folder append to
            // a dead item.
            if (auto* data = dynamic_cast<ChangeItemData*>(tree_->GetItemData(parent))) items_.erase(data->path);
            tree_->Delete(parent);
        }
    }
    // The root is fetched again since a full rebuild has replaced the one read at the start.
    const wxTreeItemId top = tree_->GetRootItem();
    for (const SvnChange& change : event.changes) {
        wxTreeItemId group = top;
        // A change without a sub folder sits directly under the hidden root; the others share one
        // group per sub folder text, created by the first change that names it.
        if (!change.subFolder.empty()) {
            if (auto found = items_.find(change.subFolder); found != items_.end()) {
                group = found->second;
            } else {
                group = tree_->AppendItem(top, wxString::FromUTF8(change.subFolder), FolderImage, FolderImage,
                                          new ChangeItemData(change.subFolder, change.root));
                items_.emplace(change.subFolder, group);
            }
        }
        // Statuses 0 to 6 pick their own picture, and anything else, such as -1 or 9, becomes 6.
        // The upper limit matters beyond the looks: a file row with image 7 would be taken for a
        // group by GetSelectedPaths.
        const int image = change.status >= 0 && change.status <= 6 ? change.status : 6;
        const wxTreeItemId item = tree_->AppendItem(group, wxString::FromUTF8(change.fileName), image, image,
                                                    new ChangeItemData(change.path, change.root));
        items_.emplace(change.path, item);
        // The tree is created without expand buttons, so groups are opened by code, and only after
        // a child exists to show. A group the user has collapsed opens again when a change is
        // added to it.
        if (group != top && !tree_->IsExpanded(group)) tree_->Expand(group);
    }
    tree_->Thaw();
}

// Returns one path per selected row, skipping rows without change data; no selection gives an
// empty list. A selected group contributes its folder, not the files listed below it.
std::vector<std::string> PendingChangesCtrl::GetSelectedPaths() const {
    wxArrayTreeItemIds selection;
    tree_->GetSelections(selection);
    std::vector<std::string> paths;
    for (const wxTreeItemId item : selection) {
        auto* data = dynamic_cast<ChangeItemData*>(tree_->GetItemData(item));
        if (!data) continue;
        // A group's folder text is relative to its working copy: the client and TortoiseSVN
        // need the folder itself.
        const bool group = tree_->GetItemImage(item) == FolderImage;
        // The two parts are joined without a separator: root "C:/wc/" and path "src/ui" give
        // "C:/wc/src/ui". File rows already hold the path to pass on.
        paths.push_back(group ? data->root + data->path : data->path);
    }
    return paths;
}

// Unlike the other commands, this one does not ask isAvailable first.
void PendingChangesCtrl::OnRefresh(wxCommandEvent&) { client_.refreshPendingChanges(); }

// Commit All and Update All ignore the selection and take every root the client returns.
void PendingChangesCtrl::OnCommitAll(wxCommandEvent&) {
    if (client_.isAvailable()) client_.queueCommand(SvnCommand::Commit, client_.getWorkingCopyRoots());
}

void PendingChangesCtrl::OnUpdateAll(wxCommandEvent&) {
    if (client_.isAvailable()) client_.queueCommand(SvnCommand::Update, client_.getWorkingCopyRoots());
}

// The selection is read when the command runs, not when the menu was built.
void PendingChangesCtrl::OnCommit(wxCommandEvent&) {
    if (client_.isAvailable()) client_.queueCommand(SvnCommand::Commit, GetSelectedPaths());
}

void PendingChangesCtrl::OnUpdate(wxCommandEvent&) {
    if (client_.isAvailable()) client_.queueCommand(SvnCommand::Update, GetSelectedPaths());
}

void PendingChangesCtrl::OnRevert(wxCommandEvent&) {
    if (client_.isAvailable()) client_.queueCommand(SvnCommand::Revert, GetSelectedPaths());
}

void PendingChangesCtrl::OnDiff(wxCommandEvent&) {
    // The client starts TortoiseProc with the path as one argument; a quote in it stays text.
    if (!client_.isAvailable()) return;
    // The client is called once per path. The context menu offers Diff and Blame for a single
    // selected row only, yet both handlers cope with several.
    for (const std::string& path : GetSelectedPaths()) client_.diff(path);
}

void PendingChangesCtrl::OnBlame(wxCommandEvent&) {
    if (!client_.isAvailable()) return;
    for (const std::string& path : GetSelectedPaths()) client_.blame(path, 0);
}

void PendingChangesCtrl::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint position = event.GetPosition();
    // A menu opened from the keyboard has no position, so the top left corner of the tree is used,
    // which hits the first visible row. Mouse positions come in screen coordinates, while HitTest
    // and PopupMenu expect the tree's own.
    position = position == wxDefaultPosition ? wxPoint(0, 0) : tree_->ScreenToClient(position);
    int flags = 0;
    const wxTreeItemId item = tree_->HitTest(position, flags);
    // No menu opens over empty space, nor from the keyboard when no row is at that corner.
    if (!item.IsOk()) return;
    // PopupMenu does not take the menu over and returns once it is dismissed, so the local pointer
    // keeps it alive long enough and then frees it.
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    tree_->PopupMenu(menu.get(), position);
}

std::unique_ptr<wxMenu> PendingChangesCtrl::BuildContextMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(ID_PENDING_COMMIT, "&Commit", wxEmptyString);
    menu->Append(ID_PENDING_UPDATE, "&Update", wxEmptyString);
    menu->Append(ID_PENDING_REVERT, "&Revert", wxEmptyString);
    wxArrayTreeItemIds selection;
    // The entries depend on the selection rather than on the row under the pointer: exactly one
    // selected row adds Diff and Blame, none or several leave the three commands above.
    if (tree_->GetSelections(selection) == 1) {
        menu->Append(ID_PENDING_DIFF, "&Diff", wxEmptyString);
        menu->Append(ID_PENDING_BLAME, "&Blame", wxEmptyString);
    }
    return menu;
}
