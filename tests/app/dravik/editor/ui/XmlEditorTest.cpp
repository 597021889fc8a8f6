// The XML editor in a shown frame: scene files, comments, "Open File" and "Go To Definition",
// schema paths, hover, and CustomShader documents styled by the editor itself.

#include "EditorTestSupport.h"

#include <wx/uiaction.h>

#include <mutex>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditXML.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/Screenshot.h"

namespace {

// Checks TextEditXML through what it reports: styles, CDATA ranges, menu entries, sent events and
// popup requests. A test writes a document with openXml into the temporary folder, loads it into
// an editor inside the frame, then moves the caret, hovers or sends a command and compares the
// result. Positions are byte offsets, mostly found by searching the same string that was loaded,
// so the two have to match exactly. The project sources, syntax store and symbol database are
// singletons, so a change made by one test reaches the next unless it is undone.
class XmlEditorTest : public EditorTest {
protected:
    // The syntax store is reset for each test because one test renames its "vsl" entry, which
    // CustomShader styling depends on.
    void SetUp() override {
        EditorTest::SetUp();
        SyntaxHighlightConfig::instance().setDefaults();
    }
    // Clears the sources so that a folder mapped by one test cannot make a "$data/" path resolve
    // in the next.
    void TearDown() override {
        ProjectModel::instance().sources.clear();
        EditorTest::TearDown();
    }
    // The frame is the editor's parent and destroys it, so callers must not delete the pointer. A
    // failed load is reported but does not stop the test, and the editor is returned all the same.
    TextEditXML* openXml(const std::string& name, const std::string& content) {
        dir.write(name, content);
        auto* editor = new TextEditXML(dir / name, frame);
        // The editor is created after the frame, so the frame needs a size event to lay out its
        // new child.
        frame->SendSizeEvent();
        EXPECT_TRUE(editor->LoadFile());
        pumpEvents();
        return editor;
    }
    // Builds the context menu for a caret position without showing it. The caret has to move first
    // because the entries depend on what lies under it. Filling the menu also updates
    // GetOpenFilePath and GetDefinitionName, so tests read those right after this call.
    std::vector<std::string> menuLabels(TextEditXML* editor, int caret) {
        editor->GotoPos(caret);
        wxMenu menu;
        editor->FillContextMenu(&menu);
        std::vector<std::string> labels;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
        return labels;
    }
};

TEST_F(XmlEditorTest, SceneFilesIndentTwoAndEndLinesWithLineFeeds) {
    // The upper-case extension is deliberate: it still has to count as a scene file.
    auto* scene = openXml("level.SCENA", "<scene>\n</scene>\n");
    EXPECT_TRUE(scene->IsSceneFile());
    EXPECT_EQ(scene->GetIndent(), 2);
    EXPECT_EQ(scene->GetPreferredLineEnding(), wxSTC_EOL_LF);
    EXPECT_EQ(scene->GetLexer(), wxSTC_LEX_XML);
    scene->AppendText("<!-- more -->\n");
    ASSERT_TRUE(scene->SaveFile());
    // Compares the bytes on disk, since a line end converted while saving would not show in the
    // control's text.
    EXPECT_EQ(readBytes(dir / "level.SCENA"), "<scene>\n</scene>\n<!-- more -->\n");
    auto* xml = openXml("data.xml", "<x/>\n");
    EXPECT_FALSE(xml->IsSceneFile());
    EXPECT_EQ(xml->GetIndent(), 4);
    EXPECT_FALSE(xml->IsBreakpointsEnabled());
}

TEST_F(XmlEditorTest, CommentAndUncommentRoundTripIndentedLines) {
    const std::string original = "<root>\n    <a x=\"1\"/>\n\t<b/>  \n</root>\n";
    auto* editor = openXml("c.xml", original);
    editor->SetSelection(editor->PositionFromLine(1) + 2, editor->PositionFromLine(2) + 3);
    editor->CommentLines();
    EXPECT_EQ(text(editor), "<root>\n    <!-- <a x=\"1\"/> -->\n<!-- \t<b/> -->  \n</root>\n");
    // The selection grew with the inserted text it covered.
    EXPECT_EQ(editor->GetSelectionStart(), editor->PositionFromLine(1) + 2);
    EXPECT_EQ(editor->GetSelectionEnd(), editor->PositionFromLine(2) + 8);
    editor->UncommentLines();
    EXPECT_EQ(text(editor), original);
    // One undo step each way.
    editor->Undo();
    // A single Undo has to bring back the markers on both lines, so the edits of one command must
    // be grouped.
    EXPECT_EQ(text(editor), "<root>\n    <!-- <a x=\"1\"/> -->\n<!-- \t<b/> -->  \n</root>\n");
    editor->Undo();
    EXPECT_EQ(text(editor), original);

    // Comments without inner blanks, and only the first comment of a line.
    editor->SetText("<!--a--> <!-- b -->\n");
    // Both comments are selected, yet only "a" loses its markers: a line gives up one comment per
    // command.
    editor->SelectAll();
    editor->UncommentLines();
    EXPECT_EQ(text(editor), "a <!-- b -->\n");

    // A blank line with no selection gets an empty comment with the caret inside.
    editor->SetText("<r>\n   \n</r>\n");
    editor->GotoPos(editor->PositionFromLine(1) + 1);
    editor->CommentLines();
    EXPECT_EQ(text(editor), "<r>\n   <!--  -->\n</r>\n");
    // Three blanks of indent plus the five characters of "<!-- " put the caret at column 8,
    // between the two inner blanks.
    EXPECT_EQ(editor->GetCurrentPos(), editor->PositionFromLine(1) + 3 + 5);
}

TEST_F(XmlEditorTest, OpenFileOnlyForAnExistingFile) {
    dir.write("game/textures/wood.dds", "x");
    dir.write("maps/local.xml", "<x/>");
    // Maps the "data/" prefix to the game folder, so "$data/textures/wood.dds" resolves to
    // game/textures/wood.dds.
    ProjectModel::instance().sources.push_back({dir / "game/", "data/", dir / "game/"});
    const std::string content =
        "<m>\n"
        "  <t file=\"$data/textures/wood.dds\"/>\n"
        "  <t file=\"$data/textures/gone.dds\"/>\n"
        "  <t file=\"maps/local.xml\"/>\n"
        "  <n>maps/local.xml</n>\n"
        "  <t name=\"plain words\"/>\n"
        "</m>\n";
    auto* editor = openXml("level.xml", content);
    editor->Colourise(0, -1);
    // Two bytes past the first match puts the caret inside the path. Since the first match is
    // taken, the search text must be unique: the trailing quote or "<" tells the attribute's
    // maps/local.xml from the element text's.
    auto caretIn = [&](const std::string& what) { return int(content.find(what)) + 2; };
    EXPECT_EQ(menuLabels(editor, caretIn("$data/textures/wood")), std::vector<std::string>{"Open File"});
    EXPECT_EQ(editor->GetOpenFilePath(), dir / "game/textures/wood.dds");
    EXPECT_TRUE(menuLabels(editor, caretIn("$data/textures/gone")).empty());
    // The path found for wood.dds must not linger once the caret is on a file that does not exist.
    EXPECT_EQ(editor->GetOpenFilePath(), "");
    EXPECT_EQ(menuLabels(editor, caretIn("maps/local.xml\"")), std::vector<std::string>{"Open File"});
    EXPECT_EQ(editor->GetOpenFilePath(), dir / "maps/local.xml");
    EXPECT_EQ(menuLabels(editor, caretIn("maps/local.xml<")), std::vector<std::string>{"Open File"});
    EXPECT_TRUE(menuLabels(editor, caretIn("plain words")).empty());

    std::vector<std::string> opened;
    frame->Bind(EVT_GO_TO_FILE_LOCATION, [&](GoToFileLocationEvent& e) { opened.push_back(e.file); });
    // The last menu was built on "plain words" and offered nothing, so it is built again on
    // wood.dds before the command is sent.
    static_cast<void>(menuLabels(editor, caretIn("$data/textures/wood")));
    wxCommandEvent open(wxEVT_MENU, ID_XML_OPEN_FILE);
    editor->GetEventHandler()->ProcessEvent(open);
    EXPECT_EQ(opened, std::vector<std::string>{dir / "game/textures/wood.dds"});
}

TEST_F(XmlEditorTest, GoToDefinitionOnACodeInjectionReference) {
    SymbolDatabase& database = SymbolDatabase::instance();
    {
        // The lock covers only the insertion and is released before the editor is opened and its
        // menu built.
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        auto* function = new ShaderSymbol("applyFog", "float4", ShaderSymbol::SHADER_FUNCTION);
        database.shaderExports.addChild(function);
    }
    const std::string content = "<m>\n  <CodeInjection name=\"applyFog\"/>\n  <Other name=\"applyFog\"/>\n</m>\n";
    auto* editor = openXml("inject.xml", content);
    editor->Colourise(0, -1);
    EXPECT_EQ(menuLabels(editor, int(content.find("applyFog")) + 2), std::vector<std::string>{"Go To Definition"});
    EXPECT_EQ(editor->GetDefinitionName(), "applyFog");
    std::vector<std::pair<std::string, int>> shown;
    frame->Bind(EVT_OPEN_LUADOC_FOR_SYMBOL,
                [&](OpenLuadocForSymbolEvent& e) { shown.push_back({e.name, e.kind}); });
    wxCommandEvent go(wxEVT_MENU, ID_XML_GO_TO_DEFINITION);
    editor->GetEventHandler()->ProcessEvent(go);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"applyFog", 1}}));
    // The last "applyFog" is the name attribute of Other: the same known symbol, but no entry,
    // because the element is not CodeInjection.
    EXPECT_TRUE(menuLabels(editor, int(content.rfind("applyFog")) + 2).empty());
    std::lock_guard<CriticalSection> lock(database.databaseLock);
    // The database outlives the test, so the added function is removed. The checks above are all
    // EXPECT, which lets a failing test still get here.
    database.shaderExports.clearChildren();
}

