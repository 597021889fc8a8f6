// The completion list in the real frame, typed into a Lua page of the popups fixture project (its
// binding is the engine API: class Vehicle, function f): the list with the owners in grey and the
// information beside it, choosing with the keys, Tab before the list arrives, and a snippet with
// two fields walked with Tab and ended with Enter.
#include "PopupsProjectFixture.h"

#include <mutex>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "support/Screenshot.h"

namespace {

class FrameCompletionTest : public PopupsProjectFixture {
protected:
    // The frame with the fixture project, and an empty Lua page of it that is the current
    // document of the symbol database.
    TextEditBase* openLuaPage() {
        writeFile(program + "snippetsLua.xml", twoFieldSnippet);
        EXPECT_TRUE(openPopupsProject());
        page = base + "scripts/typing.lua";
        const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
        TextEditBase* editor = openCurrentPage(page, eol);
        if (!editor) return nullptr;
        {
            SymbolDatabase& db = SymbolDatabase::instance();
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_LUA);
        }
        editor->GotoPos(0);
        return editor;
    }

    static void key(int code) {
        wxUIActionSimulator().Char(code);
        pump();
    }
    static std::string line(TextEditBase* editor) { return editor->GetLineText(0).utf8_string(); }
    static std::string selected(TextEditBase* editor) { return editor->GetSelectedText().utf8_string(); }

    // The open completion list once it shows a result whose first row is first.
    static PopupAutoComplete* shownList(TextEditBase* editor, const std::string& first) {
        PopupAutoComplete* list = nullptr;
        pumpUntil([&] {
            list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
            return list && list->IsShown() && list->itemList->itemCount > 0 &&
                   list->itemList->items[0].text == first;
        });
        return list && list->IsShown() ? list : nullptr;
    }

    std::string page;
};

}  // namespace

TEST_F(FrameCompletionTest, VehicleColonListsTheMethodsWithTheirOwnerAndDownEnterInsertsTheSecond) {
    TextEditBase* editor = openLuaPage();
    typeKeys("Vehicle:");
    PopupAutoComplete* list = shownList(editor, "getPosition");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::AutoComplete);
    // After ':' the methods come first, then the static functions, each with its owner.
    std::vector<std::string> rows;
    for (const CompletionItem& item : list->itemList->items) rows.push_back(item.owner + item.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"Vehicle:getPosition", "Vehicle:attach", "Vehicle:getSpeed",
                                              "Vehicle:setSpeed", "Vehicle.new", "Vehicle.getCount"}));
    // The editor's icons came with the list.
    EXPECT_FALSE(list->itemList->icons.empty());

    // The information on the first row, beside the list and on top of the popup.
    PopupSymbolInfo* info = list->infoPopup;
    ASSERT_TRUE(pumpUntil([&] { return info->IsShown(); }));
    EXPECT_NE(info->GetShownText().text.find("Where the vehicle is"), std::string::npos);
    const wxRect listRect = list->itemList->GetScreenRect();
    const wxRect infoRect = info->GetScreenRect();
    EXPECT_EQ(infoRect.GetLeft(), listRect.GetRight() + 1);
    EXPECT_EQ(infoRect.GetTop(), listRect.GetTop());
    // Under the caret's line.
    EXPECT_GT(listRect.GetTop(), editor->ClientToScreen(editor->PointFromPosition(0)).y);

    TestSupport::screenshotOf(frame, "frame-completion-vehicle.png");
    const wxImage screen = TestSupport::screenImage();
    ASSERT_TRUE(screen.IsOk());
    const int row = DipScale::fromDip(PopupAutoComplete::rowHeightDip, list);
    const int textLeft = listRect.GetLeft() + 18 + DipScale::fromDip(2, list);
    const int ownerWidth = list->itemList->GetTextExtent("Vehicle:").x;
    // Row 1 (not selected): the owner grey, the name black; the information's text is drawn.
    const wxRect ownerArea(textLeft, listRect.GetTop() + row + 1, ownerWidth - 1, row - 2);
    const wxRect nameArea(textLeft + ownerWidth + 1, listRect.GetTop() + row + 1, 30, row - 2);
    EXPECT_GE(TestSupport::darkestChannel(screen, ownerArea), 80);
    EXPECT_LE(TestSupport::darkestChannel(screen, ownerArea), 120);
    EXPECT_LT(TestSupport::darkestChannel(screen, nameArea), 50);
    EXPECT_LT(TestSupport::darkestChannel(screen, wxRect(infoRect.GetLeft(), infoRect.GetTop(), infoRect.GetWidth(), row)),
              60);
    // A line runs round the list with its information, and round the information.
    EXPECT_LE(TestSupport::lightestOnOutline(screen, list->GetScreenRect()), TestSupport::borderLightest);
    EXPECT_LE(TestSupport::lightestOnOutline(screen, infoRect), TestSupport::borderLightest);
    // The information is lower than the list: below its text, down to its border, the text's
    // own background.
    wxTextCtrl* infoText = info->GetTextCtrl();
    const int textBottom =
        infoText->ClientToScreen(infoText->PositionToCoords(infoText->GetLastPosition())).y + infoText->GetCharHeight();
    const wxRect belowText(infoRect.GetLeft() + 1, textBottom + 4, infoRect.GetWidth() - 2,
                           infoRect.GetBottom() - textBottom - 4);
    ASSERT_GT(belowText.GetHeight(), 4);
    const wxColour ground = infoText->GetBackgroundColour();
    EXPECT_GE(TestSupport::darkestChannel(screen, belowText),
              std::min({int(ground.Red()), int(ground.Green()), int(ground.Blue())}) - 3);

    // Down shows the second row's information; Enter inserts it with the caret between its
    // parentheses and closes the list.
    key(WXK_DOWN);
    ASSERT_TRUE(pumpUntil([&] { return info->GetShownText().text.find("Attaches a part") != std::string::npos; }));
    key(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return line(editor) == "Vehicle:attach()"; })) << line(editor);
    EXPECT_EQ(editor->GetCurrentPos(), int(std::string("Vehicle:attach(").size()));
    EXPECT_EQ(editor->GetLineCount(), 2);  // the Enter made no line break
    pumpUntil([&] { return editor->GetPopupKind() != EditorPopupProvider::AutoComplete; });
    EXPECT_NE(editor->GetPopupKind(), EditorPopupProvider::AutoComplete);
}

