/*
 * Gives an editor page its behaviour on top of the styled-text control: loading and saving one
 * file, undoable bulk edits, highlights, navigation, and input handling. Loading detects the
 * encoding and line endings and keeps the document as UTF-8 inside the control; saving turns it
 * back into the file's encoding. The save point drives the modified state, which goes to the
 * parents as an event only when it changes and is muted by loading_ while text is put in.
 * Read-only pages refuse to save, and lastSaveError_ keeps the reason. Highlights share one list
 * of filled ranges, so that they can be removed without touching the whole document.
 */
#include "app/dravik/editor/ui/TextEditBase.h"

#include "app/dravik/controls/WxImageUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/editor/EditorFileUtil.h"
#include "app/dravik/editor/ui/EditorImages.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "base/Log.h"
#include "base/StringUtil.h"

#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstring>

namespace {

// Text drops go to the control as before; file drops become a UserDropFilesEvent. (The control
// already owns a drop target, which rules out the toolkit's plain file-drop switch.)
class EditorDropTarget : public wxDropTarget {
public:
    explicit EditorDropTarget(TextEditBase* editor) : editor_(editor) {
        composite_ = new wxDataObjectComposite;
        files_ = new wxFileDataObject;
        text_ = new wxTextDataObject;
        // The true marks file names as the preferred format, so a drag that offers both names and
        // text arrives as files.
        composite_->Add(files_, true);
        composite_->Add(text_);
        // The drop target takes ownership of the composite, and the composite owns the two objects
        // added to it. The raw pointers kept below are for reading only and must not be deleted.
        SetDataObject(composite_);
    }
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return editor_->DoDragEnter(x, y, def); }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override { return editor_->DoDragOver(x, y, def); }
    void OnLeave() override { editor_->DoDragLeave(); }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        // GetData copies the dragged data into the composite. Until it has succeeded, neither the
        // received format nor the file names and text can be read.
        if (!GetData()) return wxDragNone;
        if (composite_->GetReceivedFormat() == wxDF_FILENAME) {
            TextEditBase::QueueDroppedFiles(editor_, files_->GetFilenames());
            return wxDragCopy;
        }
        // Text keeps the effect the drag asked for, move or copy, but only when the control
        // accepted it. Reporting a move for refused text could make the source delete its copy.
        return editor_->DoDropText(x, y, text_->GetText()) ? def : wxDragNone;
    }

private:
    TextEditBase* editor_;
    wxDataObjectComposite* composite_;
    wxFileDataObject* files_;
    wxTextDataObject* text_;
};

}  // namespace

// Hands the file names over as one event, converted to UTF-8. The event is queued rather than
// processed, so its handler runs after the drop callback has returned; the queue owns and deletes
// the event.
void TextEditBase::QueueDroppedFiles(wxWindow* target, const wxArrayString& files) {
    auto* drop = new UserDropFilesEvent(EVT_USER_DROP_FILES, 0);
    for (const wxString& file : files) drop->files.push_back(file.utf8_string());
    target->GetEventHandler()->QueueEvent(drop);
}

