// The language editors in the real frame: the sample game's main.lua coloured by the control's Lua
// lexer with the store's colours (read back from the screen), folded, breakpoints refused on its
// blank lines; the console's input coloured as Lua; scene files and the XML comment commands.
#include "FrameTestSupport.h"

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/editor/ui/TextEditXML.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "support/Screenshot.h"

#include <wx/aui/auibook.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <filesystem>

namespace {

// Pixels of the image in exactly the colour.
int countColour(const wxImage& image, const wxColour& colour) {
    // Only exact matches count, so the blended edge pixels of smoothed text are left out. Callers
    // therefore ask for a modest minimum, not for a share of the glyphs.
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                image.GetBlue(x, y) == colour.Blue())
                ++count;
    return count;
}

wxColour colourOf(const SyntaxStyle& style) { return wxColour(style.red, style.green, style.blue); }

}  // namespace

class FrameLanguageEditorsTest : public FrameFixture {
protected:
    // Sends the command as a menu choice would, through the frame, which has to pass it on to the
    // current editor. ProcessEvent returns after the handlers have run, so a test can check the
    // text right away.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(FrameLanguageEditorsTest, SampleMainLuaIsColouredFoldedAndRefusesBlankLineBreakpoints) {
    openFrame();
    const std::string sample = std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample/main.lua";
    const std::string path = root + "main.lua";
    // The test works on a copy in its temporary folder, so its breakpoints carry a path of their
    // own and the sample in the source tree stays untouched.
    std::filesystem::copy_file(sample, path);
    frame->OpenFile(path, false);
    pump();
    auto* editor = dynamic_cast<TextEditLua*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_LUA);
    // Scintilla styles text lazily, as it is shown. Colouring from 0 to -1, the document's end,
    // makes the style and fold checks below independent of what has been painted.
    editor->Colourise(0, -1);
    const std::string text = editor->GetText().utf8_string();
    // Reads the style at the first occurrence of the text. The offset is in UTF-8 bytes, which is
    // also how the control counts positions; the text must occur in the sample, as a failed search
    // would give -1.
    auto styleAt = [&](const std::string& what) { return editor->GetStyleAt(int(text.find(what))); };
    EXPECT_EQ(styleAt("local util"), 5);  // keyword set 0
    EXPECT_EQ(styleAt("\"util\""), 6);    // string
    EXPECT_EQ(styleAt("-- A two-file"), 2);  // line comment
    EXPECT_EQ(styleAt("60 =="), 4);          // number

    // The function's line heads a fold.
    const int functionLine = editor->LineFromPosition(int(text.find("function update")));
    // The fold level packs the depth and flags into one number, so the header flag is masked out,
    // not compared.
    EXPECT_TRUE(editor->GetFoldLevel(functionLine) & wxSTC_FOLDLEVELHEADERFLAG);
    // Blank lines take no breakpoint; code lines do.
    const int blank = editor->LineFromPosition(int(text.find("\n\n")) + 1);
    editor->ToggleBreakpoint(blank);
    editor->ToggleBreakpoint(functionLine);
    std::vector<uint32_t> lines;
    // The manager holds the breakpoints of all files, so the list is narrowed to this path. One
    // entry must remain, with the line counted from 0 as the editor counts it.
    for (const auto& entry : BreakpointManager::instance().getEntries())
        if (entry.path == path) lines.push_back(entry.line);
    EXPECT_EQ(lines, std::vector<uint32_t>{uint32_t(functionLine)});

    // The colours on the screen are the store's.
    FileTypeSyntax* lua = SyntaxHighlightConfig::instance().find("lua");
    ASSERT_NE(lua, nullptr);
    ASSERT_FALSE(lua->blocks.empty());
    // The picture is taken from the screen, so a window lying over the frame would be captured in
    // the editor's place.
    frame->Raise();
    pump();
    const wxImage shot = TestSupport::screenshotOf(editor, "lua-editor-main.png");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_GT(countColour(shot, colourOf(lua->blocks[0].style)), 20);
    EXPECT_GT(countColour(shot, colourOf(SyntaxHighlightConfig::getStyle(lua, "comment"))), 20);
    EXPECT_GT(countColour(shot, colourOf(SyntaxHighlightConfig::getStyle(lua, "string"))), 20);
    // The manager outlives the frame, so the breakpoint would otherwise be carried into the next
    // test.
    BreakpointManager::instance().removeAll();
}

