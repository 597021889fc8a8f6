// The notebook's pages: opening by file type, the registry, tab art, captions, current editors,
// the execution point and the documents of the game.
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/editor/ui/TextEditVsl.h"
#include "app/dravik/editor/ui/TextEditXML.h"

#include "app/dravik/imageview/ui/ImageExplorerCtrl.h"

#include "app/dravik/controls/WxImageUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/platform/ShellServices.h"

#include <wx/aui/tabart.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Shared by all notebooks, since it is set through a static method. While it is null, PageChanged
// asks for no symbols.
DocumentSymbolRequester* symbolRequester = nullptr;

// Untitled documents and files outside the project's source folders draw with red colours.
class CustomAuiGenericTabArt : public wxAuiGenericTabArt {
public:
    explicit CustomAuiGenericTabArt(const std::map<const wxWindow*, bool>* inProject) : inProject_(inProject) {}
    // The notebook clones the art for its tab controls. The copy keeps the same inProject_
    // pointer, so all clones read one map.
    wxAuiTabArt* Clone() override {
        auto* art = new CustomAuiGenericTabArt(*this);
        return art;
    }
    void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& rect, int closeButtonState,
                 wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override {
        // A page with no entry counts as outside the project. NewDocument makes no entry, which is
        // how untitled pages come to be drawn in red.
        auto it = inProject_->find(page.window);
        if (it != inProject_->end() && it->second) {
            wxAuiGenericTabArt::DrawTab(dc, wnd, page, rect, closeButtonState, outTabRect, outButtonRect, xExtent);
            return;
        }
        // The base class draws with its colour members, so they are swapped for this one tab and
        // put back afterwards. Without the restore, the next project tab would be red too.
        const wxColour base = m_baseColour, active = m_activeColour;
        SetColour(wxColour(255, 166, 166, 255));
        SetActiveColour(wxColour("red"));
        wxAuiGenericTabArt::DrawTab(dc, wnd, page, rect, closeButtonState, outTabRect, outButtonRect, xExtent);
        SetColour(base);
        SetActiveColour(active);
    }

private:
    // Borrowed from the notebook, not copied, so entries added after construction show at the next
    // draw. The map must outlive every clone.
    const std::map<const wxWindow*, bool>* inProject_;
};

// 8 x 8, black on transparent: a small padlock.
wxImage markerImage() {
    static const char* const rows[8] = {"..####..", ".#....#.", ".#....#.", "########",
                                        "########", "###..###", "########", "########"};
    wxImage image(8, 8);
    // The image needs an alpha channel before SetAlpha may be called on it.
    image.InitAlpha();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            image.SetRGB(x, y, 0, 0, 0);
            image.SetAlpha(x, y, rows[y][x] == '#' ? 255 : 0);
        }
    return image;
}

// 16 x 16 symbol icons: a rounded block in the main colour with an outline in the second.
wxBitmap symbolIcon(const wxColour& fill, const wxColour& outline, double scale) {
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Coordinates are doubled so that the centre, which lies between pixels 7 and 8, stays
            // an integer: x = 0 gives -15, x = 7 gives -1, x = 8 gives 1 and x = 15 gives 15.
            const int dx = x * 2 - 15, dy = y * 2 - 15;
            const int d = dx * dx + dy * dy;
            // Both limits are squared radii in doubled units. In row 7, x = 1 gives 169 + 1 = 170,
            // above 169 and so transparent; x = 2 gives 122, which is outline; x = 3 gives 82,
            // which is fill.
            const bool inside = d <= 13 * 13, edge = d > 10 * 10;
            const wxColour& c = edge ? outline : fill;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
            image.SetAlpha(x, y, inside ? 255 : 0);
        }
    if (scale != 1.0) image = WxImageUtil::scaleImage(image, scale);
    return wxBitmap(image);
}

}  // namespace

void TextEditNotebook::SetSymbolRequester(DocumentSymbolRequester* requester) { symbolRequester = requester; }
DocumentSymbolRequester* TextEditNotebook::GetSymbolRequester() { return symbolRequester; }

