/*
 * Shows completions in a self-drawn list with an information popup beside it, while the keyboard
 * focus stays in the editor. A finished request arrives as an event whose items fill the list;
 * HandleKey and the mouse handlers then move the selection, or queue an insertion to the editor. A
 * moved selection goes through ShowSelection, which scrolls, updates the information and has
 * UpdateLayout place both windows. New items need ResetItems before ShowSelection, because
 * itemCount, selection and topRow must fit the items.
 */
#include "app/dravik/symbols/ui/PopupAutoComplete.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/InsertSnippetEvent.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"

// clang-format off
wxBEGIN_EVENT_TABLE(PopupAutoComplete, PopupWindowBase)
    wx__DECLARE_EVT1(EVT_AUTOCOMPLETE_FINISHED, wxID_ANY, &PopupAutoComplete::OnAutocompleteFinished)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(PopupAutoComplete::ItemListCtrl, wxScrolledWindow)
    EVT_PAINT(PopupAutoComplete::ItemListCtrl::OnPaint)
    EVT_ERASE_BACKGROUND(PopupAutoComplete::ItemListCtrl::OnEraseBackground)
    EVT_KEY_DOWN(PopupAutoComplete::ItemListCtrl::OnKey)
    EVT_LEFT_DOWN(PopupAutoComplete::ItemListCtrl::OnLeftDown)
    EVT_LEFT_DCLICK(PopupAutoComplete::ItemListCtrl::OnLeftDoubleClick)
wxEND_EVENT_TABLE()
// clang-format on

// --- the popup ---------------------------------------------------------------------------------

PopupAutoComplete::PopupAutoComplete(wxWindow* editor, const std::vector<std::pair<int, wxBitmap*>>& icons)
    : PopupWindowBase(editor) {
    // Created before the list, whose constructor takes the pointer. Both windows are children of
    // this popup and are deleted with it.
    infoPopup = new PopupSymbolInfo(this);
    infoPopup->keepHeight = true;
    infoPopup->closeWhenMouseLeaves = false;
    infoPopup->SetSize(DipScale::fromDip(wxSize(infoWidthDip, infoHeightDip), this));
    itemList = new ItemListCtrl(this, infoPopup);
    // The editor keeps the focus; a focus that reaches this popup is not handed on by the base.
    returnFocusToParent = false;
    Bind(wxEVT_SET_FOCUS, &PopupAutoComplete::OnSetFocus, this);
    // Only the bitmap pointers are kept, so the bitmaps have to outlive this popup.
    for (const auto& [icon, bitmap] : icons) itemList->icons.emplace_back(icon, bitmap);
}

PopupAutoComplete::~PopupAutoComplete() {
    // A result still being computed for this popup is thrown away instead of queued to it.
    if (requestId != -1) SymbolDatabase::instance().cancelRequest(requestId);
}

void PopupAutoComplete::OnAutocompleteFinished(wxEvent& event) {
    auto* result = dynamic_cast<AutocompleteFinishedEvent*>(&event);
    if (!result) return;
    std::vector<CompletionItem> items = std::move(result->items);
    // Runs before the test for an empty list, so a result made up only of excluded names closes
    // the popup just as an empty one does.
    if (!excludedNames.empty())
        std::erase_if(items, [this](const CompletionItem& item) { return excludedNames.count(item.text) != 0; });
    itemList->items = std::move(items);
    if (itemList->items.empty()) {
        itemList->ClearItems();
        // The editor destroys this popup inside the call.
        RequestCloseNow();
        return;
    }
    // ResetItems sets the counts and the list's size, which ShowSelection and its layout read.
    // Both run before Show, so the popup appears at its final size.
    itemList->ResetItems();
    itemList->ShowSelection();
    if (!IsShown()) {
        Show();
        // The popup spans the information beside the list and would cover it. Without a window
        // manager a popup cannot be raised; one mapped again goes on top.
        if (infoPopup->IsShown()) {
            infoPopup->Hide();
            infoPopup->Show();
        }
    }
    FocusEditor();
}

// Does nothing when the editor already has the focus, which avoids needless focus events.
void PopupAutoComplete::FocusEditor() {
    wxWindow* editor = GetParent();
    if (editor && wxWindow::FindFocus() != editor) editor->SetFocus();
}

// Sends a focus that landed in the information popup back to the editor; other focus events go on
// to the next handler.
void PopupAutoComplete::OnSetFocus(wxFocusEvent& event) {
    if (event.GetEventObject() == infoPopup && wxWindow::FindFocus() != GetParent()) {
        FocusEditor();
        return;
    }
    event.Skip();
}

// The event carries its own text, position and length, since the popup may be gone when the editor
// handles it. QueueEvent takes over the event object, so it must not be deleted here.
void PopupAutoComplete::QueueInsertion() {
    QueueCloseRequest(GetId());
    wxWindow* editor = GetParent();
    if (!editor) return;
    auto* insert = new InsertSnippetEvent(EVT_INSERT_SNIPPET, 0);
    insert->text = itemList->GetSelectedInsertText();
    insert->position = requestPosition;
    insert->length = typedLength;
    editor->GetEventHandler()->QueueEvent(insert);
}

