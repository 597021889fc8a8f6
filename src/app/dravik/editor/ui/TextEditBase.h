#pragma once
// The source editor window: one document on the styled-text control, identified by its path.
// Loading detects line endings and the encoding (ISO-8859-1, UTF-8, UTF-8 with byte-order mark)
// and saving writes them back; the breakpoint margin follows the breakpoint manager; analysis
// diagnostics are drawn as squiggles; one popup at a time; snippets with placeholder fields.
// Lua, XML, shading-language and listing editors derive from it. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/stc/stc.h>
#include <wx/timer.h>

#include "app/dravik/analysis/Diagnostic.h"
#include "app/dravik/commands/CommandIds.h"

class BreakpointEvent;
class SymbolPath;
class InsertSnippetEvent;
class wxMenu;
struct SearchMatch;
struct SyntaxStyle;

// The editor's own menu ids (EditorCommandId) are named in app/dravik/commands/CommandIds.h.

// The text drawn after a paused execution line: "%dus elapsed" below 1 ms, "%ds elapsed" above
// 1000 ms, else "%dms elapsed" (values truncated).
wxString ElapsedTimeText(double elapsedMs);

// The files a drop brought, in the order the system gave them (UTF-8). Queued on the window that
// received the drop; type EVT_USER_DROP_FILES.
class UserDropFilesEvent : public wxCommandEvent {
public:
    explicit UserDropFilesEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new UserDropFilesEvent(*this); }
    std::vector<std::string> files;
};

class TextEditBase;

// The popup windows the editor shows (variable inspector, completion list, call tip, symbol
// information, plain text). They belong to other subsystems; until a provider is installed no
// popup opens.
class EditorPopupProvider {
public:
    enum Kind : int { VarInspector = 0, AutoComplete = 1, CallTip = 2, SymbolInfo = 3, GenericText = 4 };
    virtual ~EditorPopupProvider() = default;
    // A new, hidden popup of the kind with the editor as parent; null when that kind is not
    // available. Kinds 0 and 4 close themselves when the mouse leaves them.
    virtual wxWindow* createPopup(TextEditBase& editor, int kind) = 0;
    // Places a popup of kind 4 at the screen point and shows the text.
    virtual void showText(wxWindow* popup, const std::string& text, const wxPoint& screenPoint) = 0;
    // What the language editors ask of their popups; a provider without these leaves the
    // features off.
    // A call tip (kind 2) for the call that path names, the argument at index marked.
    virtual void requestCallTip(wxWindow* popup, const SymbolPath& path, int argumentIndex,
                                const wxPoint& screenPoint) {}
    // Schema information (kind 3) on the XML symbol that path names.
    virtual void showSymbolInfo(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint) {}
    // A completion list (kind 1) for path; its last part is the prefix typed so far. The names in
    // leaveOut (attributes already written) are not offered.
    virtual void requestCompletion(wxWindow* popup, const SymbolPath& path, const wxPoint& screenPoint,
                                   const std::vector<std::string>& leaveOut) {}
    // The variable inspector (kind 0) shows the expression's value in the paused game.
    virtual void inspectExpression(wxWindow* popup, const std::string& expression, const wxPoint& screenPoint) {}
    // The symbol-information popup (kind 3) shows a name and its description.
    virtual void showNameDescription(wxWindow* popup, const std::string& name, const std::string& description,
                                     const wxPoint& screenPoint) {}
    // A completion list or call tip takes a key first; true when it used it.
    virtual bool handleKey(wxWindow* popup, wxKeyEvent& event) { return false; }
};

// What the context menu needs of the Subversion client; without one there is no "SVN" submenu.
class EditorVersionControl {
public:
    virtual ~EditorVersionControl() = default;
    virtual bool isVersioned(const std::string& path) = 0;
    // Asks for the file's full status; the answer enables the submenu's items.
    virtual void queryItemStatus(const std::string& path) = 0;
};

struct BreakpointMarker {
    int handle = -1;  // the control's marker handle
    int breakpointId = 0;
    int kind = 0;  // marker 1 to 6
};

struct SnippetPlaceholder {
    int start = 0;
    int end = 0;
    uint8_t mirror = 0;
    uint8_t number = 0;
};