// --- Picture page -----------------------------------------------------------------------------

ImagePage::ImagePage(const std::string& path, wxWindow* parent) : wxPanel(parent, wxID_ANY), path_(path) {
    SetSizer(new wxBoxSizer(wxVERTICAL));
    CreateExplorer();
}

void ImagePage::CreateExplorer() {
    // This runs for the first build and again from SetPath, so an explorer may already exist. It
    // is replaced as a whole rather than pointed at the new path.
    if (explorer_) explorer_->Destroy();
    explorer_ = new ImageExplorerCtrl(path_, this);
    // Files dropped on the page open in the notebook as they do when dropped on an editor.
    wxWindow* notebook = GetParent();
    // The handler holds the page's parent, not the page or the explorer, so it does not depend on
    // which explorer is current.
    explorer_->SetDropHandler(
        [notebook](const wxArrayString& files) { TextEditBase::QueueDroppedFiles(notebook, files); });
    // Clear() without an argument drops the sizer's items but does not delete windows; the old
    // explorer was already dealt with above.
    GetSizer()->Clear();
    GetSizer()->Add(explorer_, 1, wxEXPAND);
    Layout();
}

void ImagePage::SetPath(const std::string& path) {
    // The path must change first, because CreateExplorer builds the new control from path_.
    path_ = path;
    CreateExplorer();
}

// --- Construction -----------------------------------------------------------------------------

TextEditNotebook::TextEditNotebook(wxWindow* parent, OpenFilesListCtrl* openFiles, TextEditNotebookHost* host)
    : wxAuiNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0x3F31),
      openFiles_(openFiles),
      host_(host ? host : &defaultHost_) {
    DragAcceptFiles(true);
    SetSize(FromDIP(wxSize(430, 200)));
    // The notebook owns the art object. It is given the address of inProject, which is still empty
    // here and is filled as OpenFile adds pages.
    SetArtProvider(new CustomAuiGenericTabArt(&inProject));

    wxImage marker = markerImage();
    const double scale = GetContentScaleFactor();
    if (scale != 1.0) marker = WxImageUtil::scaleImage(marker, scale);
    // The list takes its size from the marker after scaling, as the images in a list share one
    // size. The padlock becomes index 0, the number OpenFile passes for marked pages.
    images_ = new wxImageList(marker.GetWidth(), marker.GetHeight(), true, 1);
    images_->Add(wxBitmap(marker));
    SetImageList(images_);

    BreakpointManager::instance().addListener(this);  // itself: the docking manager sits on top of its handler stack
    if (openFiles_) openFiles_->SetNotebookHandler(this);

    // The position in this table is the index that luaIcons() and xmlIcons() use, so reordering
    // rows changes which symbol gets which icon. New rows belong at the end.
    const struct {
        const char* fill;
        const char* outline;
    } icons[7] = {{"#FC54FF", "#DE0AFF"}, {"#FC54FF", "#000000"}, {"#303030", "#000000"}, {"#808080", "#606060"},
                  {"#7AC3FF", "#375772"}, {"#A0A0A0", "#000000"}, {"#009611", "#00560A"}};
    for (const auto& icon : icons)
        symbolIcons_.push_back(symbolIcon(wxColour(icon.fill), wxColour(icon.outline), scale));

    Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &TextEditNotebook::OnPageClose, this);
    Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &TextEditNotebook::OnPageChangedEvent, this);
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, &TextEditNotebook::OnTabRightDown, this);
    Bind(wxEVT_MENU, &TextEditNotebook::OnCloseTab, this, ID_NOTEBOOK_CLOSE);
    Bind(wxEVT_MENU, &TextEditNotebook::OnCloseAllButThis, this, ID_EDITOR_CLOSE_ALL_BUT_THIS);
    Bind(wxEVT_MENU, &TextEditNotebook::OnCloseAllToTheLeft, this, ID_EDITOR_CLOSE_ALL_TO_THE_LEFT);
    Bind(wxEVT_MENU, &TextEditNotebook::OnCloseAllToTheRight, this, ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT);
    Bind(wxEVT_MENU, &TextEditNotebook::OnCloseAllUnchanged, this, ID_EDITOR_CLOSE_ALL_UNCHANGED);
    Bind(wxEVT_MENU, &TextEditNotebook::OnOpenInFileExplorer, this, ID_NOTEBOOK_OPEN_IN_FILE_EXPLORER);
    Bind(EVT_EDITOR_STATE_CHANGED, &TextEditNotebook::OnEditorStateChanged, this);
    Bind(EVT_USER_DROP_FILES, &TextEditNotebook::OnUserDropFiles, this);
    Bind(wxEVT_CHILD_FOCUS, &TextEditNotebook::OnChildFocus, this);
    Bind(EVT_NOTEBOOK_STATE_CHANGED, &TextEditNotebook::OnNotebookStateChanged, this);
    Bind(wxEVT_DROP_FILES, &TextEditNotebook::OnDropFiles, this);
}