TEST_F(FrameLanguageEditorsTest, TheConsoleInputIsALuaEditorWithoutAFile) {
    openFrame();
    auto* console = dynamic_cast<ConsoleCtrl*>(frame->GetToolPanel("Script Console"));
    ASSERT_NE(console, nullptr);
    auto* input = dynamic_cast<TextEditLua*>(console->GetInput());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetPath(), "");
    input->SetText("local x = \"text\" -- note");
    input->Colourise(0, -1);
    // In the text, offset 0 begins "local", 10 is the opening quote (after "local x = ") and 17 is
    // the first dash of the comment. The styles are those of keyword, string and line comment.
    EXPECT_EQ(input->GetStyleAt(0), 5);
    EXPECT_EQ(input->GetStyleAt(10), 6);
    EXPECT_EQ(input->GetStyleAt(17), 2);
    EXPECT_FALSE(input->CanSetBreakpoint(0));
}

TEST_F(FrameLanguageEditorsTest, ASceneFileWithLineFeedsOpensWithoutAQuestionAndSavesLineFeeds) {
    openFrame();
    AutoAnswerDialogs answers;
    const std::string path = root + "level.scena";
    writeFile(path, "<scene>\n  <node/>\n</scene>\n");
    frame->OpenFile(path, false);
    pump();
    auto* editor = dynamic_cast<TextEditXML*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(answers.shown, 0);
    editor->GotoPos(editor->PositionFromLine(2));
    editor->NewLine();
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(readFile(path), "<scene>\n  <node/>\n\n</scene>\n");
    EXPECT_EQ(answers.shown, 0);
}

TEST_F(FrameLanguageEditorsTest, TheCommentCommandsRoundTripIndentedXmlLines) {
    openFrame();
    AutoAnswerDialogs answers;  // a line-ending question, if the preferred ending differs
    const std::string path = root + "data.xml";
    const std::string original = "<root>\n    <a/>\n    <b/>\n</root>\n";
    writeFile(path, original);
    frame->OpenFile(path, false);
    pump();
    auto* editor = dynamic_cast<TextEditXML*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);
    auto text = [&] {
        std::string out = editor->GetText().utf8_string();
        // Removes the carriage return of each pair, so the comparisons hold whichever line ending
        // the document was given: "a\r\nb" matches at 1 and becomes "a\nb". The search goes on
        // from the same place, now the line feed.
        for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at, 1);
        return out;
    };
    // The selection runs from the start of "<a/>"'s line to the end of "<b/>"'s, before its line
    // break, so the closing root tag stays outside it.
    editor->SetSelection(editor->PositionFromLine(1), editor->GetLineEndPosition(2));
    command(ID_COMMENT);
    // Each line gets its own pair of markers, placed after the indentation, which lets
    // uncommenting restore the original spaces.
    EXPECT_EQ(text(), "<root>\n    <!-- <a/> -->\n    <!-- <b/> -->\n</root>\n");
    command(ID_UNCOMMENT);
    EXPECT_EQ(text(), original);
    // The selection is not set again between commands, so each one must leave both lines covered.
    // Toggle picks its direction from the text: plain lines are commented, commented ones
    // restored.
    command(ID_TOGGLE_COMMENT);
    EXPECT_EQ(text(), "<root>\n    <!-- <a/> -->\n    <!-- <b/> -->\n</root>\n");
    command(ID_TOGGLE_COMMENT);
    EXPECT_EQ(text(), original);
    // The debug and profile forms are Lua's only.
    command(ID_COMMENT_DEBUG);
    EXPECT_EQ(text(), original);
}

