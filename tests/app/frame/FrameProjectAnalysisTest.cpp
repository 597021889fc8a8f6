// "Project Analysis" in the real frame with the stand-in game's sample project: the dialog made
// with the frame, a project-wide XML run, its export, and the list kept through a refused open
// and emptied once a new project has loaded; the XML page's outline of the sample's document.
#include "FrameTestSupport.h"
#include "support/Screenshot.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/SymbolDatabase.h"

#include <wx/button.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <filesystem>

namespace {

// Runs the analysis dialog, the error list and the XML outline inside a real frame. A test first
// writes a project under the temporary root, then opens the frame and the project, and starts work
// through a command, a button event or an opened file. Results come back through the event loop,
// so a test pumps events until a condition holds before it reads rows or tree items. The search
// engine, project model, schema validator and symbol database are process-wide singletons, so what
// one test leaves in them can reach the next.
class FrameProjectAnalysisTest : public FrameFixture {
protected:
    // The base teardown goes first, so the search roots and the project are cleared after the
    // fixture's own cleanup. Both singletons outlive the test, and without the reset the next one
    // would start with this test's roots and project.
    void TearDown() override {
        FrameFixture::TearDown();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
    }

    // A copy of the sample (scripts, XML document and schema) plus the files given, as project
    // name.dvp in folder.
    std::string writeSample(const std::string& name, const std::vector<std::pair<std::string, std::string>>& extra) {
        const std::string sample = std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample/";
        const std::string mod = root + name + "/";
        // One call makes the project folder, sample/ and sample/data/. copy_file creates no
        // folders, so this has to come before the loop.
        std::filesystem::create_directories(mod + "sample/data");
        for (const char* file : {"main.lua", "util.lua", "data/items.xsd", "data/items.xml"})
            std::filesystem::copy_file(sample + file, mod + "sample/" + file);
        for (const auto& [path, text] : extra) writeFile(mod + "sample/" + path, text);
        const std::string project = mod + name + ".dvp";
        // The source path is relative to the project file. With name "mod" the project is root +
        // "mod/mod.dvp" and its source folder root + "mod/sample/", which the expected paths in
        // the tests are built on.
        writeFile(project,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\"" +
                      freeProjectPorts() +
                      ">\n"
                      "    <projectName>" +
                      name +
                      "</projectName>\n"
                      "    <projectSources><source path=\"sample/\" /></projectSources>\n"
                      "</corvaneDravikProject>\n");
        return project;
    }

    // Can be called again while the dialog is already open, and hands back the frame's dialog for
    // the caller to read. The checks are EXPECT because ASSERT needs a function returning void, so
    // after a timeout the dialog is still returned and the test goes on with a failure recorded.
    ProjectErrorListDialog* runXml() {
        command(ID_PROJECT_ANALYSIS);
        ProjectErrorListDialog* dialog = frame->GetProjectErrorList();
        EXPECT_TRUE(dialog->IsShown());
        // The click is built by hand and handled inside ProcessWindowEvent, so it depends on
        // neither the pointer nor the focus, and the run has been requested by the time the wait
        // below begins.
        wxCommandEvent click(wxEVT_BUTTON, ID_RUN_XML_ANALYSIS);
        click.SetEventObject(dialog->GetXmlButton());
        dialog->GetXmlButton()->ProcessWindowEvent(click);
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return !dialog->IsRunning(); }));
        return dialog;
    }
};

}  // namespace