// Returns true when the key is left to the editor and false when the popup has used it up.
// Movement keys work on a copy of the selection that is stored after the switch.
bool PopupAutoComplete::HandleKey(int32_t keyCode) {
    ItemListCtrl& list = *itemList;
    int32_t selection = list.selection;
    switch (keyCode) {
        // Tab, unlike Enter, inserts the preselected first row even if the user has not chosen
        // one.
        case WXK_TAB:
            QueueInsertion();
            return false;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // Enter inserts only a row the user chose; otherwise it is the editor's line break.
            if (!list.keyboardSelection) return true;
            QueueInsertion();
            return false;
        case WXK_ESCAPE:
            QueueCloseRequest(GetId());
            return false;
        case WXK_UP:
            if (list.itemCount == 0) return false;
            selection = std::max(selection - 1, 0);
            break;
        case WXK_DOWN:
            if (list.itemCount == 0) return false;
            selection = std::min(selection + 1, list.itemCount - 1);
            break;
        case WXK_PAGEUP:
            if (list.itemCount <= visibleRows) return false;
            // The first press goes to the top visible row, the next one a page up less one row. If
            // visibleRows were 10, with topRow 20 and selection 25, the presses would give 20 and
            // then 20 - 9 = 11.
            selection = selection != list.topRow ? list.topRow : std::max(selection - (visibleRows - 1), 0);
            break;
        case WXK_PAGEDOWN: {
            if (list.itemCount <= visibleRows) return false;
            // The last visible row, or the last item if that comes sooner. With topRow 20 and ten
            // visible rows it is 29; a second press then gives 38, and row 29 scrolls to the top.
            const int32_t bottom = std::min(list.topRow + visibleRows - 1, list.itemCount - 1);
            selection = selection != bottom ? bottom : std::min(list.itemCount - 1, selection + visibleRows - 1);
            break;
        }
        default:
            return true;
    }
    list.selection = selection;
    // Arms Enter even when the selection could not move, such as Up on row 0.
    list.keyboardSelection = true;
    list.ShowSelection();
    return false;
}

// Without information the popup is exactly as large as the list. With it, both stand side by side
// at the height of the taller one.
void PopupAutoComplete::UpdateLayout() {
    const wxSize list = itemList->GetSize();
    if (!infoPopup || !infoPopup->hasContent) {
        SetClientSize(list);
        Refresh();
        itemList->Refresh();
        return;
    }
    const wxSize info = infoPopup->GetSize();
    const int height = std::max(list.y, info.y);
    SetClientSize(list.x + info.x, height);
    // Beside the list, its top level with the list's. The position is read from the window, not
    // the display: a popup not shown yet has no place on the screen.
    const wxSize border = (GetSize() - GetClientSize()) / 2;
    // border is half the difference between outer and client size, the frame on one side: 302
    // against 300 gives 1. Adding the list's width puts the information right next to the list.
    infoPopup->Move(GetPosition() + wxPoint(border.x + list.x, border.y));
    itemList->SetSize(list.x, height);
    Refresh();
    itemList->Refresh();
    infoPopup->SetSize(info.x, height);
}

// --- the list ----------------------------------------------------------------------------------

PopupAutoComplete::ItemListCtrl::ItemListCtrl(PopupAutoComplete* parent, PopupSymbolInfo* info)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxVSCROLL, "panel"),
      infoPopup(info),
      owner(parent),
      listFont_(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                wxFONTENCODING_DEFAULT) {
    // Leaves the whole background to OnPaint, as wxAutoBufferedPaintDC requires.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    // GetTextExtent in ResetItems measures with the window's font, so it has to be the one OnPaint
    // draws with.
    SetFont(listFont_);
}

int PopupAutoComplete::ItemListCtrl::RowHeight() const { return DipScale::fromDip(rowHeightDip, this); }

// A selection of -1 makes GetSelectedInsertText return an empty text.
void PopupAutoComplete::ItemListCtrl::ClearItems() {
    items.clear();
    itemCount = 0;
    selection = -1;
    keyboardSelection = false;
}

// Selects the first row without arming Enter, then sizes the list to its widest entry and at most
// visibleRows rows.
void PopupAutoComplete::ItemListCtrl::ResetItems() {
    selection = 0;
    topRow = 0;
    keyboardSelection = false;
    itemCount = int32_t(items.size());
    int width = DipScale::fromDip(minTextWidthDip, this);
    for (const CompletionItem& item : items)
        width = std::max(width, GetTextExtent(wxString::FromUTF8(item.owner + item.text)).x);
    width += DipScale::fromDip(widthPaddingDip, this) + iconColumnWidth;
    const int row = RowHeight();
    Scroll(0, 0);
    if (itemCount <= visibleRows) {
        SetScrollbars(0, 0, 0, 0);
        ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
        SetSize(width, row * itemCount);
    } else {
        // One vertical scroll unit is one row, so Scroll and GetViewStart count rows, not pixels.
        SetScrollbars(0, row, 0, itemCount, 0, 0, true);
        ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_ALWAYS);
        // Adds room for the vertical bar, so that it does not cut into the text width measured
        // above.
        SetSize(width + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this), row * visibleRows);
    }
}