TextEditBase::TextEditBase(const std::string& path, wxWindow* parent, wxWindowID, bool breakpointsEnabled)
    : path_(path), breakpointsEnabled_(breakpointsEnabled) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "stcwindow");
    // SetOwner gives the timer its id. It has to run before the Bind at the end of the
    // constructor, which filters timer events by that id.
    validationTimer_.SetOwner(this);

    Bind(wxEVT_STC_MARGINCLICK, &TextEditBase::OnMarginClick, this);
    Bind(wxEVT_STC_SAVEPOINTREACHED, &TextEditBase::OnSavePointReached, this);
    Bind(wxEVT_STC_SAVEPOINTLEFT, &TextEditBase::OnSavePointLeft, this);
    Bind(wxEVT_STC_MODIFIED, &TextEditBase::OnModified, this);
    // The pages act on inserted and deleted text only. Every other change (the lexer's styling,
    // each indicator range the word highlight fills or clears) would be one more event: ten
    // thousand for a word that a large script holds ten thousand times.
    SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
    Bind(wxEVT_STC_DWELLSTART, &TextEditBase::OnDwellStart, this);
    Bind(wxEVT_LEFT_UP, &TextEditBase::OnLeftUp, this);
    // A double click shares the handler of the button release, which looks at the event type to
    // tell them apart.
    Bind(wxEVT_LEFT_DCLICK, &TextEditBase::OnLeftUp, this);
    Bind(wxEVT_LEFT_DOWN, &TextEditBase::OnLeftDown, this);
    Bind(wxEVT_MOTION, &TextEditBase::OnMouseMove, this);
    Bind(wxEVT_MOUSEWHEEL, &TextEditBase::OnMouseWheel, this);
    Bind(wxEVT_AUX1_UP, &TextEditBase::OnAuxButtonUp, this);
    Bind(wxEVT_AUX2_UP, &TextEditBase::OnAuxButtonUp, this);
    Bind(wxEVT_KEY_UP, &TextEditBase::OnKeyUp, this);
    Bind(wxEVT_KEY_DOWN, &TextEditBase::OnKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &TextEditBase::OnFocusLost, this);
    Bind(wxEVT_MENU_OPEN, &TextEditBase::OnMenuOpen, this);
    Bind(wxEVT_MENU_CLOSE, &TextEditBase::OnMenuClose, this);
    Bind(wxEVT_STC_CHARADDED, &TextEditBase::OnCharAdded, this);
    Bind(EVT_POPUP_CLOSE_REQUEST, &TextEditBase::OnPopupCloseRequest, this);
    Bind(EVT_INSERT_SNIPPET, &TextEditBase::OnInsertSnippet, this);
    // The two ids are the ends of a range, so every menu id from the first to the last reaches the
    // same handler. New ids placed between them are caught as well.
    Bind(wxEVT_MENU, &TextEditBase::OnBreakpointCommand, this, ID_EDITOR_DELETE_BREAKPOINT,
         ID_EDITOR_ENABLE_BREAKPOINT);
    Bind(EVT_BREAKPOINTS_RESET, &TextEditBase::OnBreakpointEvent, this);
    Bind(EVT_BREAKPOINT_ADDED, &TextEditBase::OnBreakpointEvent, this);
    Bind(EVT_BREAKPOINT_REMOVED, &TextEditBase::OnBreakpointEvent, this);
    Bind(EVT_BREAKPOINT_CHANGED, &TextEditBase::OnBreakpointEvent, this);
    Bind(wxEVT_DROP_FILES, &TextEditBase::OnDropFiles, this);

    SetTabWidth(4);
    SetUseTabs(false);
    SetCaretWidth(2);
    SetVirtualSpaceOptions(wxSTC_VS_RECTANGULARSELECTION);
    // With several selections, typing goes to each of them, and the multi-paste mode set below
    // does the same for pasted text. Without it a paste would reach the main selection only.
    SetAdditionalSelectionTyping(true);
    SetMultipleSelection(true);
    AutoCompSetIgnoreCase(true);
    SetScrollWidthTracking(true);
    SetMultiPaste(wxSTC_MULTIPASTE_EACH);
    StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));

    DefineMarkers();
    struct IndicatorDefinition {
        int style;
        wxColour colour;
    };
    const IndicatorDefinition indicators[] = {
        {wxSTC_INDIC_ROUNDBOX, wxColour(0, 255, 0)},         {wxSTC_INDIC_SQUIGGLEPIXMAP, wxColour(0, 128, 0)},
        {wxSTC_INDIC_SQUIGGLEPIXMAP, wxColour(255, 165, 0)}, {wxSTC_INDIC_SQUIGGLEPIXMAP, wxColour(255, 0, 0)},
        {wxSTC_INDIC_ROUNDBOX, wxColour(165, 0, 165)},       {wxSTC_INDIC_ROUNDBOX, wxColour(100, 185, 255)},
    };
    // The position in the array is the indicator number, so the order of the entries must stay in
    // step with the Indicator constants used elsewhere. Drawing under the text keeps the
    // characters readable on top of the boxes.
    for (int i = 0; i < 6; ++i) {
        IndicatorSetStyle(i, indicators[i].style);
        IndicatorSetForeground(i, indicators[i].colour);
        IndicatorSetUnder(i, true);
    }

    SetMarginType(1, wxSTC_MARGIN_COLOUR);
    SetMarginWidth(1, FromDIP(16));
    // The mask has bits 0 to 7 set, which are the eight bitmaps from DefineMarkers. Fold markers
    // use the high numbers 25 to 31 and therefore do not appear in this margin.
    SetMarginMask(1, 0xFF);
    SetMarginSensitive(1, true);
    SetMarginBackground(1, wxColour(220, 220, 220));
    SetMarginType(0, wxSTC_MARGIN_NUMBER);
    // Wide enough for five-digit line numbers in the font of the line number style.
    SetMarginWidth(0, TextWidth(wxSTC_STYLE_LINENUMBER, "99999"));
    SetMarginSensitive(0, true);
    // The fold margin starts hidden; ApplySettings or SetupFolding gives it a width.
    SetMarginWidth(2, 0);

    BraceHighlightIndicator(true, IndicatorBrace);
    SetMouseDwellTime(800);
    // The window takes ownership of the drop target and replaces the one the control installed for
    // itself. The new target must therefore pass text drags on to the control, which it does
    // through the DoDrag calls.
    SetDropTarget(new EditorDropTarget(this));

    if (breakpointsEnabled_) {
        BreakpointManager::instance().addListener(GetEventHandler());
        Bind(wxEVT_TIMER, &TextEditBase::OnValidationTimer, this, validationTimer_.GetId());
    }
}

TextEditBase::~TextEditBase() {
    // Undoes the addListener call of the constructor under the same condition. A handler left in
    // the list would be called after the page is gone.
    if (breakpointsEnabled_) BreakpointManager::instance().removeListener(GetEventHandler());
    validationTimer_.Stop();
    if (popup_) {
        popup_->Destroy();
        popup_ = nullptr;
    }
    if (callTip_) {
        callTip_->Destroy();
        callTip_ = nullptr;
    }
}

// Loads the margin pictures. The position in the array is the marker number, and the images are
// enlarged on high-density screens because the control draws them at their pixel size.
void TextEditBase::DefineMarkers() {
    const char* const* images[] = {
        markerTodo_xpm,      markerBreakpoint_xpm,        markerBreakpointDisabled_xpm, markerBreakpointChanged_xpm,
        markerCondition_xpm, markerConditionDisabled_xpm, markerConditionChanged_xpm,   markerExecutionPoint_xpm};
    const double scale = GetContentScaleFactor();
    for (int marker = 0; marker < 8; ++marker) {
        wxImage image(images[marker]);
        if (scale != 1.0) image = WxImageUtil::scaleImage(image, scale);
        MarkerDefineBitmap(marker, wxBitmap(image));
    }
}