// Lua, XML and CustomShader pages beside the real error list and outline, on the screen.
TEST_F(FrameLanguageEditorsTest, ScreenshotOfTheLanguagePagesWithTheErrorListAndTheOutline) {
    openFrame();
    AutoAnswerDialogs answers;
    std::filesystem::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample/main.lua", root + "main.lua");
    writeFile(root + "level.xml", "<level name=\"one\">\n  <!-- spawn points -->\n  <spawn x=\"1\"/>\n</level>\n");
    writeFile(root + "tint.xml",
              "<?xml version=\"1.0\"?>\n<CustomShader name=\"tint\">\n  <Code><![CDATA[\n"
              "float4 main(float2 uv) { /* tint */ return tex(uv) * 0.5; }\n  ]]></Code>\n</CustomShader>\n");
    // The order matters for the pictures: main.lua, opened last, is the page shown first, and
    // level.xml is later reached as page 0.
    for (const char* name : {"level.xml", "tint.xml", "main.lua"}) frame->OpenFile(root + name, false);
    pump();
    auto* shader = dynamic_cast<TextEditXML*>(frame->GetEditorNotebook()->documents[root + "tint.xml"].text());
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsCustomShader());

    auto* errors = dynamic_cast<ErrorListCtrl*>(frame->GetToolPanel("Error List"));
    ASSERT_NE(errors, nullptr);
    // Only the warning sets its kind; the error relies on the default of Diagnostic.
    Diagnostic warning, error;
    warning.file = error.file = root + "main.lua";
    warning.kind = DiagnosticKind::Warning;
    warning.line = 4;
    warning.message = "unused variable 'total'";
    error.line = 0;
    error.message = "unknown global 'printWarning'";
    errors->ShowDiagnostics({warning, error});
    // Brings the error list's page to the front of its notebook, since a page behind another would
    // not appear in the picture.
    frame->GetToolNotebook(2)->SetSelection(size_t(frame->GetToolNotebook(2)->GetPageIndex(errors)));

    auto* outline = dynamic_cast<SymbolTreeCtrl*>(frame->GetDockingManager().GetPane("Functions").window);
    ASSERT_NE(outline, nullptr);
    // The symbols are supplied by hand, so the outline does not depend on an analysis finishing.
    // The two children must give a count of 2, with nothing counted for the node that holds them.
    NavigationSymbolEvent symbols(EVT_DOCUMENT_SYMBOLS);
    symbols.text = root + "main.lua";
    symbols.node.children.resize(2);
    symbols.node.children[0].text = "update";
    symbols.node.children[1].text = "ticker";
    outline->GetEventHandler()->ProcessEvent(symbols);
    EXPECT_EQ(outline->GetTree()->GetCount(), 2u);

    // No pane of the frame says it is missing.
    std::function<bool(wxWindow*)> placeholder = [&](wxWindow* window) {
        // Searches the window and its descendants and stops at the first match. The cast gives
        // null for other kinds of window, and the label is then not read.
        if (auto* label = dynamic_cast<wxStaticText*>(window); label && label->GetLabel().Contains("not available yet"))
            return true;
        for (wxWindow* child : window->GetChildren())
            if (placeholder(child)) return true;
        return false;
    };
    EXPECT_FALSE(placeholder(errors));
    EXPECT_FALSE(placeholder(outline));

    frame->Raise();
    pump();
    EXPECT_TRUE(TestSupport::screenshotOf(frame, "language-pages-lua.png").IsOk());
    // The page is looked up by its window, so this step does not depend on the tab order.
    frame->GetEditorNotebook()->SetSelection(size_t(frame->GetEditorNotebook()->GetPageIndex(shader)));
    pump();
    EXPECT_TRUE(TestSupport::screenshotOf(frame, "language-pages-custom-shader.png").IsOk());
    frame->GetEditorNotebook()->SetSelection(0);
    pump();
    EXPECT_TRUE(TestSupport::screenshotOf(frame, "language-pages-xml.png").IsOk());
}