TEST_F(XmlEditorTest, SchemaPathsAndHover) {
    const std::string content = "<Material name=\"x\" shader=\"sh\">\n  <Texture>wo</Texture>\n</Material>\n";
    auto* editor = openXml("p.xml", content);
    editor->Colourise(0, -1);
    struct Case {
        std::string at;
        int offset;
        bool withList;
        std::string path;
    };
    // In a path, "#" comes before an attribute and ">" before a value or element text. With a list
    // the name is cut at the caret: "shader" at offset 3 gives "Material#sha". Without one the
    // whole word is taken. Element text is reported under its own element, without the outer
    // Material.
    const Case cases[] = {
        {"Material", 4, true, "Mate"},  // completion: what is typed so far
        {"Material", 4, false, "Material"},  // hover: the whole word
        {"shader", 3, true, "Material#sha"},
        {"shader", 3, false, "Material#shader"},
        {"\"sh\"", 2, true, "Material#shader>s"},
        {"wo<", 2, true, "Texture>wo"},
    };
    for (const Case& c : cases) {
        SymbolPath path;
        std::vector<std::string> attributes;
        editor->BuildXmlPath(int(content.find(c.at)) + c.offset, path, c.withList ? &attributes : nullptr);
        EXPECT_EQ(path.toString(), c.path) << c.at << " " << c.withList;
    }
    SymbolPath path;
    std::vector<std::string> attributes;
    editor->BuildXmlPath(int(content.find("shader")) + 3, path, &attributes);
    // Lists the attributes already present in the tag; "shader", where the caret stands, is left
    // out.
    EXPECT_EQ(attributes, std::vector<std::string>{"name"});

    RecordingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    // A diagnostic's text wins, even inside a tag; elsewhere the schema information is asked.
    auto* analysis = new ContentAnalysisEvent;
    // The event names this editor's file, so the diagnostics belong to the document on show.
    analysis->files = {editor->GetPath()};
    Diagnostic d;
    d.line = 0;
    // Columns 1 to 9 span the eight letters of "Material" after the "<". Position 3 falls inside;
    // the hover on "shader", at 21, falls outside.
    d.column = 1;
    d.endColumn = 9;
    d.message = "unknown element";
    analysis->diagnostics = {d};
    // QueueEvent takes ownership of the heap event and delivers it later, hence the wait before
    // hovering.
    editor->GetEventHandler()->QueueEvent(analysis);
    pumpUntil([&] { return !editor->GetDiagnostics().empty(); });
    editor->ShowHoverInfo(3, -1);
    EXPECT_EQ(popups.shownText, "unknown element");
    editor->ShowHoverInfo(int(content.find("shader")) + 2, -1);
    // Exactly one request shows that the hover over the diagnostic did not ask for schema
    // information as well.
    ASSERT_EQ(popups.symbolInfos.size(), 1u);
    EXPECT_EQ(popups.symbolInfos[0].toString(), "Material#shader");
}