void TextEditBase::ApplySettings() {
    ApplyStyles();
    const EnvSettings& settings = EnvSettings::instance();
    textHighlightCaseSensitive_ = settings.textHighlightCaseSensitive;
    if (settings.textsFoldable) {
        SetMarginWidth(2, FromDIP(16));
        FoldAll(wxSTC_FOLDACTION_EXPAND);
    } else {
        SetMarginWidth(2, 0);
    }
    SetViewWhiteSpace(settings.visibleWhiteSpaces ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE);
    SetIndentationGuides(settings.visibleIndentations ? wxSTC_IV_REAL : wxSTC_IV_NONE);
    autoIndent_ = settings.autoIndentation;
    Refresh();
}

// --- Loading and saving ---------------------------------------------------------------------

int TextEditBase::GetPreferredLineEnding() const {
    if (preferredLineEnding_ != SettingLineEnding) return preferredLineEnding_;
    return EnvSettings::instance().windowsLineEndings ? wxSTC_EOL_CRLF : wxSTC_EOL_LF;
}

// Reads the file or archive entry into the control and resets everything that belonged to the
// previous text. It returns false when nothing could be read. The steps are: read, cut at a zero
// byte, find the line endings, find the encoding, set the text, then clear undo and mark the save
// point.
bool TextEditBase::LoadFile() {
    loaded_ = false;
    readOnly_ = false;
    readOnlyReason_.clear();
    if (!unreadableReason_.empty()) {
        // The annotation is a leftover of an earlier failed load and would otherwise stay on
        // screen beside the new text.
        unreadableReason_.clear();
        AnnotationClearAll();
    }
    SearchFileEntry entry;
    std::string reason;
    bool read = false;
    {
        // The reader's own words say why an archive entry cannot be shown; they are logged as ever.
        Log::ThreadCapture capture;
        read = SearchEngine::instance().readFile(path_, entry);
        reason = capture.firstErrorText();
        capture.replay(LogSinkList::instance());
    }
    if (!read && entry.source == ArchiveEntry) {
        if (reason.empty()) reason = "The archive entry cannot be read.";
        ShowUnreadableEntry(reason);
        return false;
    }
    if (!read) {
        LOG_ERROR("Can't open file %s!\n", path_.c_str());
        loaded_ = false;
        // With loaded_ false the state is reported as modified whatever is passed, so a page whose
        // file could not be opened counts as unsaved.
        UpdateModifiedState(true);
        return false;
    }
    if (entry.source == ArchiveEntry) {
        readOnly_ = true;
        readOnlyReason_ = "it is an entry of a zip archive, which opens read-only";
    }
    loaded_ = true;

    std::string& bytes = entry.text;
    // Text stops at the first zero byte. Saving such a document would drop everything after
    // it, so it opens read-only.
    size_t size = bytes.size();
    // The size is cut to the bytes before the zero: for the five bytes "ab", zero, "cd" it becomes
    // 2. All later steps use this size, not the length of what was read.
    if (const void* zero = std::memchr(bytes.data(), 0, size)) {
        size = size_t(static_cast<const char*>(zero) - bytes.data());
        readOnly_ = true;
        readOnlyReason_ = "it holds a zero byte, so it opened read-only";
        LOG_WARNING("Warning: %s holds a zero byte at offset %zu; the text ends there and the file opens read-only.\n",
                    path_.c_str(), size);
    }

    // Line endings: the first kind found sets the mode unless another kind follows.
    bool seenCrLf = false, seenCr = false, seenLf = false;
    const char* data = bytes.data();
    // A CR directly followed by LF counts as one CR LF and both bytes are stepped over. In "a",
    // CR, LF, "b", LF the scan finds CR LF at 1 and a lone LF at 4, sets mixedLineEndings_ and
    // stops there.
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n') continue;
        bool* kind;
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') {
            kind = &seenCrLf;
            ++i;
        } else {
            kind = c == '\r' ? &seenCr : &seenLf;
        }
        *kind = true;
        if (int(seenCrLf) + int(seenCr) + int(seenLf) > 1) {
            mixedLineEndings_ = true;
            break;
        }
    }
    // When two kinds were met, these tests decide and not the order in the file: CR LF goes before
    // LF, and LF before CR. A file with LF on its first line and CR LF on its second gets CR LF.
    // Text without any line break takes the preferred ending.
    if (seenCrLf)
        SetEOLMode(wxSTC_EOL_CRLF);
    else if (seenLf)
        SetEOLMode(wxSTC_EOL_LF);
    else if (seenCr)
        SetEOLMode(wxSTC_EOL_CR);
    else
        SetEOLMode(GetPreferredLineEnding());

    size_t offset = 0;
    encoding_ = Latin1;
    // A byte order mark settles the encoding. It is skipped when the text is set and written back
    // on saving. Without one, text that is valid UTF-8 to its last byte counts as UTF-8, which
    // includes plain ASCII, and anything else is read as ISO-8859-1, where every byte stands for a
    // character.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        encoding_ = Utf8Bom;
        offset = 3;
    } else if (size == 0) {
        encoding_ = Utf8;
    } else {
        bytes.resize(size);  // zero-terminated where the text ends
        data = bytes.data();
        if (StringUtil::validUtf8Length(data, size) == size) encoding_ = Utf8;
    }

    // A reload should not make the view jump, so the scroll position is taken before the text is
    // replaced and put back afterwards.
    const int firstVisible = GetFirstVisibleLine();
    // Replacing the text makes the control send save point events. While loading_ is set,
    // UpdateModifiedState ignores them, so the page does not flicker to modified during a load.
    loading_ = true;
    bytes.resize(size);
    if (encoding_ == Latin1) {
        std::string utf8;
        StringUtil::latin1ToUtf8(bytes.c_str(), utf8);
        SetTextRaw(utf8.c_str());
    } else {
        SetTextRaw(bytes.c_str() + offset);
    }
    loading_ = false;
    SetFirstVisibleLine(firstVisible);

    UpdateModifiedState(false);
    // Without this, undo could step back to the text from before the load. The save point set next
    // makes the loaded text the unmodified state.
    EmptyUndoBuffer();
    SetSavePoint();
    SetReadOnly(readOnly_);
    ResetAnalysisState();
    OnFileLoaded();
    // Replacing the text also removed the markers that sat on its lines, so they are set again
    // from here.
    if (breakpointsEnabled_) RestoreBreakpointMarkers();
    return loaded_;
}