TEST_F(FrameProjectAnalysisTest, XmlRunOverTheSampleAndItsExport) {
    // The three files fail in different ways. broken.xml leaves item open, extra.xml is well
    // formed but holds an element the schema does not expect, and lost.xml names a schema that is
    // not on disk. Its "../schemas/gone.xsd" is resolved from data/, which gives
    // sample/schemas/gone.xsd in the message.
    const std::string project =
        writeSample("mod", {{"data/broken.xml", "<items>\n  <item name=\"a\">\n</items>\n"},
                            {"data/extra.xml",
                             "<items xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:noNamespaceSchemaLocation=\"items.xsd\">\n  <crate/>\n</items>\n"},
                            {"data/lost.xml",
                             "<items xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:noNamespaceSchemaLocation=\"../schemas/gone.xsd\"/>\n"}});
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    ProjectErrorListDialog* dialog = runXml();
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");

    const std::string data = root + "mod/sample/data/";
    TempDir out;
    ASSERT_TRUE(dialog->ExportTo(out / "results.txt"));
    // The sample's own document is valid; each added one gives its finding.
    EXPECT_EQ(out.read("results.txt"),
              "E     0  " + data +
                  "broken.xml  Premature end of data in tag items line 1\n"
                  "E     1  " +
                  data +
                  "broken.xml  Opening and ending tag mismatch: item line 2 and items\n"
                  "E     1  " +
                  data +
                  "extra.xml  Element 'crate': This element is not expected. Expected is ( item ).\n"
                  "E     0  " +
                  data + "lost.xml  Invalid schema path: " + root + "mod/sample/schemas/gone.xsd\n");
    // Two rows from broken.xml and one each from the other two. This is an ASSERT because row 2,
    // the finding in extra.xml, is dereferenced next.
    ASSERT_EQ(dialog->GetErrorList()->GetRowCount(), 4u);
    const Diagnostic* unexpected = dialog->GetErrorList()->GetRow(2);
    // Columns count from 0 and the end is exclusive. In "  <crate/>" the bracket is at 2, the name
    // starts at 3, and its five letters end before 8.
    EXPECT_EQ(unexpected->column, 3);
    EXPECT_EQ(unexpected->endColumn, 8);
    TestSupport::screenshotOf(dialog, "frame-project-analysis.png");

    // The schema stays parsed between runs; opening the project again makes the validator forget it.
    XmlSchemaValidator& validator = XmlSchemaValidator::instance();
    // The validator outlives this test, so its counter may not start at zero. The checks compare
    // with the value after the first run instead of a fixed number.
    const uint32_t parsed = validator.schemaParseCount();
    (void)runXml();
    EXPECT_EQ(validator.schemaParseCount(), parsed);
    ASSERT_TRUE(frame->OpenProject(project));
    (void)runXml();
    // One more and not two, as items.xsd is the one schema on disk and the missing gone.xsd adds
    // nothing to the count.
    EXPECT_EQ(validator.schemaParseCount(), parsed + 1);
}

TEST_F(FrameProjectAnalysisTest, ListKeptThroughARefusedOpenAndEmptiedByANewProject) {
    const std::string first = writeSample("first", {{"data/broken.xml", "<items><item></items>"}});
    const std::string second = writeSample("second", {});
    openFrame();
    ASSERT_TRUE(frame->OpenProject(first));
    ProjectErrorListDialog* dialog = runXml();
    // Without rows here, the later checks that the list is kept and then emptied would prove
    // nothing.
    ASSERT_GT(dialog->GetErrorList()->GetRowCount(), 0u);

    // A project that cannot be read: project and dialog stay as they were (the reason is shown).
    {
        // Answers the modal box that would otherwise hold up the test. Its scope covers the
        // refused open alone, so the count of 1 belongs to that message.
        AutoAnswerDialogs answers;
        EXPECT_FALSE(frame->OpenProject(root + "nowhere/absent.dvp"));
        EXPECT_EQ(answers.shown, 1);
    }
    EXPECT_EQ(ProjectModel::instance().projectName, "first");
    EXPECT_GT(dialog->GetErrorList()->GetRowCount(), 0u);

    ASSERT_TRUE(frame->OpenProject(second));
    // No run was started in the second project, so the empty list comes from the open itself.
    EXPECT_EQ(dialog->GetErrorList()->GetRowCount(), 0u);
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");
    EXPECT_TRUE(dialog->GetXmlButton()->IsEnabled());
}

TEST_F(FrameProjectAnalysisTest, LuaRunOverTheSample) {
    const std::string project = writeSample("mod", {{"extra.lua", "-- todo: count the crates\nlocal crates = 1\n"}});
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    command(ID_PROJECT_ANALYSIS);
    ProjectErrorListDialog* dialog = frame->GetProjectErrorList();
    ASSERT_TRUE(dialog->GetLuaButton()->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, ID_RUN_LUA_ANALYSIS);
    click.SetEventObject(dialog->GetLuaButton());
    dialog->GetLuaButton()->ProcessWindowEvent(click);
    // Read before events are pumped again, while the run's progress text is still expected to
    // stand.
    EXPECT_EQ(dialog->GetStatusText(), "Analysis in progress, please wait...");
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !dialog->IsRunning(); }));
    // The sample's own scripts may give findings too, so the loop looks for one row matching in
    // kind, file and text and does not count rows.
    bool todo = false;
    for (const Diagnostic& d : dialog->GetErrorList()->GetDiagnostics())
        todo = todo || (d.kind == DiagnosticKind::Todo && d.file == root + "mod/sample/extra.lua" &&
                        d.message.find("count the crates") != std::string::npos);
    EXPECT_TRUE(todo);
}