void PopupAutoComplete::ItemListCtrl::ScrollToRow(int row) {
    Scroll(0, row);
    // Read back instead of taken from row, because Scroll limits the position to the end of the
    // list.
    topRow = GetViewStart().y;
    Refresh();
}

void PopupAutoComplete::ItemListCtrl::ShowSelection() {
    // Scrolls only as far as needed. With topRow 0 and ten visible rows, selection 10 lies beyond
    // row 9 and scrolls to row 1.
    if (selection < topRow)
        ScrollToRow(selection);
    else if (selection > topRow + visibleRows - 1)
        ScrollToRow(selection - (visibleRows - 1));
    // Comes before UpdateLayout, which reads whether the information popup has content and how
    // large it is.
    if (selection >= 0 && selection < itemCount && infoPopup) infoPopup->ShowCompletionItemInfo(items[size_t(selection)]);
    owner->UpdateLayout();
}

std::string PopupAutoComplete::ItemListCtrl::GetSelectedInsertText() const {
    if (selection < 0 || selection >= itemCount || size_t(selection) >= items.size()) return {};
    return SymbolDatabase::instance().buildInsertText(items[size_t(selection)]);
}

// The first entry with this value decides. A null or invalid bitmap gives null, and the row is
// drawn without an icon.
const wxBitmap* PopupAutoComplete::ItemListCtrl::IconFor(int32_t icon) const {
    for (const auto& [value, bitmap] : icons)
        if (value == icon) return bitmap && bitmap->IsOk() ? bitmap : nullptr;
    return nullptr;
}

void PopupAutoComplete::ItemListCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so rows are drawn at their place in the whole
    // list, j * row.
    DoPrepareDC(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (items.empty()) return;
    dc.SetFont(listFont_);
    const int row = RowHeight();
    const int inset = DipScale::fromDip(textInsetDip, this);
    const int viewTop = GetViewStart().y * row;
    const wxSize client = GetClientSize();
    // Found anew on each paint as the first row that starts inside the view. It stays -1 if there
    // is none, which OnLeftDown allows for.
    topRow = -1;
    for (int32_t j = 0; j < itemCount && size_t(j) < items.size(); ++j) {
        const int rowTop = j * row;
        if (rowTop < viewTop) continue;
        if (topRow == -1) topRow = j;
        if (j == selection) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(127, 201, 255, 64), wxBRUSHSTYLE_SOLID));
            dc.DrawRectangle(iconColumnWidth, rowTop, client.x - iconColumnWidth, row);
        }
        const CompletionItem& item = items[size_t(j)];
        // Centres the icon in its column and row: 16 pixels in a row of 20 start 2 below the row's
        // top.
        if (const wxBitmap* icon = IconFor(item.icon))
            dc.DrawBitmap(*icon, (iconColumnWidth - icon->GetWidth()) / 2, rowTop + (row - icon->GetHeight()) / 2, true);
        int ownerWidth = 0;
        // The owner is drawn in grey and its width shifts the item's text, so the two read as one
        // string, as ResetItems measured them.
        if (!item.owner.empty()) {
            const wxString ownerText = wxString::FromUTF8(item.owner);
            dc.SetTextForeground(wxColour(92, 92, 92));
            dc.DrawText(ownerText, inset + iconColumnWidth, rowTop + inset);
            ownerWidth = dc.GetTextExtent(ownerText).x;
        }
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(wxString::FromUTF8(item.text), inset + ownerWidth + iconColumnWidth, rowTop + inset);
        // Tested after drawing, so a row cut by the lower edge is still painted.
        if (rowTop + row > viewTop + client.y) break;
    }
}

// Passes a key that reached the list to the popup's handlers, then gives the focus back to the
// editor.
void PopupAutoComplete::ItemListCtrl::OnKey(wxKeyEvent& event) {
    owner->GetEventHandler()->ProcessEvent(event);
    owner->FocusEditor();
}

void PopupAutoComplete::ItemListCtrl::OnLeftDown(wxMouseEvent& event) {
    // Also protects the clamp below, whose upper bound would be -1 for an empty list.
    if (itemCount == 0) return;
    // Turns the pixel into a row: at 20 pixels a row and topRow 5, y = 47 gives 2 + 5 = 7. Clicks
    // below the last item select the last one.
    const int row = std::clamp(event.GetY() / RowHeight() + std::max(topRow, 0), 0, itemCount - 1);
    selection = row;
    ShowSelection();
    // A click counts as the user's choice, so Enter inserts from now on.
    keyboardSelection = true;
    owner->FocusEditor();
}

void PopupAutoComplete::ItemListCtrl::OnLeftDoubleClick(wxMouseEvent&) {
    wxWindow* editor = owner->GetParent();
    if (!editor) return;
    // Enter in the editor after the click that armed it: the same insertion as from the keyboard.
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(editor);
    // ProcessEvent handles the event before it returns, so an event on the stack is enough here.
    editor->GetEventHandler()->ProcessEvent(enter);
}
