// The Lua editor in the real frame: the sample game's main.lua coloured by the control's Lua
// lexer with the store's colours (read back from the screen), folded, breakpoints refused on its
// blank lines, and the console's input coloured as Lua.
#include "FrameTestSupport.h"

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "support/Screenshot.h"

#include <wx/aui/auibook.h>
#include <wx/stc/stc.h>

#include <filesystem>

namespace {

// Pixels of the image in exactly the colour.
int countColour(const wxImage& image, const wxColour& colour) {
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

class FrameLuaEditorTest : public FrameFixture {};

TEST_F(FrameLuaEditorTest, SampleMainLuaIsColouredFoldedAndRefusesBlankLineBreakpoints) {
    openFrame();
    const std::string sample = std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample/main.lua";
    const std::string path = root + "main.lua";
    std::filesystem::copy_file(sample, path);
    frame->OpenFile(path, false);
    pump();
    auto* editor = dynamic_cast<TextEditLua*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_LUA);
    editor->Colourise(0, -1);
    const std::string text = editor->GetText().utf8_string();
    auto styleAt = [&](const std::string& what) { return editor->GetStyleAt(int(text.find(what))); };
    EXPECT_EQ(styleAt("local util"), 5);  // keyword set 0
    EXPECT_EQ(styleAt("\"util\""), 6);    // string
    EXPECT_EQ(styleAt("-- A two-file"), 2);  // line comment
    EXPECT_EQ(styleAt("60 =="), 4);          // number

    // The function's line heads a fold.
    const int functionLine = editor->LineFromPosition(int(text.find("function update")));
    EXPECT_TRUE(editor->GetFoldLevel(functionLine) & wxSTC_FOLDLEVELHEADERFLAG);
    // Blank lines take no breakpoint; code lines do.
    const int blank = editor->LineFromPosition(int(text.find("\n\n")) + 1);
    editor->ToggleBreakpoint(blank);
    editor->ToggleBreakpoint(functionLine);
    std::vector<uint32_t> lines;
    for (const auto& entry : BreakpointManager::instance().getEntries())
        if (entry.path == path) lines.push_back(entry.line);
    EXPECT_EQ(lines, std::vector<uint32_t>{uint32_t(functionLine)});

    // The colours on the screen are the store's.
    FileTypeSyntax* lua = SyntaxHighlightConfig::instance().find("lua");
    ASSERT_NE(lua, nullptr);
    ASSERT_FALSE(lua->blocks.empty());
    frame->Raise();
    pump();
    const wxImage shot = TestSupport::screenshotOf(editor, "lua-editor-main.png");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_GT(countColour(shot, colourOf(lua->blocks[0].style)), 20);
    EXPECT_GT(countColour(shot, colourOf(SyntaxHighlightConfig::getStyle(lua, "comment"))), 20);
    EXPECT_GT(countColour(shot, colourOf(SyntaxHighlightConfig::getStyle(lua, "string"))), 20);
    BreakpointManager::instance().removeAll();
}

TEST_F(FrameLuaEditorTest, TheConsoleInputIsALuaEditorWithoutAFile) {
    openFrame();
    auto* console = dynamic_cast<ConsoleCtrl*>(frame->GetToolPanel("Script Console"));
    ASSERT_NE(console, nullptr);
    auto* input = dynamic_cast<TextEditLua*>(console->GetInput());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetPath(), "");
    input->SetText("local x = \"text\" -- note");
    input->Colourise(0, -1);
    EXPECT_EQ(input->GetStyleAt(0), 5);
    EXPECT_EQ(input->GetStyleAt(10), 6);
    EXPECT_EQ(input->GetStyleAt(17), 2);
    EXPECT_FALSE(input->CanSetBreakpoint(0));
}
