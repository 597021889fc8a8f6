// The editor's one popup slot, hover, the completion of its context menus and the drawing of
// analysis diagnostics, kept in place while the text is edited.
#include "app/dravik/editor/ui/TextEditBase.h"

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/menu.h>

#include <algorithm>
#include <wx/utils.h>

namespace {
// Both pointers are file-level, so every editor shares one provider and one version control
// object. Either may be null: without a provider no popup or call tip is created, and without
// version control the context menu gets no "SVN" submenu.
EditorPopupProvider* popupProvider = nullptr;
EditorVersionControl* versionControl = nullptr;

int indicatorOf(int kind) {
    switch (kind) {
        case DiagnosticKind::Error: return TextEditBase::IndicatorError;
        case DiagnosticKind::Warning: return TextEditBase::IndicatorWarning;
        case DiagnosticKind::Documentation: return TextEditBase::IndicatorDocumentation;
        default: return -1;
    }
}
}  // namespace

void TextEditBase::SetPopupProvider(EditorPopupProvider* provider) { popupProvider = provider; }
void TextEditBase::SetVersionControl(EditorVersionControl* control) { versionControl = control; }

EditorVersionControl* TextEditBase::GetVersionControl() { return versionControl; }
EditorPopupProvider* TextEditBase::GetPopupProvider() { return popupProvider; }

void TextEditBase::SetStyleFrom(int style, const SyntaxStyle& from) {
    StyleSetForeground(style, wxColour(from.red, from.green, from.blue));
    wxFontInfo font(10);
    font.Family(wxFONTFAMILY_TELETYPE).Bold(from.bold).Italic(from.italic).Underlined(from.underline);
    StyleSetFont(style, wxFont(font));
}

// The selection wins over the expression at the caret. With neither, no event is sent.
void TextEditBase::OnAddToWatch(wxCommandEvent&) {
    std::string expression = GetSelectedText().utf8_string();
    if (expression.empty()) expression = GetExpressionAt(GetCurrentPos());
    if (expression.empty()) return;
    AddToWatchEvent watch(EVT_ADD_TO_WATCH, 0);
    watch.SetEventObject(this);
    watch.expression = expression;
    ProcessWindowEvent(watch);
}

// One slot serves the popup kinds. Asking for the kind already open returns the same window;
// another kind destroys the old window first. The result is null when there is no provider or the
// provider creates nothing, so callers have to test it.
wxWindow* TextEditBase::OpenPopup(int kind) {
    if (popup_ && popupKind_ == kind) return popup_;
    if (popup_) {
        popup_->Destroy();
        popup_ = nullptr;
        popupKind_ = -1;
    }
    if (!popupProvider) return nullptr;
    popup_ = popupProvider->createPopup(*this, kind);
    // The kind is recorded only for a window that exists; after a failed creation it stays -1,
    // matching the empty slot.
    if (popup_) popupKind_ = kind;
    return popup_;
}

// An id of 0 closes whatever is open, popup and call tip alike. Another id closes only the window
// that carries it, so a late request from a replaced popup does not close its successor.
void TextEditBase::ClosePopup(int windowId) {
    if (popup_ && (windowId == 0 || popup_->GetId() == windowId)) {
        popup_->Destroy();
        popup_ = nullptr;
        popupKind_ = -1;
    }
    if (callTip_ && (windowId == 0 || callTip_->GetId() == windowId)) DestroyCallTip();
}

// The call tip has its own pointer outside the popup slot, so both can be open together. An
// existing call tip is reused for the next request, for example when only the argument index
// changes.
void TextEditBase::RequestCallTip(const SymbolPath& path, int argumentIndex) {
    if (!popupProvider) return;
    if (!callTip_) callTip_ = popupProvider->createPopup(*this, EditorPopupProvider::CallTip);
    // The caret's own point: the call tip goes above the line being typed.
    if (callTip_)
        popupProvider->requestCallTip(callTip_, path, argumentIndex, ClientToScreen(PointFromPosition(GetCurrentPos())));
}

// OnCallTipDestroyed runs even when there was no call tip, so it must cope with being called
// repeatedly.
void TextEditBase::DestroyCallTip() {
    if (callTip_) callTip_->Destroy();
    callTip_ = nullptr;
    OnCallTipDestroyed();
}

