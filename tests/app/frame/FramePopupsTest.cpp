// The editors' information popups in the real frame with the popups fixture project (a script
// binding with class Vehicle and the global function f, two scripts, an XML document with its
// local schema).
#include "PopupsProjectFixture.h"

#include <mutex>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/dravik/editor/ui/TextEditXML.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/PopupCallTip.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "support/RestMouse.h"
#include "support/Screenshot.h"

namespace {

// Adds to the popups project what its tests share: opening a page by its path in the project,
// finding a visible call tip, and reading bold text out of a popup. The tests work through real
// keys and the real pointer, so a page must be current and focused before anything is typed.
class FramePopupsTest : public PopupsProjectFixture {
protected:
    // A page of the fixture, current and focused.
    TextEditBase* edit(const std::string& relative, const std::string& text) {
        return openCurrentPage(base + relative, text);
    }
    // Null when there is no call tip, when the popup is of another class and when it is hidden.
    // The result therefore serves both as a wait condition and as the tip to read.
    static PopupCallTip* shownCallTip(TextEditBase* editor) {
        auto* tip = dynamic_cast<PopupCallTip*>(editor->GetCallTip());
        return tip && tip->IsShown() ? tip : nullptr;
    }
    // The position is a character offset in the control's text. If the control can't give a style
    // there, the answer is false, the same as for plain text.
    static bool boldAt(wxTextCtrl* control, long position) {
        wxTextAttr style;
        return control->GetStyle(position, style) && style.GetFontWeight() == wxFONTWEIGHT_BOLD;
    }
};

}  // namespace

TEST_F(FramePopupsTest, TheFixtureBindingIsTheEngineApi) {
    ASSERT_TRUE(openPopupsProject());
    SymbolDatabase& db = SymbolDatabase::instance();
    // Held to the end of the test, because the pointers read below lead into the database's own
    // symbol tree.
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    const LuaSymbol* f = db.engineApiFile.globals->findChild("f");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> parameters, returns;
    // Parameters and return values are children of the same function and only their flags tell
    // them apart. An entry joins type and name, as in "float scale".
    for (const LuaSymbol* child : f->children) {
        const std::string entry = child->getTypeString() + " " + child->name;
        if (child->flags & LuaSymbol::SYMBOL_PARAMETER) parameters.push_back(entry);
        if (child->flags & LuaSymbol::SYMBOL_RETURN) returns.push_back(entry);
    }
    EXPECT_EQ(parameters, (std::vector<std::string>{"string name", "float scale"}));
    EXPECT_EQ(returns, std::vector<std::string>{"integer count"});
    const LuaSymbol* vehicle = db.engineApiFile.globals->findChild("Vehicle");
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->findChild("getPosition"), nullptr);
    ASSERT_NE(vehicle->findChild("getSpeed"), nullptr);
    EXPECT_TRUE(vehicle->findChild("new")->flags & LuaSymbol::SYMBOL_STATIC);
    EXPECT_FALSE(vehicle->findChild("getSpeed")->flags & LuaSymbol::SYMBOL_STATIC);
}

TEST_F(FramePopupsTest, TypingACallShowsItsSignatureAndFollowsTheArguments) {
    ASSERT_TRUE(openPopupsProject());
    // The page starts with a single line end, so the typed text goes in front of it and that line
    // end is still there in the final comparison.
    TextEditBase* editor = edit("scripts/typing.lua", "\n");
    ASSERT_NE(editor, nullptr);
    typeKeys("local n = f(");
    ASSERT_TRUE(pumpUntil([&] { return shownCallTip(editor) != nullptr; }));
    PopupCallTip* tip = shownCallTip(editor);
    const std::string firstLine = "[integer count] f(string name, float scale)";
    EXPECT_EQ(tip->GetShownText().text.substr(0, firstLine.size()), firstLine);
    EXPECT_EQ(tip->argumentIndex, 0);
    wxTextCtrl* text = tip->GetTextCtrl();
    EXPECT_EQ(text->GetValue().substr(0, firstLine.size()), firstLine);
    // The length of the text before a name is the offset of its first letter: 25 for name and 37
    // for scale. A change in how the signature is written moves both.
    const long name = long(std::string("[integer count] f(string ").size());
    const long scale = long(std::string("[integer count] f(string name, float ").size());
    EXPECT_TRUE(boldAt(text, name));
    EXPECT_FALSE(boldAt(text, scale));
    // Above the line being typed, starting at the caret.
    const wxPoint caret = editor->ClientToScreen(editor->PointFromPosition(editor->GetCurrentPos()));
    // Screen coordinates grow downwards, so a bottom edge at or above the caret's y leaves the
    // typed line uncovered.
    EXPECT_LE(tip->GetScreenRect().GetBottom(), caret.y);
    EXPECT_EQ(tip->GetScreenRect().GetLeft(), caret.x);
    TestSupport::screenshotOf(frame, "frame-calltip-first-argument.png");
    EXPECT_LE(TestSupport::lightestOnOutline(TestSupport::screenImage(), tip->GetScreenRect()),
              TestSupport::borderLightest);

    // The comma moves the emphasis to the second parameter.
    typeKeys("\"wheel\", ");
    // The index and the bold text are awaited together, so the checks that follow don't run
    // between the two. The index counts from 0, while the text counts from 1: index 1 is shown as
    // "(2/2)".
    ASSERT_TRUE(pumpUntil([&] { return tip->argumentIndex == 1 && boldAt(text, scale); }));
    EXPECT_FALSE(boldAt(text, name));
    EXPECT_NE(tip->GetShownText().text.find("(2/2) float scale: Factor applied to each part"), std::string::npos);
    // The same window must follow the arguments; a new tip for each comma would be another object.
    EXPECT_EQ(shownCallTip(editor), tip);
    TestSupport::screenshotOf(frame, "frame-calltip-second-argument.png");

    // Escape closes it; the key still reaches the editor, which keeps its text.
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return editor->GetCallTip() == nullptr; }));
    EXPECT_EQ(editor->GetText(), "local n = f(\"wheel\", \n");
}