void TextEditBase::ShowUnreadableEntry(const std::string& reason) {
    // Nothing of the entry is in the page, so nothing may be typed or saved over it: an empty,
    // unmodified, read-only page whose only content is the reason, shown beside the text. It
    // counts as loaded (what there is to load is known), so it is never reported as unsaved.
    loaded_ = true;
    readOnly_ = true;
    readOnlyReason_ = "its text could not be read: " + reason;
    unreadableReason_ = reason;
    loading_ = true;
    // A read-only control ignores ClearAll, so the protection is lifted for this one step and set
    // again below.
    SetReadOnly(false);
    ClearAll();
    loading_ = false;
    EmptyUndoBuffer();
    SetSavePoint();
    SetReadOnly(true);
    AnnotationSetVisible(wxSTC_ANNOTATION_BOXED);
    // Lines of at most 72 columns, broken at blanks, so the box does not run past the page.
    std::string shown = "This archive entry is not shown (read-only):";
    // Starting with a full line forces the first word onto a new line below the heading. For "bad
    // checksum", 72 + 1 + 3 is over 72, so the line breaks and the column becomes 3; then 3 + 1 +
    // 8 is 12, so "checksum" follows after a blank. A word longer than 72 bytes gets a line of its
    // own and is not cut.
    size_t column = 72;
    for (size_t at = 0; at < reason.size();) {
        size_t next = reason.find(' ', at);
        if (next == std::string::npos) next = reason.size();
        const size_t word = next - at;
        if (column + 1 + word > 72) {
            shown += '\n';
            column = 0;
        } else {
            shown += ' ';
            ++column;
        }
        shown.append(reason, at, word);
        column += word;
        at = next + 1;
    }
    AnnotationSetText(0, wxString::FromUTF8(shown));
    UpdateModifiedState(false);
}

// Removes blanks, not tabs, from the end of each line. The deletions stay inside a line, so the
// line count taken at the start remains valid. The undo group is opened at the first deletion
// only, so a document without trailing blanks gets no undo step.
void TextEditBase::StripTrailingSpaces() {
    const int lines = GetLineCount();
    bool grouped = false;
    for (int line = 0; line < lines; ++line) {
        const int start = PositionFromLine(line);
        const int end = GetLineEndPosition(line);
        int cut = end;
        while (cut > start && GetCharAt(cut - 1) == ' ') --cut;
        if (cut == end) continue;
        if (!grouped) {
            BeginUndoAction();
            grouped = true;
        }
        DeleteRange(cut, end - cut);
    }
    if (grouped) EndUndoAction();
}

// Writes the document in its encoding and makes the result the new save point. On failure it
// returns early with lastSaveError_ set, before the save point moves, so the document still counts
// as modified.
bool TextEditBase::SaveFile() {
    if (readOnly_) {
        lastSaveError_ = "the document is read-only";
        return false;
    }
    // This edits the document itself, so it has to come before the text is fetched; otherwise the
    // page and the file would differ.
    StripTrailingSpaces();
    const bool hadFocus = HasFocus();

    const wxCharBuffer raw = GetTextRaw();
    const char* text = raw.data() ? raw.data() : "";
    const size_t length = std::strlen(text);
    std::string bytes;
    int written = encoding_;
    if (encoding_ == Latin1) {
        // Characters above U+00FF (UTF-8 lead bytes C4 and up) do not fit: the file is then
        // written as UTF-8 rather than losing them.
        bool fits = true;
        // UTF-8 writes U+0080 to U+00FF with the lead bytes C2 and C3, and continuation bytes stay
        // below C0. So "é" (C3 A9) fits, while U+0100 (C4 80) does not.
        for (size_t i = 0; i < length && fits; ++i) fits = static_cast<unsigned char>(text[i]) < 0xC4;
        if (fits) {
            // The first call only measures, since it has no buffer. The second fills the buffer,
            // which has one byte to spare for the terminator, and its result trims the string to
            // the real length.
            bytes.resize(StringUtil::utf8ToLatin1(text, nullptr) + 1);
            bytes.resize(StringUtil::utf8ToLatin1(text, bytes.data()));
        } else {
            written = Utf8;
        }
    }
    if (written != Latin1) {
        if (written == Utf8Bom) bytes = "\xEF\xBB\xBF";
        bytes.append(text, length);
    }

    std::string error;
    if (!EditorFileUtil::replaceContents(path_, bytes.data(), bytes.size(), &error)) {
        LOG_ERROR("Error: Cannot save %s: %s.\n", path_.c_str(), error.c_str());
        lastSaveError_ = error;
        return false;
    }
    lastSaveError_.clear();

    ResetAnalysisState();
    SetSavePoint();
    // A page whose file could not be opened has loaded_ false. It must become true before
    // UpdateModifiedState(false) below, or the page would still be reported as modified after a
    // good save.
    loaded_ = true;
    if (hadFocus) SetFocus();
    UpdateModifiedState(false);
    OnFileSaved();
    if (breakpointsEnabled_) BreakpointManager::instance().onFileSaved(path_);
    return true;
}

