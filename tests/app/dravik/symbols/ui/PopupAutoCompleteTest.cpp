// The completion list on a real display, fed by the real search-symbols worker: its size for 10
// and for 11 rows, the keys that choose (Tab at once, Enter only after a move), paging, clicks,
// names left out, an empty result closing it at once, and what the screen shows of the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolTrees.h"
#include "app/dravik/symbols/ui/InsertSnippetEvent.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

using S = LuaSymbol;
using namespace symtest;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

const std::string documentPath = "/popup/list.lua";

struct Insertion {
    std::string text;
    int position = 0;
    int length = 0;
};

// The editor side: records close requests and insertions, and destroys the popup on a close
// request for it, as the editors do.
class Editor : public wxTextCtrl {
public:
    explicit Editor(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "editor text") {
        Bind(EVT_POPUP_CLOSE_REQUEST, [this](wxCommandEvent& e) {
            closeRequests.push_back(e.GetId());
            if (popup && (e.GetId() == 0 || e.GetId() == popup->GetId())) {
                popup->Destroy();
                popup = nullptr;
            }
        });
        Bind(EVT_INSERT_SNIPPET, [this](wxCommandEvent& e) {
            auto& insert = dynamic_cast<InsertSnippetEvent&>(e);
            insertions.push_back({insert.text, insert.position, insert.length});
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // The editors hand an open list every key first.
            if (popup && !popup->HandleKey(e.GetKeyCode())) return;
            keysPassedOn.push_back(e.GetKeyCode());
        });
    }
    std::vector<int> closeRequests;
    std::vector<Insertion> insertions;
    std::vector<int> keysPassedOn;
    PopupAutoComplete* popup = nullptr;
};

// The current document: a Lua file whose globals are the given functions (those whose name
// starts with 'p' take a parameter), when withClass a class table Vehicle with two methods and a
// static function, and the words of its token tree.
void storeDocument(const std::vector<std::string>& names, bool withClass = false,
                   const std::vector<std::string>& tokens = {}) {
    SymbolDatabase& db = SymbolDatabase::instance();
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        LuaSymbol* globals = root(documentPath);
        for (const std::string& name : names) {
            LuaSymbol* f = child(globals, name, S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
            if (name[0] == 'p') child(f, "value", S::TYPE_ANY, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER);
        }
        if (withClass) {
            LuaSymbol* vehicle = child(globals, "Vehicle", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
            child(child(vehicle, "setSpeed", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL), "speed", S::TYPE_FLOAT,
                  S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER);
            child(vehicle, "getSpeed", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
            child(vehicle, "create", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
        }
        std::vector<LuaSymbol*> g{globals};
        std::vector<LuaSymbol*> t{root("")};
        for (const std::string& name : tokens) child(t[0], name, S::TYPE_ANY, S::SYMBOL_TOKEN);
        db.storeFileSymbols(g, t);
    }
    db.requestDocumentSymbols(documentPath, 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentDocumentPath == documentPath && db.documentMode == SymbolDatabase::MODE_LUA &&
               db.currentLuaFile != nullptr;
    }));
}

std::vector<std::string> numberedNames(int count, const std::string& stem = "item") {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + char('A' + i / 26) + char('a' + i % 26));
    return names;
}

// The colour a solid fill of (r, g, b) at alpha 64 leaves on white.
int overWhite(int channel) { return 255 - (255 - channel) * 64 / 255; }

class AutoCompleteList : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "completion", wxPoint(40, 40), wxSize(700, 500));
        editor = new Editor(frame);
        frame->Show();
        editor->SetFocus();
        pumpEvents();
    }
    void TearDown() override {
        frame->Destroy();
        pumpEvents();
    }

    // Opens a list the way the program's provider does (typed text "it", caret at 7) and waits
    // for the worker's result.
    PopupAutoComplete* request(const SymbolPath& path, const std::set<std::string>& leaveOut = {}) {
        auto* popup = new PopupAutoComplete(editor, {});
        popup->kind = PopupWindowBase::AutoComplete;
        editor->popup = popup;
        popup->excludedNames = leaveOut;
        popup->requestPosition = path.position;
        popup->typedLength = int32_t(path.parts.back().name.size());
        popup->Move(editor->ClientToScreen(wxPoint(10, 30)));
        popup->requestId = SymbolDatabase::instance().requestCompletion(path, popup);
        return popup;
    }
    static SymbolPath rootPath(const std::string& typed = "") {
        SymbolPath path;
        path.parts.push_back({typed, 0});
        path.position = 7;
        return path;
    }
    PopupAutoComplete* open(const std::vector<std::string>& names, const std::string& typed = "") {
        storeDocument(names);
        PopupAutoComplete* popup = request(rootPath(typed));
        EXPECT_TRUE(pumpUntil([&] { return editor->popup && editor->popup->IsShown(); }));
        return popup;
    }
    int row() const { return DipScale::fromDip(PopupAutoComplete::rowHeightDip, editor); }
    int dip(int value) const { return DipScale::fromDip(value, editor); }

    wxFrame* frame = nullptr;
    Editor* editor = nullptr;
};