// The call tip survives while a popup is open, and when focus moves into the call tip itself or
// one of its children, which the walk up the parents finds. If no window is reported as gaining
// focus, the loop has nothing to walk and the call tip is destroyed.
void TextEditBase::CloseCallTipOnFocusLoss(const wxFocusEvent& event) {
    wxWindow* gaining = event.GetWindow();
    if (gaining == this || popup_ || !callTip_) return;
    for (wxWindow* w = gaining; w; w = w->GetParent())
        if (w == callTip_) return;
    DestroyCallTip();
}

// Follows the same parent walk for the popup slot, so clicking a control inside the popup keeps it
// open. The event is skipped first so that the text control still handles its own loss of focus.
void TextEditBase::OnFocusLost(wxFocusEvent& event) {
    event.Skip();
    wxWindow* gaining = event.GetWindow();
    if (gaining == this || !popup_) return;
    for (wxWindow* w = gaining; w; w = w->GetParent())
        if (w == popup_) return;
    ClosePopup(popup_->GetId());
}

// The event's id is taken as the window id to close.
void TextEditBase::OnPopupCloseRequest(wxCommandEvent& event) {
    event.Skip();
    ClosePopup(event.GetId());
}

void TextEditBase::ShowBreakpointNote() {
    wxWindow* popup = OpenPopup(EditorPopupProvider::GenericText);
    if (!popup || !popupProvider) return;
    // The note is placed 20 pixels below the top of the text position under the mouse, converted
    // to screen coordinates for the provider.
    wxPoint point = PointFromPosition(mouseTextPosition_);
    point.y += 20;
    popupProvider->showText(popup, "The source code is different from the original version.", ClientToScreen(point));
}

// The mouse is read again here and the hover is dropped when the editor is hidden, the pointer has
// left its client area, or it rests on the open popup, which would otherwise be replaced under the
// user's hand.
void TextEditBase::OnDwellStart(wxStyledTextEvent& event) {
    event.Skip();
    if (!IsShownOnScreen()) return;
    const wxPoint mouse = ScreenToClient(wxGetMousePosition());
    if (!GetClientRect().Contains(mouse)) return;
    if (popup_ && popup_->GetScreenRect().Contains(ClientToScreen(mouse))) return;
    if (marginUnderMouse_ == 1 && breakpointsEnabled_) {
        const int line = LineFromPosition(mouseTextPosition_);
        // A bit mask for markers 3 and 6: MarkerGet returns one bit per marker, so either of them
        // on the line brings up the note instead of the hover information.
        const int changed = (1 << 3) | (1 << 6);
        if (mouseTextPosition_ >= 0 && (MarkerGet(line) & changed)) {
            ShowBreakpointNote();
            return;
        }
    }
    ShowHoverInfo(mouseTextPosition_, marginUnderMouse_);
}

void TextEditBase::CompleteContextMenu(wxMenu* menu) {
    // Submenus have a parent and are left alone, as are menus that carry client data; only a plain
    // top-level menu is completed.
    if (!menu || menu->GetClientData() || menu->GetParent()) return;
    FillContextMenu(menu);
    if (versionControl && versionControl->isVersioned(path_)) {
        versionControl->queryItemStatus(path_);
        menu->AppendSeparator();
        // Appending hands the submenu to the menu, which deletes it. The member is only a borrowed
        // pointer, which is why OnMenuClose sets it to null.
        svnSubmenu_ = AppUtil::appendSvnMenu(true);
        menu->AppendSubMenu(svnSubmenu_, "SVN");
    }
    menu->AppendSeparator();
    menu->Append(ID_EDITOR_CLOSE_ALL_BUT_THIS, "Close All BUT this");
    menu->Append(ID_EDITOR_CLOSE_ALL_TO_THE_LEFT, "Close All to the Left");
    menu->Append(ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT, "Close All to the Right");
    menu->Append(ID_EDITOR_CLOSE_ALL_UNCHANGED, "Close All Unchanged");
}

void TextEditBase::OnMenuOpen(wxMenuEvent& event) {
    wxMenu* menu = event.GetMenu();
    event.Skip();
    // A menu already completed (the same menu can announce itself again) keeps its items.
    if (menu && menu->FindItem(ID_EDITOR_CLOSE_ALL_UNCHANGED)) return;
    CompleteContextMenu(menu);
}

void TextEditBase::OnMenuClose(wxMenuEvent& event) {
    svnSubmenu_ = nullptr;
    event.Skip();
}

void TextEditBase::OnContentAnalysis(wxCommandEvent& event) {
    if (auto* analysis = dynamic_cast<ContentAnalysisEvent*>(&event)) diagnostics_ = analysis->diagnostics;
    event.Skip();
    DrawDiagnostics();
}