TEST_F(XmlEditorTest, SchemaPathsTakeNonAsciiNamesAsWholeCharacters) {
    // Offsets are bytes of the control; names come back as UTF-8 text.
    const std::string content =
        "<Mat\xC3\xA9riau h\xC3\xB6he=\"2\" d=\"1\">\n  <T\xC3\xABxture>w\xC3\xB6</T\xC3\xABxture>\n</Mat\xC3\xA9riau>\n";
    auto* editor = openXml("u.xml", content);
    editor->Colourise(0, -1);
    struct Case {
        std::string at;
        int offset;  // bytes after the start of at
        bool withList;
        std::string path;
    };
    // Worked example: "é" takes two bytes, so offset 5 in the tag name ends after "Maté", while
    // offset 5 in "höhe" is the end of the name, where hover still finds the word.
    const Case cases[] = {
        // Tag: typed so far ends inside the name after a two-byte letter; hover takes the whole word.
        {"Mat\xC3\xA9riau h", 5, true, "Mat\xC3\xA9"},
        {"Mat\xC3\xA9riau h", 5, false, "Mat\xC3\xA9riau"},
        {"Mat\xC3\xA9riau h", 2, false, "Mat\xC3\xA9riau"},
        // Attribute names: up to the caret, or the whole word for hover wherever it rests in it.
        {"h\xC3\xB6he", 3, true, "Mat\xC3\xA9riau#h\xC3\xB6"},
        {"h\xC3\xB6he", 1, false, "Mat\xC3\xA9riau#h\xC3\xB6he"},
        {"h\xC3\xB6he", 3, false, "Mat\xC3\xA9riau#h\xC3\xB6he"},
        {"h\xC3\xB6he", 5, false, "Mat\xC3\xA9riau#h\xC3\xB6he"},
        {"d=", 1, false, "Mat\xC3\xA9riau#d"},
        // A value in quotes after a non-ASCII attribute name.
        {"\"2\"", 2, true, "Mat\xC3\xA9riau#h\xC3\xB6he>2"},
        // Element text after a non-ASCII element name.
        {"w\xC3\xB6<", 3, true, "T\xC3\xABxture>w\xC3\xB6"},
        {"w\xC3\xB6<", 1, true, "T\xC3\xABxture>w"},
    };
    for (const Case& c : cases) {
        SymbolPath path;
        std::vector<std::string> attributes;
        // Without this check a missing search text would become -1 as an int, and adding the
        // offset would quietly test a spot near the start of the document.
        ASSERT_NE(content.find(c.at), std::string::npos) << c.at;
        editor->BuildXmlPath(int(content.find(c.at)) + c.offset, path, c.withList ? &attributes : nullptr);
        EXPECT_EQ(path.toString(), c.path) << c.at << " +" << c.offset << " " << c.withList;
    }
    // The names already written, whole.
    SymbolPath path;
    std::vector<std::string> attributes;
    editor->BuildXmlPath(int(content.find("d=")) + 1, path, &attributes);
    EXPECT_EQ(attributes, std::vector<std::string>{"h\xC3\xB6he"});
}