TEST_F(AutoCompleteList, TenRowsFitElevenScrollWithTenShown) {
    // Ten names, one of them wide enough to decide the width.
    std::vector<std::string> names = numberedNames(9);
    names.push_back("itemWithAVeryLongNameThatDecidesTheWidth");
    PopupAutoComplete* popup = open(names);
    ASSERT_NE(editor->popup, nullptr);
    auto* list = popup->itemList;
    ASSERT_EQ(list->itemCount, 10);
    EXPECT_EQ(list->selection, 0);
    EXPECT_FALSE(list->keyboardSelection);
    EXPECT_EQ(list->GetSize().y, 10 * row());
    EXPECT_EQ(list->GetVirtualSize().y, list->GetClientSize().y);  // nothing to scroll
    EXPECT_FALSE(list->IsScrollbarShown(wxVERTICAL));
    const int textWidth = list->GetTextExtent("itemWithAVeryLongNameThatDecidesTheWidth").x;
    const int tenWidth = list->GetSize().x;
    EXPECT_EQ(tenWidth, textWidth + dip(5) + 18);

    // The same names and one more: ten rows shown, a scroll bar, wider by its thickness.
    names.push_back("itemZ");
    storeDocument(names);
    popup->requestId = SymbolDatabase::instance().requestCompletion(rootPath(), popup);
    ASSERT_TRUE(pumpUntil([&] { return list->itemCount == 11; }));
    pumpEvents();
    EXPECT_TRUE(list->IsScrollbarShown(wxVERTICAL));
    EXPECT_EQ(list->GetSize().x, tenWidth + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, list));
    EXPECT_EQ(list->GetScrollRange(wxVERTICAL), 11);
    EXPECT_EQ(list->GetScrollThumb(wxVERTICAL), 10);
    TestSupport::screenshotOf(popup, "completion-11-rows.png");
}

TEST_F(AutoCompleteList, ShortNamesTakeTheMinimumWidthAndRowsOf18Dip) {
    // Words of the token tree have no information to show: the popup is the list alone.
    storeDocument({}, false, {"a", "b", "c"});
    PopupAutoComplete* popup = request(rootPath());
    ASSERT_TRUE(pumpUntil([&] { return editor->popup && editor->popup->IsShown(); }));
    ASSERT_EQ(popup->itemList->itemCount, 3);
    EXPECT_FALSE(popup->infoPopup->hasContent);
    EXPECT_FALSE(popup->infoPopup->IsShown());
    EXPECT_EQ(popup->itemList->GetSize(), wxSize(dip(100) + dip(5) + 18, 3 * dip(18)));
    EXPECT_EQ(popup->GetClientSize(), popup->itemList->GetSize());
}

TEST_F(AutoCompleteList, TabInsertsTheFirstRowAtOnceEnterOnlyAfterAMove) {
    PopupAutoComplete* popup = open({"printLine", "parse", "other"}, "p");
    ASSERT_NE(editor->popup, nullptr);
    const std::string first = popup->itemList->items[0].text;
    const std::string second = popup->itemList->items[1].text;
    // Enter right after the result is the editor's: nothing queued.
    EXPECT_TRUE(popup->HandleKey(WXK_RETURN));
    EXPECT_TRUE(popup->HandleKey(WXK_NUMPAD_ENTER));
    pumpEvents();
    EXPECT_TRUE(editor->insertions.empty());
    EXPECT_TRUE(editor->closeRequests.empty());
    // Down, then Enter: the second row, in its insert text (a function with a parameter).
    const int id = popup->GetId();
    EXPECT_FALSE(popup->HandleKey(WXK_DOWN));
    EXPECT_EQ(popup->itemList->selection, 1);
    EXPECT_TRUE(popup->itemList->keyboardSelection);
    EXPECT_FALSE(popup->HandleKey(WXK_RETURN));
    pumpEvents();
    ASSERT_EQ(editor->insertions.size(), 1u);
    EXPECT_EQ(editor->insertions[0].text, second + "($0)");
    EXPECT_EQ(editor->insertions[0].position, 7);
    EXPECT_EQ(editor->insertions[0].length, 1);
    EXPECT_EQ(editor->closeRequests, std::vector<int>{id});
    EXPECT_EQ(editor->popup, nullptr);

    // A fresh list: Tab takes the first row without any move.
    popup = open({"printLine", "parse", "other"}, "p");
    ASSERT_NE(editor->popup, nullptr);
    EXPECT_EQ(popup->itemList->items[0].text, first);
    EXPECT_FALSE(popup->HandleKey(WXK_TAB));
    pumpEvents();
    ASSERT_EQ(editor->insertions.size(), 2u);
    EXPECT_EQ(editor->insertions[1].text, first + "($0)");
}