TextEditNotebook::~TextEditNotebook() {
    // Both registrations are undone first, so that neither the breakpoint manager nor the file
    // list calls into a notebook that is being taken apart.
    BreakpointManager::instance().removeListener(this);
    // The handler is reset only if it is still this notebook; another one may have taken its
    // place.
    if (openFiles_ && openFiles_->GetNotebookHandler() == this) openFiles_->SetNotebookHandler(nullptr);
    // Current editors and registry entries go before the pages do. A handler that runs while
    // DeleteAllPages destroys windows then finds no document, instead of a pointer to a dead
    // editor.
    ClearCurrentEditors();
    documents.clear();
    inProject.clear();
    DeleteAllPages();
    // SetImageList does not pass ownership, so the list is detached from the control and then
    // deleted here.
    SetImageList(nullptr);
    delete images_;
}

std::vector<std::pair<int, wxBitmap*>> TextEditNotebook::luaIcons() const {
    // The pairs hold a symbol number and a pointer into symbolIcons_. Those pointers last only
    // while the vector is not resized, so it must be complete before the first editor is created.
    // The cast is needed because the method is const and the pairs hold non-const pointers.
    auto* icons = const_cast<std::vector<wxBitmap>*>(&symbolIcons_);
    return {{1, &(*icons)[0]}, {0, &(*icons)[1]}, {3, &(*icons)[2]}, {2, &(*icons)[3]}, {5, &(*icons)[4]}};
}

std::vector<std::pair<int, wxBitmap*>> TextEditNotebook::xmlIcons() const {
    auto* icons = const_cast<std::vector<wxBitmap>*>(&symbolIcons_);
    return {{7, &(*icons)[3]}, {6, &(*icons)[5]},  {8, &(*icons)[6]}, {5, &(*icons)[4]},
            {9, &(*icons)[0]}, {10, &(*icons)[2]}, {11, &(*icons)[3]}};
}

bool TextEditNotebook::IsInProject(const std::string& path) const {
    return ProjectModel::instance().isInSourcePaths(path);
}

std::string TextEditNotebook::PagePath(const NotebookDocument& document) const {
    // The kind bits alone choose the cast, so kind and editor must both be set before a document
    // is passed here, as OpenFile does before it asks for the caption.
    if (document.kind & KindImage) return static_cast<ImagePage*>(document.editor)->GetPath();
    return static_cast<TextEditBase*>(document.editor)->GetPath();
}

// --- Registry look-ups ------------------------------------------------------------------------

NotebookDocument* TextEditNotebook::FindDocument(const wxWindow* page) {
    if (!page) return nullptr;
    // The registry is keyed by path, so finding a window means a scan. The result points into the
    // registry and must not be kept once that entry is removed.
    for (auto& [path, document] : documents)
        if (document.editor == page) return &document;
    return nullptr;
}