class TextEditBase : public wxStyledTextCtrl {
public:
    enum Encoding : int { Latin1 = 0, Utf8 = 1, Utf8Bom = 2 };
    enum Indicator : int {
        IndicatorHighlight = 0,
        IndicatorDocumentation = 1,
        IndicatorWarning = 2,
        IndicatorError = 3,
        IndicatorBrace = 4,
        IndicatorPlaceholder = 5,
    };
    enum Marker : int { MarkerTodo = 0, MarkerExecutionPoint = 7 };
    static constexpr int breakpointMarkerMask = 0x7E;  // markers 1 to 6

    TextEditBase(const std::string& path, wxWindow* parent, wxWindowID id, bool breakpointsEnabled);
    ~TextEditBase() override;

    static void SetPopupProvider(EditorPopupProvider* provider);
    static EditorPopupProvider* GetPopupProvider();
    // Queues a UserDropFilesEvent with the files (UTF-8) on the window.
    static void QueueDroppedFiles(wxWindow* target, const wxArrayString& files);
    static void SetVersionControl(EditorVersionControl* versionControl);
    static EditorVersionControl* GetVersionControl();

    // Overridden by the Lua, XML, shading-language and listing editors.
    virtual void ApplySettings();
    virtual void ApplyStyles() {}
    virtual void RequestAnalysis() {}
    virtual void FillContextMenu(wxMenu* menu) {}
    virtual void OnFileLoaded() {}
    virtual void OnFileSaved() {}
    virtual void ShowHoverInfo(int position, int margin) {}
    virtual void AfterInsertSnippet() {}
    // Destroys the open popup and the call tip when the id is 0 or their window id.
    virtual void ClosePopup(int windowId);
    virtual bool CanSetBreakpoint(int line) { return true; }

    // Document operations.
    bool LoadFile();
    // False when nothing was written (read-only document, or the write failed: the file on
    // disk is then unchanged and the document stays modified).
    [[nodiscard]] bool SaveFile();
    void SetEncoding(int encoding);
    void GoToLine(int line, bool highlight);
    void ResetAnalysisState();
    void FoldCurrentBlock(bool collapse);
    void ToggleFoldLevel(int depth);
    void CommentLines(const std::string& prefix);
    void UncommentLines(const std::string& prefix);
    void ApplyReplacements(const std::vector<SearchMatch>& matches);
    void UpdateModifiedState(bool modified);
    void SetupFolding();
    std::string GetExpressionAt(int position);
    // Every whole-word, same-case occurrence of the word at the caret in indicator 0. Nothing is
    // redone while the word and the text stay the same (an arrow key within a word, or along a
    // line of other words that the highlight does not touch).
    void HighlightWordAtCaret();
    void HighlightBraces();
    // Clears what indicator 0 holds, range by range, so the page redraws only the lines that
    // change; FillHighlight adds a range.
    void ClearHighlightIndicator();
    void FillHighlight(int start, int length);

    // Breakpoint margin and execution point.
    void ToggleBreakpoint(int line);
    void RestoreBreakpointMarkers();
    // The margin menu for a point in client coordinates, or null when the point is not over a
    // breakpoint in the margins (the caller owns the menu).
    wxMenu* CreateBreakpointMenu(const wxPoint& point);
    void OnBreakpointContextMenu(wxContextMenuEvent& event);
    void ValidateBreakpoints();

    // Popups and diagnostics.
    // The open popup of that kind (the one already open, or a new one); null when the kind is
    // not available.
    wxWindow* OpenPopup(int kind);
    void OnContentAnalysis(wxCommandEvent& event);
    void DrawDiagnostics();
    // The text position of a diagnostic's column (bytes of the stored line) on the line starting there.
    int ColumnPosition(int lineStart, int column);
    void AdjustDiagnostics(int position, int length, bool inserted);
    // Completes a context menu that opens on the editor (its own items, "SVN", the close
    // commands); a menu carrying client data, or a submenu, is left alone.
    void CompleteContextMenu(wxMenu* menu);