TEST_F(FramePopupsTest, AnUnknownFunctionShowsNoCallTip) {
    ASSERT_TRUE(openPopupsProject());
    TextEditBase* editor = edit("scripts/unknown.lua", "\n");
    ASSERT_NE(editor, nullptr);
    // Every answer has arrived and been handled: no call tip is left (one showing the best
    // match's signature would stay).
    auto settled = [&] {
        SymbolDatabase& db = SymbolDatabase::instance();
        EXPECT_TRUE(pumpUntil([&] { return db.pendingRequestCount() == 0; }));
        // No pending requests means that the database has answered, but the events it posted may
        // still be queued. Half a second of pumping lets them be handled, so a tip that is going
        // to appear is there before the test says there is none.
        const wxLongLong until = wxGetLocalTimeMillis() + 500;
        while (wxGetLocalTimeMillis() < until) {
            pump();
            wxMilliSleep(10);
        }
    };
    typeKeys("nosuchfunction(");
    settled();
    EXPECT_EQ(editor->GetCallTip(), nullptr);
    // A prefix of a known name shows no neighbour's signature either.
    typeKeys("1)\nlocal c = Vehicle.getCoun(");
    settled();
    EXPECT_EQ(editor->GetCallTip(), nullptr);
    TestSupport::screenshotOf(frame, "frame-calltip-unknown.png");
    // The known name does.
    typeKeys(")\nc = Vehicle.getCount(");
    ASSERT_TRUE(pumpUntil([&] { return shownCallTip(editor) != nullptr; }));
    EXPECT_EQ(shownCallTip(editor)->GetShownText().text, "[integer count] getCount()\n    How many vehicles exist\n");
}

TEST_F(FramePopupsTest, HoveringARequiredAttributeShowsItsSchemaInformation) {
    ASSERT_TRUE(openPopupsProject());
    const std::string document = readFile(base + "data/parts.xml");
    TextEditBase* editor = edit("data/parts.xml", document);
    ASSERT_NE(editor, nullptr);
    SymbolDatabase& db = SymbolDatabase::instance();
    // The hover needs both the schema and the parsed nodes of the document. The lock is taken anew
    // for each check and released between them, so the thread that fills these fields can get on.
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentSchemaFile != nullptr && !db.xmlNodes.empty();
    }));
    // The real pointer rests on the attribute name until the control reports the dwell.
    const int position = int(document.find("name=\"wheel\"")) + 2;
    const wxPoint point = editor->ClientToScreen(editor->PointFromPosition(position)) + wxPoint(2, 4);
    ASSERT_TRUE(TestSupport::restMouseUntil(frame, point, [&] {
        auto* info = dynamic_cast<PopupSymbolInfo*>(editor->GetPopup());
        return info && info->IsShown();
    }));
    auto* info = dynamic_cast<PopupSymbolInfo*>(editor->GetPopup());
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::SymbolInfo);
    EXPECT_EQ(info->GetShownText().text, "Description: The part's name.\nRequired: yes\n");
    EXPECT_EQ(info->GetTextCtrl()->GetValue(), "Description: The part's name.\nRequired: yes\n");
    // The first line with its line end has 30 characters, so this offset is the "R" of the
    // "Required" label, which has to be bold.
    EXPECT_TRUE(boldAt(info->GetTextCtrl(), long(std::string("Description: The part's name.\n").size())));
    TestSupport::screenshotOf(frame, "frame-xml-attribute-info.png");
    EXPECT_LE(TestSupport::lightestOnOutline(TestSupport::screenImage(), info->GetScreenRect()),
              TestSupport::borderLightest);
    // Away from it, the popup asks to be closed.
    wxUIActionSimulator().MouseMove(point + wxPoint(0, 300));
    EXPECT_TRUE(pumpUntil([&] { return editor->GetPopup() == nullptr; }));
}