// Changes how the document will be written; the file itself stays untouched until the next save.
// Values outside Latin1 to Utf8Bom and the current encoding are ignored.
void TextEditBase::SetEncoding(int encoding) {
    if (encoding == encoding_ || encoding < Latin1 || encoding > Utf8Bom) return;
    const wxCharBuffer raw = GetTextRaw();
    std::string text = raw.data() ? raw.data() : "";
    // The document holds characters (as UTF-8); only the move to ISO-8859-1 changes them, by
    // dropping those above U+00FF. Every other change keeps the text as it is.
    std::string converted = text;
    if (encoding == Latin1) {
        // Converts to ISO-8859-1 and back again, so that the page shows exactly what a save would
        // keep. Text such as "aĀb" becomes "ab".
        std::string latin1(StringUtil::utf8ToLatin1(text.c_str(), nullptr) + 1, '\0');
        latin1.resize(StringUtil::utf8ToLatin1(text.c_str(), latin1.data()));
        converted.clear();
        StringUtil::latin1ToUtf8(latin1.c_str(), converted);
    }
    // One undoable edit of the whole text. Breakpoints keep their lines: the text is the same
    // document, not a deletion of all its lines.
    keepBreakpointLines_ = true;
    BeginUndoAction();
    SetTargetStart(0);
    SetTargetEnd(GetLength());
    // The length is passed in bytes, as the target calls count bytes and not characters.
    ReplaceTargetRaw(converted.c_str(), int(converted.size()));
    EndUndoAction();
    keepBreakpointLines_ = false;
    encoding_ = encoding;
    if (breakpointsEnabled_) RestoreBreakpointMarkers();
}

// Reports a change of the modified state to the parent windows. Nothing happens during a load or
// when the state was already reported, and a page that is not loaded counts as modified whatever
// the argument says.
void TextEditBase::UpdateModifiedState(bool modified) {
    if (loading_) return;
    const bool state = loaded_ ? modified : true;
    if (state == reportedModified_) return;
    // Stored before the event goes out, because the event is processed at once: a handler that
    // leads back here with the same state then sends nothing.
    reportedModified_ = state;
    wxCommandEvent event(EVT_EDITOR_STATE_CHANGED, 0);
    event.SetEventObject(this);
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    ProcessWindowEvent(event);
}

void TextEditBase::ClearIndicator(int indicator) {
    // The current indicator is one setting for the whole control, so it has to be chosen before
    // each fill or clear.
    SetIndicatorCurrent(indicator);
    IndicatorClearRange(0, GetLength());
}

void TextEditBase::ResetAnalysisState() {
    RequestAnalysis();
    ClearIndicator(IndicatorError);
    ClearIndicator(IndicatorWarning);
    ClearIndicator(IndicatorDocumentation);
    MarkerDeleteAll(MarkerTodo);
    todoMarkerHandles_.clear();
    ClosePopup(0);
    analysisOutdated_ = false;
}

// --- Navigation, folding, commenting -------------------------------------------------------

void TextEditBase::GoToLine(int line, bool highlight) {
    const wxSize size = GetClientSize();
    // The visible range is measured by asking which lines lie just inside the top and bottom
    // edges, which also works with folded lines.
    const int first = LineFromPosition(PositionFromPoint(wxPoint(FromDIP(10), FromDIP(5))));
    const int last = LineFromPosition(PositionFromPoint(wxPoint(FromDIP(10), size.y - FromDIP(5))));
    const int half = (last - first) / 2;
    if (line < first)
        GotoLine(std::max(0, line - half));
    else if (line > last)
        GotoLine(std::min(GetLineCount() - 1, line + half));
    GotoLine(line);
    ClearHighlightIndicator();
    if (highlight) {
        const int start = PositionFromLine(line);
        // The range runs to the start of the next line and so includes the line break; the last
        // line has no next one and ends with the document.
        const int end = line + 1 < GetLineCount() ? PositionFromLine(line + 1) : GetLength();
        FillHighlight(start, end - start);
    }
    NavigationHistory::instance().push(path_, GetCurrentLine(), GetCurrentPos());
}

void TextEditBase::SetupFolding() {
    SetMarginType(2, wxSTC_MARGIN_SYMBOL);
    SetMarginWidth(2, FromDIP(16));
    SetMarginMask(2, wxSTC_MASK_FOLDERS);
    SetMarginSensitive(2, true);
    // The lexer computes fold levels only while these properties are on. Without them no line is a
    // fold header and the margin stays empty.
    for (const char* property : {"fold", "fold.comment", "fold.compact", "fold.html"}) SetProperty(property, "1");
    const std::pair<int, int> markers[] = {
        {wxSTC_MARKNUM_FOLDER, wxSTC_MARK_BOXPLUS},
        {wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_BOXMINUS},
        {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_VLINE},
        {wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_BOXPLUSCONNECTED},
        {wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_BOXMINUSCONNECTED},
        {wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_TCORNER},
        {wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_LCORNER},
    };
    for (const auto& [number, symbol] : markers) MarkerDefine(number, symbol, *wxWHITE, wxColour(128, 128, 128));
}