TEST_F(XmlEditorTest, CtrlSpaceAsksWithOneEmptyPartWhereNoPathIsBuilt) {
    RecordingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    auto* editor = openXml("s.xml", "<a b='x'/>\n");
    frame->Raise();
    editor->SetFocus();
    // The simulated key goes to whichever window has the focus, so the editor must really have it
    // first.
    pumpUntil([&] { return wxWindow::FindFocus() == editor; });
    // Position 7 is right after the x, before the closing single quote.
    editor->GotoPos(7);
    wxUIActionSimulator().Char(' ', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return !popups.completions.empty(); }));
    EXPECT_EQ(popups.completions.back().toString(), "");
    // An empty string alone could also come from a path with no parts, so the count is checked
    // too.
    ASSERT_EQ(popups.completions.back().parts.size(), 1u);
    // Ctrl+Space must ask for completion without typing a blank into the document.
    EXPECT_EQ(text(editor), "<a b='x'/>\n");
}

// A CustomShader document with a non-ASCII letter before its CDATA section.
const std::string shaderDocument =
    "<?xml version=\"1.0\"?>\n"
    "<CustomShader name=\"é\">\n"
    "  <Code><![CDATA[float4 main(float2 uv) { /* tint */ return tex(uv); }]]></Code>\n"
    "  <After value=\"1\"/>\n"
    "</CustomShader>\n";

// Checks the section's boundaries byte by byte. The range holds only the text between the
// nine-byte "<![CDATA[" and "]]>"; both delimiters take style 17 and the text between them styles
// from 19 up. The "é" before the section makes byte and character offsets differ by one, so a
// mix-up shows as a shift. A failed ASSERT leaves only this helper; the calling test goes on.
void expectShaderBytesStyled(TextEditXML* editor, const std::string& document) {
    const int open = int(document.find("<![CDATA["));
    const int code = open + 9;
    const int close = int(document.find("]]>"));
    ASSERT_EQ(editor->GetCdataRanges().size(), 1u);
    EXPECT_EQ(editor->GetCdataRanges()[0].start, code);
    EXPECT_EQ(editor->GetCdataRanges()[0].length, close - code);
    for (int i = open; i < code; ++i) EXPECT_EQ(editor->GetStyleAt(i), 17) << i;
    for (int i = code; i < close; ++i) EXPECT_GE(editor->GetStyleAt(i), 19) << i;
    for (int i = close; i < close + 3; ++i) EXPECT_EQ(editor->GetStyleAt(i), 17) << i;
    // The markup after the section keeps its XML styles.
    const int after = int(document.find("<After"));
    EXPECT_EQ(editor->GetStyleAt(after), 1);
    EXPECT_EQ(editor->GetStyleAt(int(document.find("value"))), 3);
    EXPECT_EQ(editor->GetStyleAt(int(document.find("\"1\""))), 6);
}

