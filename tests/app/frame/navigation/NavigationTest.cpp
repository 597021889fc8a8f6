// The real frame under a window manager: a middle click on a name goes to its definition (a
// local of the function around the caret's function; a global, not another file's local of the
// same name), and in an ISO-8859-1 page kept as such, squiggles and outline clicks sit on the
// names they belong to.
#include "app/frame/FrameTestSupport.h"

#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "base/StringUtil.h"
#include "support/Screenshot.h"

#include <wx/msgdlg.h>
#include <wx/stc/stc.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace {

// The notebook's questions (line endings, "convert encoding to UTF-8?") are answered No.
class AnswerNo : public wxModalDialogHook {
public:
    AnswerNo() { Register(); }
    ~AnswerNo() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override { return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_NO : wxID_OK; }
    void Exit(wxDialog*) override {}
};

class NavigationTest : public FrameFixture {
protected:
    // Opens a page and waits until its symbols are stored and it is the current document.
    TextEditLua* openAnalysed(const std::string& path, const std::string& bytes, const char* function) {
        writeFile(path, bytes);
        frame->OpenFile(path, false);
        pump();
        auto* editor = dynamic_cast<TextEditLua*>(frame->GetEditorNotebook()->currentEditor);
        EXPECT_NE(editor, nullptr);
        SymbolDatabase& db = SymbolDatabase::instance();
        EXPECT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.currentDocumentPath == path && db.currentLuaFile &&
                   db.currentLuaFile->globals->children.size() > 0 && !db.functionScopes.empty() &&
                   (!function || db.currentLuaFile->resolvePath(SymbolPath(function, 0), db.classMap, nullptr));
        })) << path;
        return editor;
    }

    // Middle-clicks the editor on the middle of the first occurrence of the word after `after`.
    void middleClick(wxStyledTextCtrl* editor, const std::string& word, const std::string& after) {
        const std::string text = editor->GetText().utf8_string();
        const size_t at = text.find(word, text.find(after));
        ASSERT_NE(at, std::string::npos) << word;
        editor->ScrollToLine(0);
        pump();
        const wxPoint point = editor->PointFromPosition(int(at + word.size() / 2)) +
                              wxPoint(0, editor->TextHeight(0) / 2);
        wxUIActionSimulator mouse;
        mouse.MouseMove(editor->ClientToScreen(point));
        pump();
        mouse.MouseClick(wxMOUSE_BTN_MIDDLE);
        pump();
    }

    TextEditBase* current() const { return frame->GetEditorNotebook()->currentEditor; }
};

}  // namespace

TEST_F(NavigationTest, MiddleClickGoesToTheEnclosingFunctionsLocalAndToTheGlobalNotAnotherFilesLocal) {
    AnswerNo dialogs;
    openFrame();
    frame->Raise();
    // Another file's file-level local named like the global, stored before the global's file.
    openAnalysed(root + "other.lua", "local limit = math.huge\nlocal function clamp(n) return n end\nreturn clamp\n",
                 "clamp");
    openAnalysed(root + "lib.lua", "function limit(n)\n  return n\nend\n", "limit");
    const std::string mainText =
        "local function outer()\n"
        "  local counter = 0\n"
        "  local function inner()\n"
        "    return counter + limit(2)\n"
        "  end\n"
        "  return inner\n"
        "end\n";
    TextEditLua* main = openAnalysed(root + "main.lua", mainText, "outer");
    ASSERT_NE(main, nullptr);

    middleClick(main, "counter", "return counter");
    EXPECT_TRUE(pumpUntil([&] { return main->GetCurrentPos() == int(mainText.find("counter = 0")); }))
        << main->GetCurrentPos();
    EXPECT_EQ(current(), main);
    TestSupport::screenshotOf(frame, "navigation-enclosing-local.png");

    middleClick(main, "limit", "return counter");
    ASSERT_TRUE(pumpUntil([&] { return current() && current()->GetPath() == root + "lib.lua"; }))
        << (current() ? current()->GetPath() : "none");
    EXPECT_EQ(current()->GetCurrentPos(), 9);  // "limit" in "function limit(n)"
    TestSupport::screenshotOf(frame, "navigation-global.png");
}

TEST_F(NavigationTest, AnIso88591PageKeepsSquigglesAndOutlineClicksOnTheirNames) {
    AnswerNo dialogs;
    openFrame();
    frame->Raise();
    const std::string latin1 =
        "-- Pr\xFC" "fung der Gr\xF6\xDF" "e\n"
        "local label = \"Gr\xF6\xDF" "e: \" .. unknownWidth\n"
        "function measure(text)\n"
        "  return #text\n"
        "end\n"
        "print(label, measure(label))\n";
    std::string utf8;
    StringUtil::latin1ToUtf8(latin1.c_str(), utf8);
    TextEditLua* editor = openAnalysed(root + "latin1.lua", latin1, "measure");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetEncoding(), TextEditBase::Latin1);  // kept: the question was answered No
    EXPECT_EQ(editor->GetText().utf8_string(), utf8);

    // The unknown global's squiggle covers exactly its name.
    const int name = int(utf8.find("unknownWidth"));
    ASSERT_TRUE(pumpUntil([&] { return !editor->GetDiagnostics().empty(); }));
    constexpr int errorIndicator = 3;
    EXPECT_TRUE(pumpUntil([&] { return editor->IndicatorValueAt(errorIndicator, name) != 0; }));
    EXPECT_EQ(editor->IndicatorStart(errorIndicator, name), name);
    EXPECT_EQ(editor->IndicatorEnd(errorIndicator, name), name + int(std::string("unknownWidth").size()));
    EXPECT_EQ(editor->IndicatorValueAt(errorIndicator, name - 1), 0);
    // So does the documentation finding on the function's name, placed from its symbol.
    constexpr int documentationIndicator = 1;
    const int function = int(utf8.find("measure(text)"));
    EXPECT_EQ(editor->IndicatorStart(documentationIndicator, function + 1), function);
    EXPECT_EQ(editor->IndicatorEnd(documentationIndicator, function + 1), function + 7);

    // A click on the outline's node puts the caret on the function's name.
    auto* outline = dynamic_cast<SymbolTreeCtrl*>(frame->GetDockingManager().GetPane("Functions").window);
    ASSERT_NE(outline, nullptr);
    wxTreeCtrl* tree = outline->GetTree();
    wxTreeItemId node;
    ASSERT_TRUE(pumpUntil([&] {
        wxTreeItemIdValue cookie;
        node = tree->GetFirstChild(tree->GetRootItem(), cookie);
        return outline->GetDocumentPath() == root + "latin1.lua" && node.IsOk() &&
               tree->GetItemText(node) == "measure";
    }));
    editor->GotoPos(0);
    frame->Raise();
    pump();
    wxRect box;
    ASSERT_TRUE(tree->GetBoundingRect(node, box, true));
    wxUIActionSimulator mouse;
    mouse.MouseMove(tree->ClientToScreen(box.GetPosition() + wxPoint(4, box.GetHeight() / 2)));
    mouse.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return editor->GetCurrentPos() == int(utf8.find("measure(text)")); }))
        << editor->GetCurrentPos() << " for " << utf8.find("measure(text)");
    TestSupport::screenshotOf(frame, "navigation-latin1-page.png");
}