void TextEditBase::FoldCurrentBlock(bool collapse) {
    int line = GetCurrentLine();
    // Inside a block the caret's line is not the header, so the enclosing header is used.
    // GetFoldParent gives -1 when there is none, and the method then does nothing.
    if (!(GetFoldLevel(line) & wxSTC_FOLDLEVELHEADERFLAG)) line = GetFoldParent(line);
    if (line < 0) return;
    // Expanded equals collapse exactly when the block is not yet in the wanted state: open and to
    // be closed, or closed and to be opened.
    if (GetFoldExpanded(line) == collapse) ToggleFold(line);
    Refresh();
}

// Folds or unfolds all headers at one depth, with 0 as the outermost. The first header found
// decides for all: if it is open and a second one is closed, the first is closed and the second
// stays as it is.
void TextEditBase::ToggleFoldLevel(int depth) {
    const int lines = GetLineCount();
    int wanted = -1;  // the state the first matching header gets: the opposite of its own
    for (int line = 0; line < lines; ++line) {
        const int level = GetFoldLevel(line);
        if (!(level & wxSTC_FOLDLEVELHEADERFLAG)) continue;
        if ((level & wxSTC_FOLDLEVELNUMBERMASK) != wxSTC_FOLDLEVELBASE + depth) continue;
        if (wanted < 0) wanted = GetFoldExpanded(line) ? 0 : 1;
        if (GetFoldExpanded(line) != (wanted == 1)) ToggleFold(line);
    }
    Refresh();
}

void TextEditBase::CommentLines(const std::string& prefix) {
    wxWindow* parent = GetParent();
    if (parent) parent->Freeze();
    BeginUndoAction();
    const int first = LineFromPosition(GetSelectionStart());
    const int last = LineFromPosition(GetSelectionEnd());
    bool anyText = false;
    // Looks for any line with content in the selection. If there is one, empty lines are skipped,
    // so "a", "", "b" with "//" becomes "// a", "", "// b". If all lines are empty, each gets the
    // prefix, which lets a comment be started on a blank line.
    for (int line = first; line <= last && !anyText; ++line)
        anyText = GetLineEndPosition(line) > PositionFromLine(line);
    const std::string insert = prefix + " ";
    for (int line = first; line <= last; ++line) {
        const int start = PositionFromLine(line);
        if (anyText && GetLineEndPosition(line) == start) continue;
        InsertText(start, wxString::FromUTF8(insert));
    }
    // The selection grows to whole lines including the new prefixes, so a following command works
    // on the same lines.
    SetSelection(PositionFromLine(first), GetLineEndPosition(last));
    EndUndoAction();
    if (parent) parent->Thaw();
}

// Removes the prefix after any leading blanks, together with one blank behind it: "  // x" becomes
// "  x" and "//x" becomes "x". Lines that do not start with the prefix stay as they are.
void TextEditBase::UncommentLines(const std::string& prefix) {
    wxWindow* parent = GetParent();
    if (parent) parent->Freeze();
    BeginUndoAction();
    const int first = LineFromPosition(GetSelectionStart());
    const int last = LineFromPosition(GetSelectionEnd());
    for (int line = first; line <= last; ++line) {
        int position = PositionFromLine(line);
        const int end = GetLineEndPosition(line);
        while (position < end && GetCharAt(position) == ' ') ++position;
        if (position >= end) continue;  // nothing but spaces
        // The range ends with the line at the latest, so text shorter than the prefix simply fails
        // to match and the line break is never compared.
        const wxCharBuffer there = GetTextRangeRaw(position, std::min(end, position + int(prefix.size())));
        if (!there.data() || prefix != there.data()) continue;
        int length = int(prefix.size());
        if (position + length < end && GetCharAt(position + length) == ' ') ++length;
        DeleteRange(position, length);
    }
    EndUndoAction();
    if (parent) parent->Thaw();
}

void TextEditBase::ApplyReplacements(const std::vector<SearchMatch>& matches) {
    // One undo step for the whole file, as the user asked for one replace.
    BeginUndoAction();
    // Works from the last match to the first, which needs the matches in rising order without
    // overlaps. Replacing the one at 50 before the one at 10 leaves position 10 valid, even if the
    // lengths differ.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        SetTargetStart(it->position);
        SetTargetEnd(it->position + it->length);
        ReplaceTargetRaw(it->replacement.c_str(), int(it->replacement.size()));
    }
    EndUndoAction();
    ClearSelections();
    GotoPos(GetLength());
}

