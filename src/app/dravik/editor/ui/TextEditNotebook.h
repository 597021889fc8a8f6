#pragma once
// The tabbed document area: one page per open document (text editors and picture pages), a
// registry of the documents keyed by their path bytes, red tabs for documents outside the
// project's source folders, the execution point, closing with the save-changes question, the
// closed-document stack, renames, external changes and the line-ending and encoding questions.
// UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/search/SearchEngine.h"

class GoToFileLocationEvent;
class OpenFilesListCtrl;
class wxImageList;

// Command ids of the notebook's menus (ids are per window); 6052 to 6055 are the editor's.
enum NotebookCommandId : int {
    ID_NOTEBOOK_CLOSE = 6050,
    ID_NOTEBOOK_OPEN_IN_FILE_EXPLORER = 6066,
};

enum NotebookDocumentKind : uint32_t {
    KindText = 0x01,
    KindLua = 0x02,
    KindXml = 0x04,
    KindImage = 0x08,
    KindDpuListing = 0x10,
    KindShader = 0x20,
};

struct NotebookDocument {
    wxWindow* editor = nullptr;  // the page; owned by the notebook
    uint32_t kind = 0;
    int64_t fileTime = 0;  // 0 for read-only, picture and untitled documents
    TextEditBase* text() const { return (kind & KindText) ? static_cast<TextEditBase*>(editor) : nullptr; }
};

// What the notebook asks of the main frame; every call has a do-nothing default.
class TextEditNotebookHost {
public:
    virtual ~TextEditNotebookHost() = default;
    virtual void UpdateDocumentViews(const std::string& path) {}
    virtual void UpdateEditorState(TextEditBase* editor) {}
    virtual bool IsDebuggerConnected() { return false; }
    virtual void RequestDocumentText(const std::string& name) {}
    // Comment and uncomment (6018, 6019) in the menu bar and tool bar.
    virtual void EnableCommentCommands(bool enable) {}
    // The project tree shows and selects the current page's file.
    virtual void SelectInProjectTree(const std::string& path) {}
};

// Asks the symbol database for a document's symbols when its page becomes active; without one
// nothing is asked.
class DocumentSymbolRequester {
public:
    virtual ~DocumentSymbolRequester() = default;
    virtual void requestDocumentSymbols(const std::string& path, int position) = 0;
};

// The page of a picture: the texture viewer for the file. A rename gives it a viewer for the new
// path.
class ImagePage : public wxPanel {
public:
    ImagePage(const std::string& path, wxWindow* parent);
    const std::string& GetPath() const { return path_; }
    void SetPath(const std::string& path);
    class ImageExplorerCtrl* GetExplorer() const {
        return explorer_;
    }

private:
    void CreateExplorer();

    std::string path_;
    class ImageExplorerCtrl* explorer_ = nullptr;
};

class TextEditNotebook : public wxAuiNotebook, public ISearchDocumentSource {
public:
    TextEditNotebook(wxWindow* parent, OpenFilesListCtrl* openFiles, TextEditNotebookHost* host);
    ~TextEditNotebook() override;

    static void SetSymbolRequester(DocumentSymbolRequester* requester);
    static DocumentSymbolRequester* GetSymbolRequester();

    bool OpenFile(const std::string& path, int line);
    void OpenFiles(const std::vector<std::string>& paths, const std::vector<int>& lines, int selected);
    void GoToFileLocation(const GoToFileLocationEvent& event);
    void ShowExecutionPoint(const std::string& path, int line, double elapsed, bool dpuFlag);
    void SetDocumentText(const std::string& name, const std::string& text);
    void NewDocument();
    NotebookDocument* GetPageDocument(int page);
    NotebookDocument* FindDocument(const wxWindow* page);
    wxString GetPageCaption(const NotebookDocument& document) const;
    void GetOpenFiles(std::vector<std::string>& paths, std::vector<int>& lines, int& selected);
    void GetLoadedEditors(std::vector<TextEditBase*>& out);
    // Path of the current text page, else of a selected picture page; null when none.
    const char* GetCurrentFilePath();
    // The tab menu's "SVN" submenu while that menu is open, else null.
    wxMenu* GetSvnSubmenu() const { return svnSubmenu_; }
    void ApplySettings();
    // The game's run state: the paused flag of the notebook and of every execution page; when
    // not paused their execution points are cleared.
    void SetPaused(bool paused);
    // Every Lua, listing and shading-language page: execution line -1, marker 7 deleted.
    void ClearExecutionPoints();

    // Closing, saving and renaming.
    bool ConfirmSaveChanges(int first, int end, bool skipCurrent, bool skipModified, bool askOnly);
    bool ClosePage(NotebookDocument document, int page);
    bool CloseAll();
    bool HasUnsavedChanges();
    void UpdateFileTime(TextEditBase* editor);
    void RenamePath(const std::string& oldPath, const std::string& newPath, bool isFolder);
    void ConfirmReload(NotebookDocument& document, int64_t time);
    void ReopenAsType(NotebookDocument& document);
    // The frame's "Reopen Tab": the most recently closed path, removed from the stack; empty when
    // nothing was closed.
    std::string PopClosedDocument();

    // ISearchDocumentSource: the loaded text documents in registry order.
    void getLoadedDocuments(std::vector<OpenDocumentInfo>& out) override;

    // Current editors, set on every page change.
    TextEditBase* currentEditor = nullptr;
    TextEditBase* currentLuaEditor = nullptr;
    TextEditBase* currentDpuView = nullptr;
    TextEditBase* currentShaderEditor = nullptr;
    TextEditBase* currentXmlEditor = nullptr;

    std::map<std::string, NotebookDocument> documents;
    std::map<const wxWindow*, bool> inProject;
    std::vector<std::string> closedDocuments;
    bool paused = false;
    bool pendingStateRefresh = false;
    bool batchOpen = false;
    bool inGoTo = false;
    uint32_t untitledCounter = 0;

    std::vector<std::pair<int, wxBitmap*>> luaIcons() const;
    std::vector<std::pair<int, wxBitmap*>> xmlIcons() const;

private:
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnPageChangedEvent(wxAuiNotebookEvent& event);
    void OnTabRightDown(wxAuiNotebookEvent& event);
    void OnCloseTab(wxCommandEvent& event);
    void OnCloseAllButThis(wxCommandEvent& event);
    void OnCloseAllToTheLeft(wxCommandEvent& event);
    void OnCloseAllToTheRight(wxCommandEvent& event);
    void OnCloseAllUnchanged(wxCommandEvent& event);
    void OnOpenInFileExplorer(wxCommandEvent& event);
    void OnEditorStateChanged(wxCommandEvent& event);
    void OnUserDropFiles(wxCommandEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnNotebookStateChanged(wxCommandEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);

    void PageChanged();
    void ClearCurrentEditors();
    TextEditBase* CreateEditor(const std::string& path, uint32_t fileType, int line, uint32_t& kind);
    void PrepareExecutionPage(TextEditBase* editor);
    void QueueStateCheck();
    bool IsInProject(const std::string& path) const;
    std::string PagePath(const NotebookDocument& document) const;

    // The list may go first when the frame closes: the reference then turns null.
    wxWeakRef<OpenFilesListCtrl> openFiles_;
    TextEditNotebookHost* host_;
    TextEditNotebookHost defaultHost_;
    wxImageList* images_ = nullptr;
    std::vector<wxBitmap> symbolIcons_;
    std::string currentPathBuffer_;
    wxWindow* lastChangedPage_ = nullptr;
    wxMenu* svnSubmenu_ = nullptr;
};