NotebookDocument* TextEditNotebook::GetPageDocument(int page) {
    // The lower bound also catches the -1 that GetSelection gives when there is no page, so
    // callers can pass the selection unchecked.
    if (page < 0 || size_t(page) >= GetPageCount()) return nullptr;
    return FindDocument(GetPage(size_t(page)));
}

wxString TextEditNotebook::GetPageCaption(const NotebookDocument& document) const {
    std::string name;
    PathUtil::getFileName(PagePath(document), name, true);
    if (const TextEditBase* editor = document.text())
        if (editor->IsReportedModified() && !editor->IsReadOnlyDocument()) name += "*";
    return wxString::FromUTF8(name);
}

// --- Opening ----------------------------------------------------------------------------------

void TextEditNotebook::PrepareExecutionPage(TextEditBase* editor) {
    // A page opened during a pause takes over the flag only; ShowExecutionPoint sets its line and
    // marker once the page is open. Outside a pause, any execution point is removed.
    editor->paused = paused;
    if (!paused) {
        editor->executionLine = -1;
        editor->MarkerDeleteAll(TextEditBase::MarkerExecutionPoint);
    }
}

TextEditBase* TextEditNotebook::CreateEditor(const std::string& path, uint32_t fileType, int line, uint32_t& kind) {
    TextEditBase* editor = nullptr;
    auto goToLine = [&] {
        if (line != 0) editor->GotoLine(line);
    };
    // The branches are tested in order and the first matching bit wins, so a type with both the
    // Lua and the Text bit opens as Lua. With no match the result is null and kind stays
    // untouched.
    if (fileType & FileType::Lua) {
        editor = new TextEditLua(path, this);
        editor->LoadFile();
        PrepareExecutionPage(editor);
        editor->ApplySettings();
        goToLine();
        editor->GetCompletionIcons() = luaIcons();
        kind = KindText | KindLua;
    } else if (fileType & (FileType::Xml | FileType::Scena)) {
        editor = new TextEditXML(path, this);
        editor->LoadFile();
        editor->ApplySettings();
        goToLine();
        editor->GetCompletionIcons() = xmlIcons();
        kind = KindText | KindXml;
    } else if (fileType & FileType::DpuListing) {
        auto* view = new TextEditDPUASM(path, this);
        editor = view;
        view->Bind(wxEVT_KEY_DOWN, &TextEditDPUASM::OnViewKeyDown, view);
        editor->SetupFolding();
        editor->SetPreferredLineEnding(wxSTC_EOL_LF);
        // A listing is not read from disk. The page starts empty and read-only, and
        // SetDocumentText fills it later, finding it by this same path.
        editor->SetDocumentState(false, true, TextEditBase::Utf8);
        editor->SetReadOnly(true);
        editor->ApplySettings();
        if (host_->IsDebuggerConnected()) host_->RequestDocumentText(path);
        kind = KindText | KindDpuListing;
    } else if (fileType & FileType::Vsl) {
        auto* shader = new TextEditVsl(path, this);
        editor = shader;
        shader->Bind(wxEVT_KEY_DOWN, &TextEditVsl::OnViewKeyDown, shader);
        editor->SetIndent(4);
        editor->ApplyStyles();
        // A shader that exists on disk is loaded like any other file. Otherwise the page is
        // handled like a listing: empty, read-only and waiting for its text.
        if (FileUtil::getPathType(path) == 1) {
            editor->LoadFile();
            goToLine();
        } else {
            editor->SetDocumentState(false, true, TextEditBase::Utf8);
            editor->SetReadOnly(true);
            if (host_->IsDebuggerConnected()) host_->RequestDocumentText(path);
        }
        editor->ApplySettings();
        kind = KindText | KindShader;
    } else if (fileType & FileType::Text) {
        editor = new TextEditBase(path, this, wxID_ANY, false);
        editor->LoadFile();
        editor->ApplySettings();
        goToLine();
        kind = KindText;
    }
    return editor;
}