void TextEditBase::DrawDiagnostics() {
    const int length = GetLength();
    for (Diagnostic& d : diagnostics_) {
        const int indicator = indicatorOf(d.kind);
        if (indicator >= 0) {
            const int lineStart = PositionFromLine(d.line);
            if (lineStart < 0) continue;
            d.column = ColumnPosition(lineStart, d.column);
            d.endColumn = ColumnPosition(lineStart, d.endColumn);
            // Clamping keeps the range inside the text when the analysis saw a longer version; the
            // end is never before the start, so the fill length cannot be negative.
            const int start = std::clamp(d.column, 0, length);
            const int end = std::clamp(d.endColumn, start, length);
            SetIndicatorCurrent(indicator);
            IndicatorFillRange(start, end - start);
        } else if (d.kind == DiagnosticKind::Todo) {
            todoMarkerHandles_.push_back(MarkerAdd(d.line, MarkerTodo));
        }
    }
}

int TextEditBase::ColumnPosition(int lineStart, int column) {
    // Columns count bytes of the stored line: one a character in an ISO-8859-1 file, which the
    // page holds as UTF-8.
    if (encoding_ != Latin1 || column <= 0) return lineStart + column;
    // PositionRelative counts characters and returns 0 when it runs off the document, hence the
    // comparison with the line start. In a Latin1 file, column 3 after two accented letters and a
    // plain one lies 5 bytes into the line.
    const int position = PositionRelative(lineStart, column);
    return position > lineStart ? position : GetLength();  // past the end of the text
}

// Called from OnModified after the text has changed, with p and n as position and length in bytes.
// Diagnostics behind the edit move with their text; one that the edit touches is dropped, since
// its finding may no longer hold.
void TextEditBase::AdjustDiagnostics(int p, int n, bool inserted) {
    if (inserted) {
        int hit = -1;
        for (size_t i = 0; i < diagnostics_.size(); ++i) {
            Diagnostic& d = diagnostics_[i];
            if (indicatorOf(d.kind) < 0) continue;
            if (d.column >= p) d.column += n;
            if (d.endColumn >= p) d.endColumn += n;
            // Tested after the shift. For a diagnostic at 10 to 15, inserting 2 bytes at 12 gives
            // 10 to 17, which contains 12, so it is removed. Inserting at 4 gives 12 to 17, which
            // contains neither 4 nor 6, so it is kept.
            const bool contains = (d.column <= p && p <= d.endColumn) || (d.column <= p + n && p + n <= d.endColumn);
            if (contains) hit = int(i);
        }
        if (hit >= 0) {
            Diagnostic& d = diagnostics_[size_t(hit)];
            SetIndicatorCurrent(indicatorOf(d.kind));
            IndicatorClearRange(d.column, d.endColumn - d.column);
            diagnostics_.erase(diagnostics_.begin() + hit);
        }
        return;
    }
    std::vector<size_t> collected;
    for (size_t i = 0; i < diagnostics_.size(); ++i) {
        Diagnostic& d = diagnostics_[i];
        if (indicatorOf(d.kind) < 0) continue;
        bool moved = false;
        // An end that lay inside the deleted bytes, or right at their end, collapses to p, and the
        // diagnostic is collected for removal.
        if (d.column > p && d.column <= p + n) {
            d.column = p;
            moved = true;
        }
        if (d.endColumn > p && d.endColumn <= p + n) {
            d.endColumn = p;
            moved = true;
        }
        const bool overlaps = (d.column <= p && p <= d.endColumn) || (d.column <= p + n && p + n <= d.endColumn);
        if (overlaps || moved) {
            // Only diagnostics wholly behind the deletion get here: deleting 3 bytes at 2 moves 10
            // to 15 to 7 to 12.
            collected.push_back(i);
        } else if (d.column >= p + n && d.endColumn >= p + n) {
            d.column -= n;
            d.endColumn -= n;
        }
    }
    // Erasing from the back keeps the smaller collected indexes valid. A diagnostic whose whole
    // text was deleted has equal ends and nothing left to clear.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        Diagnostic& d = diagnostics_[*it];
        if (d.column != d.endColumn) {
            SetIndicatorCurrent(indicatorOf(d.kind));
            IndicatorClearRange(d.column, d.endColumn - d.column);
        }
        diagnostics_.erase(diagnostics_.begin() + long(*it));
    }
}