// Returns the name under the position with everything that qualifies it on the left. To the right
// only word characters count, to the left also "." and ":". In "self.pos.x" with position 6 the
// end stops at 8 and the start runs back to 0, giving "self.pos". The result is empty where there
// is no such text.
std::string TextEditBase::GetExpressionAt(int position) {
    auto isWord = [](int c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    int end = position;
    const int length = GetLength();
    while (end < length && isWord(GetCharAt(end))) ++end;
    int start = position;
    while (start > 0) {
        const int c = GetCharAt(start - 1);
        if (!isWord(c) && c != '.' && c != ':') break;
        --start;
    }
    if (end <= start) return std::string();
    const wxCharBuffer text = GetTextRangeRaw(start, end);
    return text.data() ? std::string(text.data()) : std::string();
}

void TextEditBase::ClearHighlightIndicator() {
    wordHighlightCurrent_ = false;
    if (highlightRanges_.empty()) return;
    // The remembered ranges hold only while the text has not shifted. Once they have moved, the
    // whole document is cleared instead, which is slower but leaves no remains.
    if (highlightRangesMoved_) {
        ClearIndicator(IndicatorHighlight);
    } else {
        SetIndicatorCurrent(IndicatorHighlight);
        for (const auto& [start, length] : highlightRanges_) IndicatorClearRange(start, length);
    }
    highlightRanges_.clear();
    highlightRangesMoved_ = false;
}

// Every highlight has to be filled through here, because ClearHighlightIndicator removes only the
// ranges in this list.
void TextEditBase::FillHighlight(int start, int length) {
    SetIndicatorCurrent(IndicatorHighlight);
    IndicatorFillRange(start, length);
    highlightRanges_.emplace_back(start, length);
}

void TextEditBase::HighlightWordAtCaret() {
    const int caret = GetCurrentPos();
    const int start = WordStartPosition(caret, true);
    const int end = WordEndPosition(caret, true);
    if (end <= start) {
        ClearHighlightIndicator();
        return;
    }
    const wxCharBuffer wordBytes = GetTextRangeRaw(start, end);
    const std::string_view word(wordBytes.data(), size_t(end - start));
    const wxString wordText = wxString::FromUTF8(word.data(), word.size());
    // The same word is still highlighted, so moving the caret within it costs no new search.
    if (wordHighlightCurrent_ && wordText == highlightedWord_) return;
    ClearHighlightIndicator();
    highlightedWord_ = wordText;
    // The document's bytes in place (no copy) and a plain search: the styled-text control's own
    // whole-word search took a tenth of a second on a large script, for every arrow key.
    const char* bytes = GetCharacterPointer();
    const std::string_view text(bytes ? bytes : "", bytes ? size_t(GetLength()) : 0);
    auto isWordByte = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // A match stands alone when no word character touches it; beside a byte from 0x80 up the
    // control decides, as its search would.
    auto standsAlone = [&](size_t at) {
        const auto before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : 0;
        const auto after = at + word.size() < text.size() ? static_cast<unsigned char>(text[at + word.size()]) : 0;
        // The start and end of the document count as 0, which is no word character. For "foo", the
        // match in "foo(" is taken and the one in "foobar" is refused because of the "b".
        if (before < 0x80 && after < 0x80) return !isWordByte(before) && !isWordByte(after);
        const int from = int(at);
        return WordStartPosition(from, true) == from && WordEndPosition(from, true) == from + int(word.size());
    };
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        if (!standsAlone(at)) continue;
        FillHighlight(int(at), int(word.size()));
        // Together with the + 1 in the loop header, the search goes on right behind the match: a
        // three-byte word at 10 leads to 12 and then 13. A refused match moves on by one byte
        // only. The word is not empty here, so the subtraction cannot wrap.
        at += word.size() - 1;
    }
    wordHighlightCurrent_ = true;
}

void TextEditBase::HighlightBraces() {
    const int caret = GetCurrentPos();
    auto isBrace = [](int c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; };
    // A brace at the caret goes before one in front of it. In "f(x)" the caret at 1 pairs 1 with
    // 3, and the caret at 4 falls back to the brace at 3. Without a brace or a partner the old
    // highlight is removed.
    int at = -1;
    if (isBrace(GetCharAt(caret)))
        at = caret;
    else if (caret > 0 && isBrace(GetCharAt(caret - 1)))
        at = caret - 1;
    const int match = at >= 0 ? BraceMatch(at) : -1;
    if (match >= 0)
        BraceHighlight(at, match);
    else
        BraceHighlight(wxSTC_INVALID_POSITION, wxSTC_INVALID_POSITION);
}

// --- Input -----------------------------------------------------------------------------------

void TextEditBase::OnSavePointReached(wxStyledTextEvent& event) {
    UpdateModifiedState(false);
    event.Skip();
}

void TextEditBase::OnSavePointLeft(wxStyledTextEvent& event) {
    // Undo and redo also cross the save point, so undoing back to the saved text reports the
    // document as unmodified again through the handler above.
    UpdateModifiedState(true);
    event.Skip();
}

void TextEditBase::OnLeftDown(wxMouseEvent& event) {
    ClearHighlightIndicator();
    ClosePopup(0);
    event.Skip();
}

void TextEditBase::OnLeftUp(wxMouseEvent& event) {
    NavigationHistory::instance().push(path_, GetCurrentLine(), GetCurrentPos());
    if (event.GetEventType() == wxEVT_LEFT_DCLICK) HighlightWordAtCaret();
    HighlightBraces();
    event.Skip();
}

void TextEditBase::OnKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool arrow = key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN;
    if (arrow && !popup_) {
        HighlightWordAtCaret();
    } else {
        // Any other key may have changed the text, or an open popup took the arrow. Forgetting the
        // word as well makes the next arrow key search afresh.
        ClearHighlightIndicator();
        highlightedWord_.clear();
    }
    HighlightBraces();
    event.Skip();
}

void TextEditBase::OnCharAdded(wxStyledTextEvent& event) {
    const int key = event.GetKey();
    // Enter adds CR (CR LF and CR documents) or LF (LF documents) as its first character.
    const bool newLine = key == '\r' || key == 370 || (key == '\n' && GetEOLMode() == wxSTC_EOL_LF);
    // The caret is already on the new line, so the line before it supplies the indentation. After
    // a line indented by four columns, the new one gets four and the caret moves behind them.
    const int line = GetCurrentLine();
    if (autoIndent_ && newLine && line > 0) {
        const int indentation = GetLineIndentation(line - 1);
        SetLineIndentation(line, indentation);
        GotoPos(GetLineIndentPosition(line));
    }
    event.Skip();
}