TEST_F(AutoCompleteList, TabBeforeTheResultQueuesACloseAndAnEmptyInsertion) {
    storeDocument({"alpha", "beta"});
    // No request made: the list is as the editor creates it.
    auto* popup = new PopupAutoComplete(editor, {});
    editor->popup = popup;
    popup->requestPosition = 12;
    popup->typedLength = 3;
    const int id = popup->GetId();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_FALSE(popup->HandleKey(WXK_TAB));
    pumpEvents();
    EXPECT_EQ(editor->closeRequests, std::vector<int>{id});
    ASSERT_EQ(editor->insertions.size(), 1u);
    EXPECT_EQ(editor->insertions[0].text, "");
    EXPECT_EQ(editor->insertions[0].position, 12);
    EXPECT_EQ(editor->insertions[0].length, 3);
}

TEST_F(AutoCompleteList, EscapeClosesArrowsStayInsideAndOtherKeysPassOn) {
    PopupAutoComplete* popup = open(numberedNames(3));
    ASSERT_NE(editor->popup, nullptr);
    auto* list = popup->itemList;
    EXPECT_TRUE(popup->HandleKey('x'));
    EXPECT_FALSE(popup->HandleKey(WXK_UP));
    EXPECT_EQ(list->selection, 0);
    EXPECT_FALSE(popup->HandleKey(WXK_DOWN));
    EXPECT_FALSE(popup->HandleKey(WXK_DOWN));
    EXPECT_FALSE(popup->HandleKey(WXK_DOWN));
    EXPECT_EQ(list->selection, 2);
    // Page keys with 10 rows or fewer: used, nothing moves.
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEUP));
    EXPECT_EQ(list->selection, 2);
    EXPECT_TRUE(editor->closeRequests.empty());
    const int id = popup->GetId();
    EXPECT_FALSE(popup->HandleKey(WXK_ESCAPE));
    pumpEvents();
    EXPECT_EQ(editor->closeRequests, std::vector<int>{id});
    EXPECT_TRUE(editor->insertions.empty());
}

TEST_F(AutoCompleteList, PageKeysOnlyPastTenRowsAndPageDownScrollsTheSelectionToTheBottom) {
    PopupAutoComplete* popup = open(numberedNames(10));
    ASSERT_NE(editor->popup, nullptr);
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEDOWN));
    EXPECT_EQ(popup->itemList->selection, 0);
    EXPECT_FALSE(popup->itemList->keyboardSelection);  // Enter stays the editor's
    EXPECT_TRUE(popup->HandleKey(WXK_RETURN));

    popup = nullptr;
    editor->popup->Destroy();
    editor->popup = nullptr;
    popup = open(numberedNames(30));
    ASSERT_NE(editor->popup, nullptr);
    auto* list = popup->itemList;
    ASSERT_EQ(list->itemCount, 30);
    pumpEvents();
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEDOWN));
    EXPECT_EQ(list->selection, 9);
    EXPECT_EQ(list->GetViewStart().y, 0);
    pumpEvents();
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEDOWN));
    EXPECT_EQ(list->selection, 18);
    EXPECT_EQ(list->GetViewStart().y, 9);  // row 18 is the last one shown
    pumpEvents();
    EXPECT_EQ(list->topRow, 9);

    // The screen: the selection fill lies on the last visible row and nowhere above it.
    const wxImage shot = TestSupport::screenshotOf(list, "completion-page-down.png");
    ASSERT_TRUE(shot.IsOk());
    const int x = 18 + dip(60);
    auto filled = [&](int visibleRow) {
        const int y = visibleRow * row() + row() / 2;
        return std::abs(shot.GetRed(x, y) - overWhite(127)) <= 3 && std::abs(shot.GetGreen(x, y) - overWhite(201)) <= 3 &&
               shot.GetBlue(x, y) >= 250;
    };
    EXPECT_TRUE(filled(9));
    for (int r = 0; r < 9; ++r) EXPECT_FALSE(filled(r)) << "row " << r;

    // A click on the third row shown picks row 11 of the scrolled list.
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(wxPoint(dip(40), 2 * row() + row() / 2)));
    pumpEvents();
    sim.MouseClick();
    ASSERT_TRUE(pumpUntil([&] { return list->selection == 11; })) << list->selection;
    EXPECT_EQ(list->GetViewStart().y, 9);
    list->selection = 18;

    // Page up: to the top row shown, then nine rows further up.
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEUP));
    EXPECT_EQ(list->selection, 9);
    pumpEvents();
    EXPECT_FALSE(popup->HandleKey(WXK_PAGEUP));
    EXPECT_EQ(list->selection, 0);
    EXPECT_EQ(list->GetViewStart().y, 0);
    EXPECT_TRUE(list->keyboardSelection);
}