bool TextEditNotebook::OpenFile(const std::string& path, int line) {
    // An open document is only brought to the front, and line is not applied to it. Callers that
    // need a position pass 0 and move the caret themselves, as GoToFileLocation and
    // ShowExecutionPoint do.
    if (auto it = documents.find(path); it != documents.end()) {
        const int page = GetPageIndex(it->second.editor);
        if (page != GetSelection()) SetSelection(size_t(page));
        return true;
    }
    // Names that start with "DPU:" skip the existence check. Any other path must be on disk or
    // known to the search engine, or the call fails before a page is made.
    const bool remote = path.compare(0, 4, "DPU:") == 0;
    if (!remote && FileUtil::getPathType(path) != 1 && !SearchEngine::instance().hasFile(path)) return false;

    const uint32_t fileType = AppUtil::getFileType(path);
    NotebookDocument document;
    wxWindow* page = nullptr;
    if (fileType & (FileType::Image | FileType::DensityMap | FileType::Ies)) {
        page = new ImagePage(path, this);
        document.kind = KindImage;
    } else if (fileType & FileType::Sound) {
        // No page: the default program plays it; its failures are logged by the shell layer.
        static_cast<void>(Shell::openWithDefaultProgram(path));
        // False here means that there is no page to work on, so callers do not go on to place a
        // caret or marker in whichever page is current.
        return false;
    } else {
        uint32_t kind = 0;
        TextEditBase* editor = CreateEditor(path, fileType, line, kind);
        if (!editor) return false;  // unknown files have no page
        page = editor;
        document.kind = kind;
        document.fileTime = editor->IsReadOnlyDocument() ? 0 : FileUtil::getModificationTime(path);
    }
    document.editor = page;
    // The registry entry must exist before AddPage. Selecting the new page raises the change
    // event, and PageChanged looks the page up here; without the entry it would set no current
    // editor.
    documents[path] = document;
    if (openFiles_) openFiles_->Add(path);
    inProject[page] = IsInProject(path);

    // Pictures and read-only documents get the padlock. The picture test comes first because a
    // picture page has no text editor to ask.
    const bool marked = (document.kind & KindImage) || document.text()->IsReadOnlyDocument();
    AddPage(page, GetPageCaption(document), true, marked ? 0 : -1);
    if (marked) SetPageImage(GetPageCount() - 1, 0);
    SetPageToolTip(GetPageCount() - 1, wxString::FromUTF8(path));
    if (!batchOpen && GetCurrentPage() == page && lastChangedPage_ != page)
        PageChanged();  // the control raises no change event for its very first page
    page->SetFocus();
    // During a batch no check is queued per file; OpenFiles queues a single one at the end.
    if (!batchOpen) QueueStateCheck();
    return true;
}

void TextEditNotebook::QueueStateCheck() {
    // The event is queued, not handled at once, so the check runs after the current handler has
    // returned. The queue takes ownership of the event.
    GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_NOTEBOOK_STATE_CHANGED, 0));
}

void TextEditNotebook::NewDocument() {
    // The counter is raised before use, so from 0 the first document is "New 1". The name doubles
    // as the registry key and must differ from those of the other open documents.
    ++untitledCounter;
    const std::string path = "New " + std::to_string(untitledCounter);
    auto* editor = new TextEditBase(path, this, wxID_ANY, false);
    editor->ApplySettings();
    NotebookDocument document;
    document.editor = editor;
    document.kind = KindText;
    documents[path] = document;
    if (openFiles_) openFiles_->Add(path);
    AddPage(editor, wxString::FromUTF8(path), true, -1);
    SetPageToolTip(GetPageCount() - 1, wxString::FromUTF8(path));
    if (!batchOpen && GetCurrentPage() == editor && lastChangedPage_ != editor) PageChanged();
    editor->SetFocus();
}

