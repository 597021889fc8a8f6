// Completion in the real frame with the popups fixture project, typed with the real keyboard:
// keys that type no character ask for no list, a completion chosen inside a snippet's field
// brings no markers of its own and moves on to the next field, and an XML attribute chosen from
// the list opens the list of its values.
#include "../PopupsProjectFixture.h"

#include <mutex>

#include <wx/uiaction.h>

#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "support/Screenshot.h"

namespace {

class CompletionKeysTest : public PopupsProjectFixture {
protected:
    void SetUp() override {
        PopupsProjectFixture::SetUp();
        writeFile(program + "snippetsLua.xml", twoFieldSnippet);
    }

    // An empty Lua page of the project (opened by the first page), current and focused.
    TextEditBase* openLuaPage() {
        if (!frame) {
            EXPECT_TRUE(openPopupsProject());
        }
        const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
        TextEditBase* editor = openCurrentPage(base + "scripts/typing.lua", eol);
        if (editor) editor->GotoPos(0);
        return editor;
    }
    // The fixture's XML document, current and focused once its schema is known, with the caret
    // at the end of its second part's start tag (before "/>").
    TextEditBase* openXmlPage() {
        if (!frame) {
            EXPECT_TRUE(openPopupsProject());
        }
        const std::string document = base + "data/parts.xml";
        TextEditBase* editor = openCurrentPage(document, readFile(document));
        if (!editor) return nullptr;
        SymbolDatabase& db = SymbolDatabase::instance();
        EXPECT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.currentSchemaFile != nullptr;
        }));
        const std::string tag = "  <part name=\"seat\"";
        EXPECT_EQ(editor->GetLineText(3).utf8_string().rfind(tag, 0), 0u);
        editor->GotoPos(editor->PositionFromLine(3) + int(tag.size()));
        pump();
        return editor;
    }

    static void key(int code, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator().Char(code, modifiers);
        pump();
    }
    static std::string line(TextEditBase* editor, int number = 0) { return editor->GetLineText(number).utf8_string(); }
    static std::string selected(TextEditBase* editor) { return editor->GetSelectedText().utf8_string(); }

    // The open completion list once it shows a result whose first row is first.
    static PopupAutoComplete* shownList(TextEditBase* editor, const std::string& first) {
        PopupAutoComplete* list = nullptr;
        pumpUntil([&] {
            list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
            return list && list->IsShown() && list->itemList->itemCount > 0 && list->itemList->items[0].text == first;
        });
        return list && list->IsShown() && list->itemList->items[0].text == first ? list : nullptr;
    }
    // Lets every queued command and repaint run for a while; true when no completion list was
    // asked for meanwhile.
    static bool noListFor(TextEditBase* editor, int milliseconds) {
        const wxLongLong until = wxGetLocalTimeMillis() + milliseconds;
        while (wxGetLocalTimeMillis() < until) {
            pump();
            if (editor->GetPopupKind() == EditorPopupProvider::AutoComplete) return false;
            wxMilliSleep(10);
        }
        return true;
    }
};

}  // namespace

// F9 and Shift+F11 are shortcuts of the frame; they type nothing, so the word before the caret
// is not completed again. A letter still is.
TEST_F(CompletionKeysTest, KeysWithoutACharacterAskForNoList) {
    struct Case {
        const char* page;
        const char* typed;   // opens a list, closed again with Escape
        const char* first;   // the list's first row
        const char* letter;  // typed at the end: the list comes back
    };
    const Case cases[] = {
        {"lua", "Vehic", "Vehicle", "l"},
        {"xml", " si", "side", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TextEditBase* editor = std::string(c.page) == "lua" ? openLuaPage() : openXmlPage();
        ASSERT_NE(editor, nullptr);
        typeKeys(c.typed);
        ASSERT_NE(shownList(editor, c.first), nullptr);
        key(WXK_ESCAPE);
        ASSERT_TRUE(pumpUntil([&] { return editor->GetPopup() == nullptr; }));
        const std::string before = editor->GetText().utf8_string();
        for (const auto& [code, modifiers] : {std::pair{WXK_F9, wxMOD_NONE}, std::pair{WXK_F11, wxMOD_SHIFT}}) {
            key(code, modifiers);
            EXPECT_TRUE(noListFor(editor, 400)) << "key " << code;
            if (editor->GetPopup()) {
                key(WXK_ESCAPE);
                pumpUntil([&] { return editor->GetPopup() == nullptr; });
            }
        }
        EXPECT_EQ(editor->GetText().utf8_string(), before);  // neither typed anything
        TestSupport::screenshotOf(frame, std::string("completion-keys-") + c.page + ".png");
        typeKeys(c.letter);
        EXPECT_NE(shownList(editor, c.first), nullptr);
        key(WXK_ESCAPE);
        pumpUntil([&] { return editor->GetPopup() == nullptr; });
    }
}

// A function chosen inside the first field of a snippet: its parentheses without the "$0" that
// ends its own insertion, and the walk goes on to the second field.
TEST_F(CompletionKeysTest, ACompletionInsideAFieldBringsNoMarkersAndMovesToTheNextField) {
    TextEditBase* editor = openLuaPage();
    ASSERT_NE(editor, nullptr);
    typeKeys("zpa");
    ASSERT_NE(shownList(editor, "zpair"), nullptr);
    key(WXK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return line(editor) == "local first, second = 1, 2"; })) << line(editor);
    ASSERT_EQ(selected(editor), "first");
    ASSERT_EQ(editor->GetCurrentPlaceholder(), 1);

    typeKeys("Vehicle.ne");  // replaces the field's text
    ASSERT_NE(shownList(editor, "new"), nullptr);
    key(WXK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return line(editor).find("second") != std::string::npos && selected(editor) == "second"; }))
        << line(editor);
    EXPECT_EQ(line(editor), "local Vehicle.new(), second = 1, 2");
    EXPECT_EQ(editor->GetCurrentPlaceholder(), 2);
    TestSupport::screenshotOf(frame, "completion-inside-a-field.png");
    // Enter still ends the walk where the snippet's own "$0" stood.
    key(WXK_RETURN);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);
    EXPECT_EQ(editor->GetCurrentPos(), int(std::string("local Vehicle.new(), second = 1, 2").size()));
}

// The attribute goes in with the caret between its quotes, and its values come at once.
TEST_F(CompletionKeysTest, ChoosingAnAttributeOpensTheListOfItsValues) {
    TextEditBase* editor = openXmlPage();
    ASSERT_NE(editor, nullptr);
    typeKeys(" si");
    ASSERT_NE(shownList(editor, "side"), nullptr);
    key(WXK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return line(editor, 3) == "  <part name=\"seat\" side=\"\"/>"; })) << line(editor, 3);
    PopupAutoComplete* values = shownList(editor, "left");
    ASSERT_NE(values, nullptr);
    std::vector<std::string> rows;
    for (const CompletionItem& item : values->itemList->items) rows.push_back(item.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"left", "right"}));
    TestSupport::screenshotOf(frame, "completion-attribute-values.png");
    key(WXK_DOWN);
    key(WXK_RETURN);
    EXPECT_TRUE(pumpUntil([&] { return line(editor, 3) == "  <part name=\"seat\" side=\"right\"/>"; })) << line(editor, 3);
}