TEST_F(AutoCompleteList, AClickArmsEnterForThatRowADoubleClickInsertsIt) {
    PopupAutoComplete* popup = open({"alpha", "bravo", "charlie", "delta"});
    ASSERT_NE(editor->popup, nullptr);
    auto* list = popup->itemList;
    const std::string third = list->items[2].text;
    wxUIActionSimulator sim;
    const wxPoint onThird = list->ClientToScreen(wxPoint(dip(40), 2 * row() + row() / 2));
    sim.MouseMove(onThird);
    pumpEvents();
    sim.MouseClick();
    ASSERT_TRUE(pumpUntil([&] { return list->selection == 2; }));
    EXPECT_TRUE(list->keyboardSelection);
    EXPECT_EQ(wxWindow::FindFocus(), editor);  // the click leaves the focus with the editor
    EXPECT_FALSE(popup->HandleKey(WXK_RETURN));
    pumpEvents();
    ASSERT_EQ(editor->insertions.size(), 1u);
    EXPECT_EQ(editor->insertions[0].text, third + "()");

    popup = open({"alpha", "bravo", "charlie", "delta"});
    ASSERT_NE(editor->popup, nullptr);
    list = popup->itemList;
    const std::string second = list->items[1].text;
    sim.MouseMove(list->ClientToScreen(wxPoint(dip(40), row() + row() / 2)));
    pumpEvents();
    sim.MouseDblClick();
    ASSERT_TRUE(pumpUntil([&] { return editor->insertions.size() == 2; }));
    EXPECT_EQ(editor->insertions[1].text, second + "()");
    EXPECT_EQ(editor->popup, nullptr);
}

TEST_F(AutoCompleteList, ExcludedNamesAreLeftOutAndAnAllExcludedResultClosesAtOnce) {
    storeDocument({"width", "height", "name"});
    PopupAutoComplete* popup = request(rootPath(), {"height"});
    ASSERT_TRUE(pumpUntil([&] { return editor->popup && editor->popup->IsShown(); }));
    std::vector<std::string> shown;
    for (const CompletionItem& item : popup->itemList->items) shown.push_back(item.text);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "height"), 0);
    editor->popup->Destroy();
    editor->popup = nullptr;

    // Every name left out: the close request (id 0) is handled before the result's handler
    // returns, and the popup is gone by then.
    auto* all = new PopupAutoComplete(editor, {});
    editor->popup = all;
    all->excludedNames = {"width", "height", "name"};
    AutocompleteFinishedEvent result;
    SymbolDatabase::instance().computeCompletion(rootPath(), result.items);
    ASSERT_EQ(result.items.size(), 3u);
    all->GetEventHandler()->ProcessEvent(result);
    EXPECT_EQ(editor->closeRequests, std::vector<int>{0});
    EXPECT_EQ(editor->popup, nullptr);
}