TEST_F(FrameCompletionTest, TabBeforeTheListArrivesKeepsTheTypedWord) {
    TextEditBase* editor = openLuaPage();
    SymbolDatabase& db = SymbolDatabase::instance();
    {
        // While this thread holds the store's lock the worker cannot compute the list; the
        // lock is recursive, so the page's own uses of it go through.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        typeKeys("Vehi");
        ASSERT_TRUE(pumpUntil([&] { return line(editor) == "Vehi"; }));
        ASSERT_TRUE(pumpUntil([&] { return editor->GetPopupKind() == EditorPopupProvider::AutoComplete; }));
        auto* list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list->requestId, -1);
        EXPECT_FALSE(list->IsShown());
        key(WXK_TAB);
        EXPECT_TRUE(pumpUntil([&] { return editor->GetPopup() == nullptr; }));
    }
    // The list that would have come is dropped with the popup.
    ASSERT_TRUE(pumpUntil([&] { return db.pendingRequestCount() == 0; }));
    pump();
    EXPECT_EQ(editor->GetPopup(), nullptr);
    EXPECT_EQ(line(editor), "Vehi");
    EXPECT_EQ(editor->GetCurrentPos(), 4);
}

TEST_F(FrameCompletionTest, ASnippetWithTwoFieldsSelectsTheFirstTabTheSecondEnterEndsAtTheMark) {
    TextEditBase* editor = openLuaPage();
    typeKeys("zpa");
    PopupAutoComplete* list = shownList(editor, "zpair");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemList->items[0].icon, 5);  // a snippet
    // Its body is the information.
    EXPECT_NE(list->infoPopup->GetShownText().text.find("${1:first}"), std::string::npos);
    key(WXK_TAB);
    const std::string inserted = "local first, second = 1, 2";
    ASSERT_TRUE(pumpUntil([&] { return line(editor) == inserted; })) << line(editor);
    EXPECT_EQ(selected(editor), "first");
    EXPECT_EQ(editor->GetCurrentPlaceholder(), 1);
    TestSupport::screenshotOf(frame, "frame-completion-snippet-field1.png");
    key(WXK_TAB);
    EXPECT_EQ(selected(editor), "second");
    EXPECT_EQ(editor->GetCurrentPlaceholder(), 2);
    EXPECT_EQ(line(editor), inserted);  // Tab typed nothing
    key(WXK_RETURN);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);
    EXPECT_EQ(editor->GetCurrentPos(), int(inserted.size()));
    EXPECT_EQ(selected(editor), "");
    EXPECT_EQ(editor->GetLineCount(), 2);  // Enter ended the fields instead of breaking the line
}

TEST_F(FrameCompletionTest, EnterWithoutAMoveIsTheEditorsLineBreak) {
    TextEditBase* editor = openLuaPage();
    typeKeys("Vehicle:");
    ASSERT_NE(shownList(editor, "getPosition"), nullptr);
    key(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return editor->GetLineCount() == 3; }));
    EXPECT_EQ(line(editor), "Vehicle:");
    EXPECT_EQ(editor->GetPopup(), nullptr);
}

TEST_F(FrameCompletionTest, AnXmlTagOffersOnlyTheAttributesNotWrittenYet) {
    openLuaPage();
    SymbolDatabase& db = SymbolDatabase::instance();
    const std::string document = base + "data/parts.xml";
    TextEditBase* editor = openCurrentPage(document, readFile(document));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentSchemaFile != nullptr;
    }));
    const std::string tag = "  <part name=\"seat\"";
    ASSERT_EQ(editor->GetLineText(3).utf8_string().rfind(tag, 0), 0u) << editor->GetLineText(3).utf8_string();
    editor->GotoPos(editor->PositionFromLine(3) + int(tag.size()));
    pump();
    typeKeys(" c");
    PopupAutoComplete* list = shownList(editor, "count");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> rows;
    for (const CompletionItem& item : list->itemList->items) rows.push_back(item.text);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "name"), 0) << rows.size();
    EXPECT_EQ(list->excludedNames, std::set<std::string>{"name"});
    TestSupport::screenshotOf(frame, "frame-completion-xml-attribute.png");
    // The attribute with its default in a field; the typed "c" is replaced.
    key(WXK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return editor->GetLineText(3).utf8_string() == tag + " count=\"1\"/>"; }))
        << editor->GetLineText(3).utf8_string();
    EXPECT_EQ(selected(editor), "1");
}