    // Snippets.
    std::string ExpandSnippet(const std::string& snippet, int position);
    // The snippet's text as ExpandSnippet writes it, without touching the fields in progress.
    [[nodiscard]] static std::string RemoveSnippetMarkers(const std::string& snippet);
    std::string ConvertLineEndings(const std::string& text) const;
    void OnInsertSnippet(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    const std::string& GetPath() const { return path_; }
    // A new name (saved under another name, or the file or a folder above it renamed).
    void SetPath(const std::string& path) { path_ = path; }
    // For documents whose text comes from the game rather than from a file.
    void SetDocumentState(bool loaded, bool readOnly, int encoding) {
        loaded_ = loaded;
        readOnly_ = readOnly;
        readOnlyReason_ = readOnly ? "its text comes from the game" : "";
        encoding_ = encoding;
    }
    bool IsBreakpointsEnabled() const { return breakpointsEnabled_; }
    // A document kind without an ending of its own takes the platform's (LF), or CR LF when the
    // editor setting asks for it; read at every use, so a changed setting applies to open pages.
    static constexpr int SettingLineEnding = -1;
    int GetPreferredLineEnding() const;
    void SetLoadingState(bool loading) { loading_ = loading; }
    bool IsLoaded() const { return loaded_; }
    bool IsReportedModified() const { return reportedModified_; }
    bool IsReadOnlyDocument() const { return readOnly_; }
    // Why the document is read-only, in the system's words ("it is ..."); empty when it is not.
    const std::string& GetReadOnlyReason() const { return readOnlyReason_; }
    // Why an archive entry's page is empty (too large, damaged); empty for every other page.
    const std::string& GetUnreadableReason() const { return unreadableReason_; }
    // Why the last save failed, in the system's words; empty after a successful save.
    const std::string& GetLastSaveError() const { return lastSaveError_; }
    bool HasMixedLineEndings() const { return mixedLineEndings_; }
    void SetMixedLineEndings(bool mixed) { mixedLineEndings_ = mixed; }
    int GetEncoding() const { return encoding_; }
    bool IsEncodingAccepted() const { return encodingAccepted_; }
    void SetPreferredLineEnding(int mode) { preferredLineEnding_ = mode; }
    bool IsAnalysisOutdated() const { return analysisOutdated_; }
    void SetAnalysisOutdated(bool outdated) { analysisOutdated_ = outdated; }
    const std::vector<Diagnostic>& GetDiagnostics() const { return diagnostics_; }
    const std::vector<BreakpointMarker>& GetBreakpointMarkers() const { return breakpointMarkers_; }
    const std::vector<SnippetPlaceholder>& GetPlaceholders() const { return placeholders_; }
    int GetCurrentPlaceholder() const { return currentPlaceholder_; }
    wxWindow* GetPopup() const { return popup_; }
    int GetPopupKind() const { return popupKind_; }
    // The call tip of the Lua and XML editors, kept apart from the one popup; null when none.
    wxWindow* GetCallTip() const { return callTip_; }
    // A key's way through the popups: an open completion list, then an open call tip, may take
    // it; with neither open any other popup closes and the key goes on. True when nothing more
    // is to be done with the key; `listOpen` tells whether a completion list is open.
    bool RoutePopupKey(wxKeyEvent& event, bool& listOpen);
    // The language editors' key-down: after the popups, Backspace and Delete ask the open
    // completion list again, Enter closes a popup when no call tip is open, and an edit or a
    // caret move sideways asks the open call tip again. The key always goes on to the control.
    void RouteEditingKey(wxKeyEvent& event, int completeCommand, int callTipCommand);
    // Queues a menu command to this page, handled after the current event; `explicitRequest`
    // marks one the user asked for (client data 1).
    void QueueCommand(int id, bool explicitRequest = false);
    // The character a character event types, 0 for a key that types none (function keys,
    // arrows): only characters ask for completion or move a call tip.
    [[nodiscard]] static int TypedCharacter(const wxKeyEvent& event);
    // A character that shows as text (no control character).
    [[nodiscard]] static bool IsPrintableCharacter(int character);
    wxMenu* GetSvnSubmenu() const { return svnSubmenu_; }
    std::vector<std::pair<int, wxBitmap*>>& GetCompletionIcons() { return completionIcons_; }

    // Execution point, set by the notebook.
    bool paused = false;
    double elapsedTime = 0;
    int executionLine = 0;

protected:
    // A lexer style takes a named style's colour and font (10 point, fixed width).
    void SetStyleFrom(int style, const SyntaxStyle& from);
    // "Add to Watch": the selection, else the expression at the caret, sent up as an AddToWatchEvent.
    void OnAddToWatch(wxCommandEvent& event);
    // Asks the call tip (made through the popup provider when none is open) for the call that
    // path names, placed above the caret.
    void RequestCallTip(const SymbolPath& path, int argumentIndex);
    void DestroyCallTip();
    // After the call tip was destroyed (the Lua editor forgets where its call search began).
    virtual void OnCallTipDestroyed() {}
    // The editor lost the focus: the call tip goes, unless the focus went to the editor itself,
    // to its open popup or into the call tip.
    void CloseCallTipOnFocusLoss(const wxFocusEvent& event);
    // Paint-finished handler of the editors that show the execution point (Lua, shading language,
    // DPU listing): draws the paused line's elapsed time in grey after its end.
    void OnPaintedElapsedTime(wxStyledTextEvent& event);

    bool encodingAccepted_ = true;
    bool autoIndent_ = true;
    bool loading_ = false;

private:
    void OnMarginClick(wxStyledTextEvent& event);
    void OnSavePointReached(wxStyledTextEvent& event);
    void OnSavePointLeft(wxStyledTextEvent& event);
    void OnModified(wxStyledTextEvent& event);
    void OnDwellStart(wxStyledTextEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnAuxButtonUp(wxMouseEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocusLost(wxFocusEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnMenuClose(wxMenuEvent& event);
    void OnCharAdded(wxStyledTextEvent& event);
    void OnPopupCloseRequest(wxCommandEvent& event);
    void OnBreakpointCommand(wxCommandEvent& event);
    void OnBreakpointEvent(BreakpointEvent& event);
    void OnValidationTimer(wxTimerEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);

    void DefineMarkers();
    void AddBreakpointMarker(int id, int line, int kind);
    void ShowBreakpointNote();
    void EndPlaceholderMode();
    void FillPlaceholderIndicators();
    bool IsUsedSlot(size_t slot) const;
    void ClearIndicator(int indicator);
    void StripTrailingSpaces();
    void ShowUnreadableEntry(const std::string& reason);

    std::vector<int> todoMarkerHandles_;
    std::vector<BreakpointMarker> breakpointMarkers_;
    std::string path_;
    std::string unreadableReason_;
    std::string readOnlyReason_;
    std::string lastSaveError_;
    const bool breakpointsEnabled_;
    bool loaded_ = false;
    bool reportedModified_ = false;
    bool readOnly_ = false;
    bool analysisOutdated_ = false;
    bool mixedLineEndings_ = false;
    int preferredLineEnding_ = SettingLineEnding;
    bool textHighlightCaseSensitive_ = false;  // stored for the settings page; the highlight always matches case
    wxString highlightedWord_;
    // What indicator 0 holds (a word's occurrences or GoToLine's line) as (start, length), whether
    // the text changed since (the ranges moved with it), and whether it is every occurrence of
    // highlightedWord_ in the current text.
    std::vector<std::pair<int, int>> highlightRanges_;
    bool highlightRangesMoved_ = false;
    bool wordHighlightCurrent_ = false;
    wxTimer validationTimer_;
    int mouseTextPosition_ = 0;
    int marginUnderMouse_ = 0;
    std::vector<SnippetPlaceholder> placeholders_;
    int currentPlaceholder_ = -1;
    int placeholderSlotCount_ = 0;
    int encoding_ = Latin1;
    int contextMenuBreakpointId_ = -1;
    std::vector<Diagnostic> diagnostics_;
    wxWindow* popup_ = nullptr;
    int popupKind_ = -1;
    wxWindow* callTip_ = nullptr;
    wxMenu* svnSubmenu_ = nullptr;
    std::vector<std::pair<int, wxBitmap*>> completionIcons_;
    bool keepBreakpointLines_ = false;  // while SetEncoding replaces the whole text
};