TEST_F(AutoCompleteList, AMethodShowsItsOwnerInGreyBeforeItsName) {
    storeDocument({"other"}, true);
    SymbolPath path;
    path.parts.push_back({"Vehicle", ':'});
    path.parts.push_back({"", 0});
    path.position = 8;
    PopupAutoComplete* popup = request(path);
    ASSERT_TRUE(pumpUntil([&] { return editor->popup && editor->popup->IsShown(); }));
    auto* list = popup->itemList;
    ASSERT_GE(list->itemCount, 2);
    // Methods first after ':'; the static function says so with '.'.
    const CompletionItem& method = list->items[0];
    EXPECT_EQ(method.owner, "Vehicle:");
    bool staticShown = false;
    for (const CompletionItem& item : list->items)
        if (item.text == "create") staticShown = item.owner == "Vehicle.";
    EXPECT_TRUE(staticShown);
    // Owner and name count for the width.
    int widest = 0;
    for (const CompletionItem& item : list->items)
        widest = std::max(widest, list->GetTextExtent(wxString::FromUTF8(item.owner + item.text)).x);
    EXPECT_EQ(list->GetSize().x, std::max(widest, dip(100)) + dip(5) + 18);

    // The screen: the owner's pixels are grey (never darker than the owner colour, allowing
    // for smoothing), the name's reach black.
    const wxImage shot = TestSupport::screenshotOf(list, "completion-owner-prefix.png");
    ASSERT_TRUE(shot.IsOk());
    const int ownerWidth = list->GetTextExtent("Vehicle:").x;
    const int textLeft = 18 + dip(2);
    // Row 1: unselected, on white.
    const int top = row() + 1, height = row() - 2;
    const int ownerDarkest = TestSupport::darkestChannel(shot, wxRect(textLeft, top, ownerWidth - 1, height));
    const int nameDarkest = TestSupport::darkestChannel(
        shot, wxRect(textLeft + ownerWidth + 1, top, list->GetClientSize().x - textLeft - ownerWidth - 1, height));
    EXPECT_GE(ownerDarkest, 80);
    EXPECT_LE(ownerDarkest, 120);
    EXPECT_LT(nameDarkest, 50);
}

TEST_F(AutoCompleteList, TheInformationSitsBesideTheList) {
    PopupAutoComplete* popup = open({"alpha", "bravo"});
    ASSERT_NE(editor->popup, nullptr);
    ASSERT_TRUE(popup->infoPopup->hasContent);
    pumpEvents();
    const wxRect list = popup->itemList->GetScreenRect();
    const wxRect info = popup->infoPopup->GetScreenRect();
    EXPECT_TRUE(popup->infoPopup->IsShown());
    EXPECT_EQ(info.GetLeft(), list.GetRight() + 1);
    EXPECT_EQ(info.GetTop(), list.GetTop());
    EXPECT_EQ(list.GetHeight(), info.GetHeight());  // the taller of the two
    EXPECT_EQ(popup->GetClientSize().x, list.GetWidth() + info.GetWidth());
    TestSupport::screenshotOf(frame, "completion-with-info.png");
    // On the screen the information is on top of the popup that spans it: its text is there.
    const wxImage screen = TestSupport::screenImage();
    ASSERT_TRUE(screen.IsOk());
    const int darkest = TestSupport::darkestChannel(screen, wxRect(info.GetLeft(), info.GetTop(), info.GetWidth(), dip(20)));
    EXPECT_LT(darkest, 60);
}

TEST_F(AutoCompleteList, AResultForADestroyedListIsDroppedByItsRequest) {
    storeDocument(numberedNames(20));
    PopupAutoComplete* popup = request(rootPath());
    popup->Destroy();  // the destructor cancels the request
    editor->popup = nullptr;
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] { return db.pendingRequestCount() == 0; }));
    pumpEvents();
    EXPECT_TRUE(editor->closeRequests.empty());
}

}  // namespace

namespace {

TEST_F(AutoCompleteList, TheListAndItsInformationHandTheFocusBackToTheEditor) {
    PopupAutoComplete* popup = open({"alpha", "bravo"});
    ASSERT_NE(editor->popup, nullptr);
    auto* other = new wxTextCtrl(frame, wxID_ANY, "elsewhere", wxPoint(0, 300));
    auto moveFocusAway = [&] {
        other->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == other; }));
    };
    // A key that reaches the list.
    moveFocusAway();
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = 'a';
    popup->itemList->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == editor; }));
    // The information popup gaining the focus.
    moveFocusAway();
    wxFocusEvent fromInfo(wxEVT_SET_FOCUS, popup->GetId());
    fromInfo.SetEventObject(popup->infoPopup);
    popup->GetEventHandler()->ProcessEvent(fromInfo);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == editor; }));
    // A focus event of the list popup itself is left to others: the base does not hand it on.
    moveFocusAway();
    wxFocusEvent own(wxEVT_SET_FOCUS, popup->GetId());
    own.SetEventObject(popup);
    popup->GetEventHandler()->ProcessEvent(own);
    pumpEvents();
    EXPECT_EQ(wxWindow::FindFocus(), other);
}

}  // namespace