TEST_F(FrameProjectAnalysisTest, AnOpenedXmlDocumentIsValidatedIntoTheErrorList) {
    const std::string project =
        writeSample("mod", {{"data/extra.xml",
                             "<items xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:noNamespaceSchemaLocation=\"items.xsd\">\n  <crate/>\n</items>\n"}});
    AutoAnswerDialogs dialogs;  // the notebook's questions on opening
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    const std::string path = root + "mod/sample/data/extra.xml";
    // No analysis command is sent in this test, so the row awaited below results from opening the
    // document.
    frame->OpenFile(path, false);
    auto* errors = dynamic_cast<ErrorListCtrl*>(frame->GetToolPanel("Error List"));
    ASSERT_NE(errors, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return errors->GetRowCount() > 0; }));
    const Diagnostic* row = errors->GetRow(0);
    EXPECT_EQ(row->file, path);
    // Counted from 0, this is the file's second line, where crate stands.
    EXPECT_EQ(row->line, 1);
    EXPECT_EQ(row->column, 3);
    EXPECT_NE(row->message.find("'crate'"), std::string::npos);
    TestSupport::screenshotOf(frame, "frame-xml-document-errors.png");
}

// The XML page's outline through the program's own requests: the page becomes the current
// document, the validator stores the document's symbols, and the "Functions" pane lists its
// elements under the labels of the shipped outline filter; a click on one takes the editor there.
TEST_F(FrameProjectAnalysisTest, TheXmlPageOutlineListsTheDocumentsElements) {
    // Must be in place before the frame opens, since the expected labels depend on this filter.
    // copy_file without options throws if the target exists, so the program folder must not hold
    // one yet.
    std::filesystem::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/src/app/dravik/data/xmlSymbolFilter.xml",
                               program + "xmlSymbolFilter.xml");
    const std::string project = writeSample("mod", {});
    AutoAnswerDialogs dialogs;  // the notebook's questions on opening
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    auto* outline = dynamic_cast<SymbolTreeCtrl*>(frame->GetDockingManager().GetPane("Functions").window);
    ASSERT_NE(outline, nullptr);
    const std::string path = root + "mod/sample/data/items.xml";
    frame->OpenFile(path, false);
    auto* editor = dynamic_cast<wxStyledTextCtrl*>(frame->GetEditorNotebook()->currentEditor);
    ASSERT_NE(editor, nullptr);

    wxTreeCtrl* tree = outline->GetTree();
    // Walks the direct children of the root alone; nested items would show up in the tree's total
    // count instead.
    auto labels = [&] {
        std::vector<std::string> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
             item = tree->GetNextChild(tree->GetRootItem(), cookie))
            texts.push_back(tree->GetItemText(item).utf8_string());
        return texts;
    };
    // Waits for path and item count together, because the outline is filled some time after the
    // page opens.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return outline->GetDocumentPath() == path && labels().size() == 2; }))
        << outline->GetDocumentPath() << " " << labels().size();
    // The root element has no node; the shipped filter labels its children by their names.
    EXPECT_EQ(labels(), (std::vector<std::string>{"item", "item"}));
    // The total includes nested items, so 2 beside two top-level labels means that neither has
    // children.
    EXPECT_EQ(tree->GetCount(), 2u);
    {
        // These fields are shared with the symbol worker and are read under the database's lock.
        // The block releases it before events are pumped again.
        SymbolDatabase& db = SymbolDatabase::instance();
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.currentDocumentPath, path);
        EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_XML);
    }

    // A click on the second puts the caret on that element's name (line 4 of the file).
    frame->Raise();
    // Lets the raise take effect before the real pointer is used, as another window on top would
    // receive the click.
    pump();
    TestSupport::screenshotOf(frame, "frame-xml-outline.png");
    wxTreeItemIdValue cookie;
    const wxTreeItemId lamp = tree->GetFirstChild(tree->GetRootItem(), cookie);
    const wxTreeItemId crate = tree->GetNextChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(lamp.IsOk());
    ASSERT_TRUE(crate.IsOk());
    wxRect box;
    // With true the rectangle covers the label alone, so a point 4 pixels in and halfway down hits
    // the text and not the indent.
    ASSERT_TRUE(tree->GetBoundingRect(crate, box, true));
    wxUIActionSimulator mouse;
    mouse.MouseMove(tree->ClientToScreen(box.GetPosition() + wxPoint(4, box.GetHeight() / 2)));
    mouse.MouseClick();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor->GetCurrentLine() == 3; }))
        << editor->GetCurrentLine() << " selected: " << (tree->GetSelection() == crate) << " " << box.x << ","
        << box.y << " " << box.width << "x" << box.height;
    // Editor positions are byte offsets, so the text is searched as UTF-8. The match starts at the
    // "i" after the bracket, and its name attribute tells this item from the first. If it were
    // missing, npos would become -1, which no caret position equals.
    const std::string text = editor->GetText().utf8_string();
    EXPECT_EQ(editor->GetCurrentPos(), int(text.find("item name=\"crate\"")));
    EXPECT_EQ(tree->GetSelection(), crate);
    TestSupport::screenshotOf(frame, "frame-xml-outline-chosen.png");
}