void TextEditNotebook::OpenFiles(const std::vector<std::string>& paths, const std::vector<int>& lines, int selected) {
    // The history starts suspended so that start-up records nothing; once the documents are
    // back it records, from the place the user is left at.
    NavigationHistory& history = NavigationHistory::instance();
    // While this is set, OnPageChangedEvent returns at once. Pages are added without updating the
    // current editors, the host or the symbols for each one.
    batchOpen = true;
    history.suspended = true;
    // Paths and lines are paired by index, and what is left over in the longer list is ignored:
    // three paths with two lines open two files.
    const size_t count = std::min(paths.size(), lines.size());
    for (size_t i = 0; i < count; ++i) static_cast<void>(OpenFile(paths[i], lines[i]));
    batchOpen = false;
    history.suspended = false;
    if (currentEditor)
        history.push(currentEditor->GetPath(), currentEditor->GetCurrentLine(), currentEditor->GetCurrentPos());
    // The index is also checked against the page count, because files that could not be opened
    // leave fewer pages than paths.
    if (selected >= 0 && size_t(selected) < count && size_t(selected) < GetPageCount()) {
        // Selecting the page that is already selected raises no change event, so PageChanged is
        // called directly in that case. It is needed because the batch suppressed it.
        if (GetSelection() == selected)
            PageChanged();
        else
            SetSelection(size_t(selected));
    }
    QueueStateCheck();
}

void TextEditNotebook::GoToFileLocation(const GoToFileLocationEvent& event) {
    // While this is set, PageChanged does not push the caret position the page had before the jump
    // into the history.
    inGoTo = true;
    // A picture page opens successfully but leaves currentEditor null, hence the second test.
    if (OpenFile(event.file, 0) && currentEditor) {
        if (event.isLine) {
            currentEditor->GoToLine(event.value, true);
        } else {
            // Here value is a character position. The line is derived from it to bring the place
            // into view, and then the caret is put on the exact position with nothing selected.
            currentEditor->GoToLine(currentEditor->LineFromPosition(event.value), true);
            currentEditor->SetSelection(event.value, event.value);
            currentEditor->GotoPos(event.value);
            currentEditor->SetFocus();
        }
    }
    inGoTo = false;
}

void TextEditNotebook::ClearExecutionPoints() {
    for (auto& [path, document] : documents) {
        if (!(document.kind & (KindLua | KindDpuListing | KindShader))) continue;
        TextEditBase* editor = document.text();
        // The stored line has to go together with the marker, as SetDocumentText would otherwise
        // draw the marker again from it.
        editor->executionLine = -1;
        editor->MarkerDeleteAll(TextEditBase::MarkerExecutionPoint);
    }
}

void TextEditNotebook::SetPaused(bool isPaused) {
    // The flag is kept here as well as in the open editors, so that a Lua page opened later can
    // take it over in PrepareExecutionPage.
    paused = isPaused;
    for (auto& [path, document] : documents)
        if (document.kind & (KindLua | KindDpuListing | KindShader)) document.text()->paused = isPaused;
    if (!isPaused) ClearExecutionPoints();
}

void TextEditNotebook::ShowExecutionPoint(const std::string& path, int line, double elapsed, bool dpuFlag) {
    // A file that cannot be opened leaves every page as it is: the marker must not land in
    // whichever page happens to be current.
    if (!OpenFile(path, 0)) return;
    ClearExecutionPoints();
    // PageChanged sets at most one of these three, since CreateEditor gives a page only one of the
    // kinds. The loop therefore acts on the page just opened, and does nothing for an XML or plain
    // text page.
    for (TextEditBase* editor : {currentLuaEditor, currentDpuView, currentShaderEditor}) {
        if (!editor) continue;
        editor->elapsedTime = elapsed;
        // The line is remembered besides the marker because the text of a listing may arrive only
        // later; SetDocumentText then places the marker from this value.
        editor->executionLine = line;
        editor->GoToLine(line, false);
        editor->MarkerDeleteAll(TextEditBase::MarkerExecutionPoint);
        editor->MarkerAdd(line, TextEditBase::MarkerExecutionPoint);
    }
    if (auto* view = dynamic_cast<TextEditDPUASM*>(currentDpuView)) view->SetDpuFlag(dpuFlag);
}