void TextEditBase::OnMouseWheel(wxMouseEvent& event) {
    if (event.ShiftDown() && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL && HasFlag(wxHSCROLL)) {
        // Shift turns a vertical turn of the wheel into a horizontal one by changing the event
        // before the control sees it. The sign flips because down is negative while right is
        // positive, so turning down scrolls right.
        event.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
        event.m_wheelRotation = -event.m_wheelRotation;
    }
    event.Skip();
}

void TextEditBase::OnMouseMove(wxMouseEvent& event) {
    const wxPoint point = event.GetPosition();
    marginUnderMouse_ = -1;
    int sum = 0;
    // Adds up the margin widths from the left until they reach the mouse. With widths 40, 16 and
    // 0, x = 50 is past 40 but within 56, so it is margin 1. Hidden margins are passed over.
    for (int margin = 0; margin < 5; ++margin) {
        sum += GetMarginWidth(margin);
        if (sum >= point.x && GetMarginWidth(margin) > 0) {
            marginUnderMouse_ = margin;
            break;
        }
    }
    if (marginUnderMouse_ >= 0)
        mouseTextPosition_ = PositionFromPoint(point);
    else
        mouseTextPosition_ = PositionFromPointClose(point.x, point.y);
    event.Skip();
}

void TextEditBase::OnAuxButtonUp(wxMouseEvent& event) {
    if (event.GetEventType() == wxEVT_AUX1_UP)
        NavigationHistory::instance().goBack(1);
    else
        NavigationHistory::instance().goForward(1);
    event.Skip();
}

void TextEditBase::OnDropFiles(wxDropFilesEvent& event) {
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    wxWindow* target = wxDynamicCast(event.GetEventObject(), wxWindow);
    QueueDroppedFiles(target ? target : this, files);
}

// Picks the unit by size and cuts off the fraction: 0.25 gives "250us", 12.9 gives "12ms" and 2500
// gives "2s". Exactly 1000 still reads "1000ms".
wxString ElapsedTimeText(double elapsedMs) {
    if (elapsedMs < 1) return wxString::Format("%dus elapsed", int(elapsedMs * 1000));
    if (elapsedMs > 1000) return wxString::Format("%ds elapsed", int(elapsedMs * 0.001));
    return wxString::Format("%dms elapsed", int(elapsedMs));
}

void TextEditBase::OnPaintedElapsedTime(wxStyledTextEvent& event) {
    event.Skip();
    // A negative time is a game whose protocol does not report it.
    if (!paused || executionLine == -1 || elapsedTime < 0) return;
    wxPoint point = PointFromPosition(GetLineEndPosition(executionLine));
    point.x += 10;
    wxPaintDC dc(this);
    wxFont font = GetFont();
    font.MakeItalic();
    dc.SetFont(font);
    dc.SetTextForeground(wxColour("grey"));
    dc.DrawText(ElapsedTimeText(elapsedTime), point);
}

// Offers a key to the completion list first and then to the call tip. True means the key is dealt
// with and the caller must stop; false means a list or a call tip is open but did not take the
// key, with listOpen telling whether it is the list.
bool TextEditBase::RoutePopupKey(wxKeyEvent& event, bool& listOpen) {
    wxWindow* callTip = callTip_;
    EditorPopupProvider* provider = GetPopupProvider();
    wxWindow* popup = GetPopup();
    listOpen = popup && GetPopupKind() == EditorPopupProvider::AutoComplete;
    if (listOpen && provider && provider->handleKey(popup, event)) return true;
    if (!callTip && !listOpen) {
        // Neither a list nor a call tip is open, so any other popup is closed by the key, which
        // still goes on to the control.
        if (popup) TextEditBase::ClosePopup(popup->GetId());
        event.Skip();
        return true;
    }
    return callTip && provider && provider->handleKey(popup ? popup : callTip, event);
}

void TextEditBase::RouteEditingKey(wxKeyEvent& event, int completeCommand, int callTipCommand) {
    bool listOpen = false;
    if (RoutePopupKey(event, listOpen)) return;
    const int key = event.GetKeyCode();
    if (key == WXK_BACK || key == WXK_DELETE) {
        // The command is queued, so it runs after the control has deleted the character, and the
        // list is built from the new text. Handled directly, it would still see the old text.
        if (listOpen) QueueCommand(completeCommand);
    } else if (key != WXK_LEFT && key != WXK_RIGHT) {
        // Keys other than deletion and left or right go on to the control unchanged. Enter closes
        // the popup first unless a call tip is showing.
        if (!GetCallTip() && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) ClosePopup(0);
        event.Skip();
        return;
    }
    if (GetCallTip()) QueueCommand(callTipCommand);
    event.Skip();
}

void TextEditBase::QueueCommand(int id, bool explicitRequest) {
    auto* command = new wxCommandEvent(wxEVT_MENU, id);
    // The client data is only a flag and points to nothing, so a handler may test it for null but
    // must not follow it.
    if (explicitRequest) command->SetClientData(reinterpret_cast<void*>(1));
    command->SetEventObject(this);
    QueueEvent(command);
}

int TextEditBase::TypedCharacter(const wxKeyEvent& event) {
    const wxChar character = event.GetUnicodeKey();
    return character == WXK_NONE ? 0 : int(character);
}

bool TextEditBase::IsPrintableCharacter(int character) {
    // Leaves out the control characters below 0x20, DEL, and the second control range from 0x80 to
    // 0x9F. The 0 that TypedCharacter gives for keys without a character is refused as well.
    return character >= 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0);
}