TEST_F(FramePopupsTest, HoveringAnErrorShowsItsMessage) {
    ASSERT_TRUE(openPopupsProject());
    // The second "=" on the second line is a syntax error; the first line is correct Lua. The test
    // reads the message from the diagnostics instead of fixing its wording.
    const std::string text = "local speed = Vehicle.getCount()\nlocal broken = = 1\n";
    TextEditBase* editor = edit("scripts/broken.lua", text);
    ASSERT_NE(editor, nullptr);
    const Diagnostic* error = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (const Diagnostic& d : editor->GetDiagnostics())
            if (d.kind == DiagnosticKind::Error) error = &d;
        return error != nullptr;
    }));
    // The middle of the marked range. The columns are used as positions in the whole document,
    // since PointFromPosition takes them with no line added.
    const int position = (error->column + error->endColumn) / 2;
    // Where findings overlap, the last one drawn over the position is the one shown.
    std::string message;
    for (const Diagnostic& d : editor->GetDiagnostics())
        if (d.kind != DiagnosticKind::Todo && d.kind != DiagnosticKind::Message && d.column <= position &&
            position <= d.endColumn)
            message = d.message;
    const wxPoint point = editor->ClientToScreen(editor->PointFromPosition(position)) + wxPoint(1, 4);
    ASSERT_TRUE(TestSupport::restMouseUntil(frame, point, [&] {
        auto* note = dynamic_cast<PopupGenericText*>(editor->GetPopup());
        return note && note->IsShown();
    }));
    auto* note = dynamic_cast<PopupGenericText*>(editor->GetPopup());
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::GenericText);
    EXPECT_EQ(note->GetTextCtrl()->GetValue().utf8_string(), message);
    EXPECT_GT(note->GetScreenRect().GetTop(), point.y);  // below the pointer's line
    TestSupport::screenshotOf(frame, "frame-lua-error-note.png");
    EXPECT_LE(TestSupport::lightestOnOutline(TestSupport::screenImage(), note->GetScreenRect()),
              TestSupport::borderLightest);
    wxUIActionSimulator().MouseMove(point + wxPoint(0, 300));
    EXPECT_TRUE(pumpUntil([&] { return editor->GetPopup() == nullptr; }));
}

TEST_F(FramePopupsTest, ShaderCallTipInsideACodeInjection) {
    // A shading-language export beside the program, read when the frame starts.
    writeFile(program + "shaderExports.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<shaderExport>\n"
              "  <function name=\"blend\" type=\"float4\" desc=\"Mixes `two` colours\">\n"
              "    <param name=\"a\" type=\"float4\" desc=\"First colour\"/>\n"
              "    <param name=\"t\" type=\"float\" desc=\"Weight\"/>\n"
              "  </function>\n</shaderExport>\n");
    ASSERT_TRUE(openPopupsProject());
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CustomShader>\n  <LodLevel>\n    <CodeInjections>\n"
        "      <CodeInjection position=\"FS_MAIN\"><![CDATA[\nfloat4 c = \n]]></CodeInjection>\n"
        "    </CodeInjections>\n  </LodLevel>\n</CustomShader>\n";
    auto* editor = dynamic_cast<TextEditXML*>(edit("data/tint.xml", document));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->IsCustomShader());
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentShaderFile != nullptr && !db.currentShaderFile->blocks.empty();
    }));
    // "float4 c = " has 11 characters, so the caret lands right behind the last space, where an
    // expression would go.
    editor->GotoPos(int(document.find("float4 c = ") + 11));
    // The caret in the section switches the database to shading-language completion.
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.documentMode == SymbolDatabase::MODE_XML_CODE_INJECTION;
    }));
    typeKeys("blend(");
    // The completion list asked for at the same keystroke leaves the call tip's request alone.
    ASSERT_TRUE(pumpUntil([&] { return shownCallTip(editor) != nullptr; }));
    PopupCallTip* tip = shownCallTip(editor);
    // The return value has a type but no name, which leaves the space before the bracket. The
    // backticks around "two" in the description are dropped from the text on show.
    EXPECT_EQ(tip->GetShownText().text, "[float4 ] blend(float4 a, float t)\n    Mixes two colours\n(1/2) float4 a: First colour");
    typeKeys("x, ");
    // Typing the comma moves the index from 0 to 1, as in a Lua call, so the section follows its
    // arguments in the same way.
    ASSERT_TRUE(pumpUntil([&] { return tip->argumentIndex == 1; }));
    EXPECT_NE(tip->GetShownText().text.find("(2/2) float t: Weight"), std::string::npos);
    TestSupport::screenshotOf(frame, "frame-shader-calltip.png");
}