TEST_F(XmlEditorTest, CustomShaderStylesStartAndEndOnTheCdataBytes) {
    auto* editor = openXml("shader.xml", shaderDocument);
    ASSERT_TRUE(editor->IsCustomShader());
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_CONTAINER);
    expectShaderBytesStyled(editor, shaderDocument);
    // The shader's own styles: a keyword, a comment and a function call.
    EXPECT_EQ(editor->GetStyleAt(int(shaderDocument.find("/* tint"))), 23);
    // Shader styles sit above the XML ones: a block comment is style 4 on a .vsl page and 23 here,
    // 19 higher.
    EXPECT_EQ(editor->GetStyleAt(int(shaderDocument.find("tex("))), 24);
    // A line with a start tag and the CDATA's close on it nets nothing; the root's line heads a fold.
    EXPECT_TRUE(editor->GetFoldLevel(1) & wxSTC_FOLDLEVELHEADERFLAG);

    // Edits before the section move it; inside it lengthen it.
    editor->InsertText(0, "\n");
    // Nine bytes of "<![CDATA[" plus the line feed just inserted give 10. The range is read
    // straight after the edit, so it must follow without a restyle being asked for.
    EXPECT_EQ(editor->GetCdataRanges()[0].start, int(shaderDocument.find("<![CDATA[")) + 10);
    const int length = editor->GetCdataRanges()[0].length;
    editor->InsertText(editor->GetCdataRanges()[0].start + 2, "xx");
    EXPECT_EQ(editor->GetCdataRanges()[0].length, length + 2);
    TestSupport::screenshotOf(editor, "xml-custom-shader.png");
}

TEST_F(XmlEditorTest, WithoutVslStylesTheTextAfterTheCdataStaysAligned) {
    FileTypeSyntax* vsl = SyntaxHighlightConfig::instance().find("vsl");
    ASSERT_NE(vsl, nullptr);
    // Renaming the key hides the entry while the editor is created and loaded. It is put back
    // before the first ASSERT on the editor, which could otherwise leave the test with the store
    // still changed.
    vsl->key = "vsl-hidden";
    auto* editor = openXml("plain-shader.xml", shaderDocument);
    vsl->key = "vsl";
    ASSERT_TRUE(editor->IsCustomShader());
    expectShaderBytesStyled(editor, shaderDocument);
    const int code = int(shaderDocument.find("float4"));
    // The helper accepts any style from 19 up; without the store's entry the code's first word has
    // to be exactly 19.
    EXPECT_EQ(editor->GetStyleAt(code), 19);
}

TEST_F(XmlEditorTest, AnUnterminatedCommentStylesToTheEnd) {
    const std::string document = "<?xml version=\"1.0\"?>\n<CustomShader>\n<!-- open\n<a/>\n";
    auto* editor = openXml("open.xml", document);
    ASSERT_TRUE(editor->IsCustomShader());
    // With no "-->" the comment runs over the line ends and the "<a/>" tag, so every byte up to
    // the last has the comment style.
    for (int i = int(document.find("<!--")); i < int(document.size()); ++i) EXPECT_EQ(editor->GetStyleAt(i), 9) << i;
}

TEST_F(XmlEditorTest, ShaderCallTipsCountEveryComma) {
    RecordingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    auto* editor = openXml("tip.xml", shaderDocument);
    // "return tex(" is 11 characters long, so the text goes in right after the parenthesis.
    const int at = int(shaderDocument.find("return tex(")) + 11;
    editor->InsertText(at, "a, b(1, 2), ");
    // The inserted text is 12 characters long, so the caret ends up behind it: b's parentheses are
    // closed and tex is the open call.
    editor->GotoPos(at + 12);
    wxCommandEvent tip(wxEVT_MENU, ID_XML_CALL_TIP);
    editor->GetEventHandler()->ProcessEvent(tip);
    ASSERT_EQ(popups.callTips.size(), 1u);
    // Two commas separate tex's own arguments and one is inside b(1, 2). The nested one counts as
    // well, which gives 3 rather than 2.
    EXPECT_EQ(popups.callTips[0], "tex#3");
}

}  // namespace
