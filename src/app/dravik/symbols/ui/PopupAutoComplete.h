#pragma once
// The completion list an editor shows under the caret: the search-symbols worker's items in an
// owner-drawn scrolling list (icon, grey owner prefix, name), the selected item's information in
// a symbol-information popup beside it. The editor passes every key to HandleKey first; Tab, or
// Enter once the user has moved the selection, queues the chosen item's insert text to the
// editor as an InsertSnippetEvent. The list never keeps the keyboard focus. UI thread only.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/scrolwin.h>

#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/ui/PopupWindowBase.h"

class PopupSymbolInfo;

class PopupAutoComplete : public PopupWindowBase {
public:
    static constexpr int rowHeightDip = 18;
    static constexpr int visibleRows = 10;
    static constexpr int minTextWidthDip = 100;
    static constexpr int iconColumnWidth = 18;  // pixels, not scaled
    static constexpr int textInsetDip = 2;
    static constexpr int widthPaddingDip = 5;
    static constexpr int infoWidthDip = 200;
    static constexpr int infoHeightDip = 100;

    class ItemListCtrl : public wxScrolledWindow {
    public:
        ItemListCtrl(PopupAutoComplete* parent, PopupSymbolInfo* info);

        // Selects the first row, disarms Enter and sizes the list for the items (scrolling
        // past 10 rows).
        void ResetItems();
        // Scrolls the selection into view, shows its information and lays the popup out.
        void ShowSelection();
        // The selected item's insert text; empty without a selection.
        [[nodiscard]] std::string GetSelectedInsertText() const;
        // Forgets the rows (a new request is on its way).
        void ClearItems();
        [[nodiscard]] int RowHeight() const;

        std::vector<CompletionItem> items;
        int32_t itemCount = 0;
        int32_t selection = -1;
        int32_t topRow = 0;  // first visible row, as the last paint or scroll left it
        bool keyboardSelection = false;
        PopupSymbolInfo* infoPopup = nullptr;
        PopupAutoComplete* owner = nullptr;
        std::vector<std::pair<int32_t, wxBitmap*>> icons;

    private:
        void OnPaint(wxPaintEvent& event);
        void OnEraseBackground(wxEraseEvent&) {}
        void OnKey(wxKeyEvent& event);
        void OnLeftDown(wxMouseEvent& event);
        void OnLeftDoubleClick(wxMouseEvent& event);
        void ScrollToRow(int row);
        [[nodiscard]] const wxBitmap* IconFor(int32_t icon) const;

        wxFont listFont_;
        wxDECLARE_EVENT_TABLE();
    };

    // editor: the parent that receives close requests and inserted snippets; icons: the
    // editor's completion icons (icon value, bitmap it owns).
    PopupAutoComplete(wxWindow* editor, const std::vector<std::pair<int, wxBitmap*>>& icons);
    ~PopupAutoComplete() override;

    // False when the key was used.
    bool HandleKey(int32_t keyCode) override;
    // Sizes the popup around the list and puts the information popup to its right.
    void UpdateLayout();

    ItemListCtrl* itemList = nullptr;
    PopupSymbolInfo* infoPopup = nullptr;
    int32_t typedLength = 0;
    int32_t requestPosition = 0;
    int32_t requestId = -1;
    std::set<std::string> excludedNames;

private:
    // The worker's AutocompleteFinishedEvent.
    void OnAutocompleteFinished(wxEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    // Queues the close request (own window id) and the chosen item's snippet to the editor.
    void QueueInsertion();
    void FocusEditor();

    wxDECLARE_EVENT_TABLE();
};
