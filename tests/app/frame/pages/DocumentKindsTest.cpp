// Documents the real frame opens by their kind: an IES light profile chosen in File > Open
// opens as a picture in the texture viewer, and a document made from the shipped CustomShader
// template is a CustomShader page whose shader code is coloured.
#include "../FrameTestSupport.h"

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/stc/stc.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/CodeTemplateInstance.h"
#include "app/dravik/editor/CodeTemplateParser.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/editor/ui/TextEditXML.h"
#include "app/dravik/imageview/ui/ImageExplorerCtrl.h"
#include "app/dravik/imageview/ui/ImageViewCtrl.h"
#include "support/ConfirmWhenShown.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"

namespace {

// The File > Open chooser, shown for real: the filter named `filter` chosen, the path typed in,
// confirmed with Enter. The filters it offered are kept.
class OpenChooser : public wxModalDialogHook {
public:
    OpenChooser(std::string path, std::string filter) : path_(std::move(path)), filter_(std::move(filter)) {
        Register();
    }
    ~OpenChooser() override { Unregister(); }
    std::vector<std::string> filters;

protected:
    int Enter(wxDialog* dialog) override {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        // The chooser passes the hook again on its way to its modal loop.
        if (!chooser || chooser == shown_) return wxID_NONE;
        const std::string wildcard = chooser->GetWildcard().utf8_string();
        for (size_t start = 0, index = 0; start < wildcard.size(); ++index) {
            size_t bar = wildcard.find('|', start);
            filters.push_back(wildcard.substr(start, bar - start));
            if (filters.back() == filter_) chooser->SetFilterIndex(int(index));
            bar = wildcard.find('|', bar == std::string::npos ? bar : bar + 1);  // past the pattern
            start = bar == std::string::npos ? wildcard.size() : bar + 1;
        }
        chooser->SetPath(wxString::FromUTF8(path_));
        shown_ = chooser;
        TestSupport::pressEnterWhenShown(chooser);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::string path_, filter_;
    wxDialog* shown_ = nullptr;
};

using DocumentKindsTest = FrameFixture;

}  // namespace

TEST_F(DocumentKindsTest, AnIesProfileChosenInFileOpenShowsAsAPicture) {
    // A narrow downlight: bright straight down, nothing beyond 60 degrees.
    const std::string lamp = root + "downlight.ies";
    writeFile(lamp, "IESNA:LM-63-2002\n[TEST] downlight\nTILT=NONE\n1 1000 1 4 1 1 1 0 0 0\n1 1 100\n0 30 60 90\n0\n"
                    "1000 600 0 0\n");
    openFrame();
    {
        OpenChooser chooser(lamp, "IES Profile File (*.ies)");
        command(ID_OPEN_FILE);
        pump();
        EXPECT_NE(std::find(chooser.filters.begin(), chooser.filters.end(), "IES Profile File (*.ies)"),
                  chooser.filters.end());
    }
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(pumpUntil([&] { return notebook->documents.count(lamp) != 0; }));
    const NotebookDocument& document = notebook->documents.at(lamp);
    EXPECT_EQ(document.kind, uint32_t(KindImage));
    EXPECT_EQ(notebook->GetCurrentPage(), document.editor);
    EXPECT_EQ(std::string(notebook->GetCurrentFilePath()), lamp);
    auto* page = static_cast<ImagePage*>(document.editor);
    ASSERT_NE(page->GetExplorer(), nullptr);
    ImageViewCtrl* view = page->GetExplorer()->GetView();
    ASSERT_TRUE(view->valid);
    EXPECT_FALSE(view->bitPlaneMode);
    EXPECT_EQ(view->image.width, 1024u);
    EXPECT_EQ(view->image.height, 1024u);

    // On the screen: black above the light, a bright spot straight below it.
    view->zoom = 0.5f;
    view->UpdateScrollbars();
    view->Refresh();
    const wxImage shot = TestSupport::screenshotOf(frame, "ies-profile-page.png");
    ASSERT_TRUE(shot.IsOk());
    const wxPoint origin = view->GetScreenPosition() - frame->GetScreenPosition();
    auto grey = [&](int texelX, int texelY) {
        const wxPoint at = origin + wxPoint(int(texelX * 0.5f), int(texelY * 0.5f));
        return int(shot.GetRed(at.x, at.y));
    };
    EXPECT_EQ(grey(512, 4), 0);                      // above the light's row
    EXPECT_GT(grey(512, 60), 200);                   // just below it
    EXPECT_LT(grey(100, 60), grey(512, 60) / 4);     // far to the side, near the light's height
}

TEST_F(DocumentKindsTest, ADocumentFromTheShippedCustomShaderTemplateColoursItsShaderCode) {
    // The template where the program reads it, filled in as the wizard does with its fields as
    // they start.
    CodeTemplateParser parser;
    const CodeTemplateNode* shipped =
        parser.parseFile(std::string(DRAVIK_BINARY_DIR) + "/bin/templates/CustomShader.xml");
    ASSERT_NE(shipped, nullptr);
    TemplateInstanceTree instance;
    instance.setRoot(*shipped);
    std::string text;
    int32_t caret = 0;
    instance.generate(text, caret, "2024-01-01");
    ASSERT_GT(caret, 0);
    // The zero character that ends the template's last literal stays out of the file.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    const std::string path = root + "glow.xml";
    writeFile(path, text);
    std::string output;
    EXPECT_EQ(testsupport::runProgram({"xmllint", "--noout", "--nonet", path}, output), 0) << output;

    openFrame();
    frame->OpenFile(path, false);
    pump();
    auto* editor = dynamic_cast<TextEditXML*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsCustomShader());
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_CONTAINER);

    // A code injection written where the template leaves the caret: its code takes the shading
    // language's styles, its markup the XML ones.
    const std::string injection =
        "<CodeInjection position=\"onShade\"><![CDATA[float4 tint = float4(1.0, 0.5, 0.0, 1.0); // warm]]>"
        "</CodeInjection>";
    editor->InsertText(caret, wxString::FromUTF8(injection));
    editor->Colourise(0, -1);
    pump();
    auto styleOf = [&](const std::string& piece) {
        const size_t at = injection.find(piece);
        EXPECT_NE(at, std::string::npos) << piece;
        return editor->GetStyleAt(caret + int(at));
    };
    EXPECT_GE(styleOf("float4 tint"), 28);  // a keyword block of the shading language
    EXPECT_EQ(styleOf("1.0,"), 21);         // number
    EXPECT_EQ(styleOf("// warm"), 22);      // line comment
    EXPECT_EQ(styleOf("CodeInjection"), 1);  // the tag stays XML
    TestSupport::screenshotOf(frame, "custom-shader-from-template.png");
}