void TextEditNotebook::SetDocumentText(const std::string& name, const std::string& text) {
    auto it = documents.find(name);
    // Text for a page that has been closed meanwhile, or for another kind of page, is dropped.
    if (it == documents.end() || !(it->second.kind & (KindDpuListing | KindShader))) return;
    TextEditBase* editor = it->second.text();
    editor->SetDocumentState(false, true, TextEditBase::Utf8);
    editor->SetEOLMode(wxSTC_EOL_LF);
    if (it->second.kind & KindShader) editor->SetPreferredLineEnding(wxSTC_EOL_LF);
    // Replacing the whole text loses the scroll position, so it is saved here and restored once
    // the new text is in.
    const int firstVisible = editor->GetFirstVisibleLine();
    editor->SetLoadingState(true);
    // Scintilla ignores text changes in a read-only document, so the lock is lifted for the
    // replacement and set again below.
    editor->SetReadOnly(false);
    editor->SetTextRaw(text.c_str());
    editor->SetFirstVisibleLine(firstVisible);
    editor->SetLoadingState(false);
    editor->UpdateModifiedState(true);
    // Undo must not lead back to the previous text, and the save point makes the new text count as
    // unmodified.
    editor->EmptyUndoBuffer();
    editor->SetSavePoint();
    editor->SetReadOnly(true);
    editor->OnFileLoaded();
    // Replacing the text does not keep markers on their lines, so they are all removed and the one
    // for the stored line is added again. A stored line of -1 means there is no execution point.
    editor->MarkerDeleteAll(TextEditBase::MarkerExecutionPoint);
    if (editor->executionLine >= 0) {
        editor->GoToLine(editor->executionLine, false);
        editor->MarkerAdd(editor->executionLine, TextEditBase::MarkerExecutionPoint);
    }
}

// --- Current page -----------------------------------------------------------------------------

void TextEditNotebook::ClearCurrentEditors() {
    currentEditor = currentLuaEditor = currentDpuView = currentShaderEditor = currentXmlEditor = nullptr;
}

void TextEditNotebook::OnPageChangedEvent(wxAuiNotebookEvent& event) {
    if (batchOpen) return;
    PageChanged();
}

void TextEditNotebook::PageChanged() {
    // The popup belongs to the page being left, so it is closed before the pointer to that editor
    // is cleared.
    if (currentEditor) currentEditor->ClosePopup(0);
    ClearCurrentEditors();
    // OpenFile and NewDocument compare this with their new page. If the change event has already
    // brought control here, they do not call PageChanged a second time.
    lastChangedPage_ = GetCurrentPage();
    NotebookDocument* document = GetPageDocument(GetSelection());
    std::string path;
    int position = 0;
    if (document) {
        path = PagePath(*document);
        if (TextEditBase* editor = document->text()) {
            currentEditor = editor;
            if (document->kind & KindLua) currentLuaEditor = editor;
            if (document->kind & KindDpuListing) currentDpuView = editor;
            if (document->kind & KindShader) currentShaderEditor = editor;
            if (document->kind & KindXml) currentXmlEditor = editor;
            host_->UpdateDocumentViews(path);
            host_->UpdateEditorState(editor);
            position = editor->GetCurrentPos();
            if (!inGoTo) NavigationHistory::instance().push(path, editor->GetCurrentLine(), position);
        } else {
            // The empty path and the null editor tell the host that no text document is current,
            // as on a picture page.
            host_->UpdateDocumentViews("");
            host_->UpdateEditorState(nullptr);
        }
        if (openFiles_) openFiles_->Select(path);
        host_->SelectInProjectTree(path);
        if (pendingStateRefresh) {
            // The flag is cleared before the handler runs, so a page change caused by the handler
            // does not start the refresh again.
            pendingStateRefresh = false;
            wxCommandEvent refresh(EVT_EDITOR_STATE_CHANGED, 0);
            OnEditorStateChanged(refresh);
        }
    }
    if (symbolRequester) {
        const bool analysed = currentLuaEditor || currentXmlEditor;
        // The request is sent on every page change. For a page that is neither Lua nor XML it
        // carries an empty path and position 0, so the requester learns that the earlier document
        // is no longer current.
        symbolRequester->requestDocumentSymbols(analysed ? path : std::string(), analysed ? position : 0);
    }
}

// --- Queries ----------------------------------------------------------------------------------

void TextEditNotebook::GetOpenFiles(std::vector<std::string>& paths, std::vector<int>& lines, int& selected) {
    selected = 0;
    const int current = GetSelection();
    for (size_t page = 0; page < GetPageCount(); ++page) {
        NotebookDocument* document = GetPageDocument(int(page));
        if (!document) continue;
        const std::string path = PagePath(*document);
        // Untitled documents and remote listings have no file on disk and are left out, so the
        // lists contain only what OpenFiles can open again.
        if (FileUtil::getPathType(path) != 1) continue;
        // The result is an index into the returned lists, not a page number. With the pages "New
        // 1", a.lua and b.lua and the last one current, page 2 becomes selected = 1. If the
        // current page was left out, it stays 0.
        if (int(page) == current) selected = int(paths.size());
        paths.push_back(path);
        TextEditBase* editor = document->text();
        lines.push_back(editor ? editor->GetCurrentLine() : 0);
    }
}

void TextEditNotebook::GetLoadedEditors(std::vector<TextEditBase*>& out) {
    for (auto& [path, document] : documents)
        if (TextEditBase* editor = document.text(); editor && editor->IsLoaded()) out.push_back(editor);
}

void TextEditNotebook::getLoadedDocuments(std::vector<OpenDocumentInfo>& out) {
    for (auto& [path, document] : documents) {
        TextEditBase* editor = document.text();
        if (!editor || !editor->IsLoaded()) continue;
        OpenDocumentInfo info;
        info.path = editor->GetPath();
        const wxCharBuffer raw = editor->GetTextRaw();
        info.text = raw.data() ? raw.data() : "";
        info.isCurrent = editor == currentEditor;
        out.push_back(std::move(info));
    }
}

const char* TextEditNotebook::GetCurrentFilePath() {
    if (currentEditor) return currentEditor->GetPath().c_str();
    NotebookDocument* document = GetPageDocument(GetSelection());
    if (document && (document->kind & KindImage)) {
        // PagePath returns a temporary string, so the characters are held in a member to keep the
        // returned pointer valid. The next call for a picture page overwrites them.
        currentPathBuffer_ = PagePath(*document);
        return currentPathBuffer_.c_str();
    }
    return nullptr;
}

void TextEditNotebook::ApplySettings() {
    for (size_t page = 0; page < GetPageCount(); ++page)
        if (auto* editor = dynamic_cast<TextEditBase*>(GetPage(page))) editor->ApplySettings();
}

// --- Drops ------------------------------------------------------------------------------------

void TextEditNotebook::OnDropFiles(wxDropFilesEvent& event) {
    wxArrayString files;
    // The file names belong to the event, so they are copied before being handed on for later
    // handling.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    TextEditBase::QueueDroppedFiles(this, files);
}

void TextEditNotebook::OnUserDropFiles(wxCommandEvent& event) {
    auto& drop = static_cast<UserDropFilesEvent&>(event);
    for (const std::string& name : drop.files) {
        // The path is the registry key. Without one form of separator, the same file could be
        // entered under two spellings and open twice.
        const std::string path = PathUtil::getNormalizedSeparators(name);
        // Unknown files are skipped one by one, so the rest of a mixed drop still opens.
        if (AppUtil::isKnownFile(path)) static_cast<void>(OpenFile(path, 0));
    }
}
