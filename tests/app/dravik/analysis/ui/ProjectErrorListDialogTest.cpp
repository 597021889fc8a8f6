// The project error list dialog: layout and texts, a project-wide XML run through the real
// validator, the list's toggles kept apart from the run buttons, export, a project change during
// a run, and destruction while a run is out.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/tglbtn.h>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/LinkedLevels.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

using namespace TestSupport;

namespace {

// Records what it is asked and sends no answer, so a Lua run started against it stays open until
// the dialog itself ends it.
class FakeLuaAnalysis : public ProjectLuaAnalysis {
public:
    // The call returns with nothing queued to the target. The size of requested therefore counts
    // the runs that got as far as the analysis.
    void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target) override {
        requested.push_back(files);
        lastTarget = target;
    }
    // Keeps the bare address, which a test may compare after the window is gone but must not
    // follow.
    void cancelRequests(wxEvtHandler* target) override { cancelled.push_back(target); }
    std::vector<std::vector<std::string>> requested;
    std::vector<wxEvtHandler*> cancelled;
    wxEvtHandler* lastTarget = nullptr;
};

// The windows belong to wxWidgets and are held here as plain pointers: the frame owns the dialog.
// Validator and symbols are members, so they outlive TearDown, which removes the windows first.
class ProjectErrorListDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "owner");
        frame->Show();
        dialog = new ProjectErrorListDialog(frame, validator, frame->GetEventHandler());
    }
    // The search engine is shared by the whole process, so the roots are emptied before the next
    // test can list a folder that has been deleted. Destroy on a top-level window only schedules
    // its deletion; pumping the events carries it out while the validator still exists. The dialog
    // pointer is not touched, as a test may have cleared it.
    void TearDown() override {
        SearchEngine::instance().setRoots(nullptr, {});
        frame->Destroy();
        pumpEvents();
    }
    // The handler runs inside ProcessWindowEvent, before this returns, so a test can check the
    // state right after a click without pumping events. The event object is set because handlers
    // can tell by it which window sent the event.
    static void click(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    std::string row(size_t i) const {
        const Diagnostic* d = dialog->GetErrorList()->GetRow(long(i));
        if (!d) return "";
        return std::to_string(d->kind) + " " + d->file + ":" + std::to_string(d->line) + ":" +
               std::to_string(d->column) + "-" + std::to_string(d->endColumn) + " " + d->message;
    }

    SymbolDatabase symbols;
    // Built from symbols, so it has to be declared after it.
    XmlSchemaValidator validator{symbols};
    wxFrame* frame = nullptr;
    ProjectErrorListDialog* dialog = nullptr;
};

}  // namespace

TEST_F(ProjectErrorListDialogTest, LayoutTextsAndIds) {
    EXPECT_EQ(dialog->GetTitle(), "Project Error List");
    EXPECT_EQ(dialog->GetParent(), frame);
    EXPECT_TRUE(dialog->GetWindowStyle() & wxRESIZE_BORDER);
    EXPECT_EQ(dialog->GetSize(), DipScale::fromDip(wxSize(900, 500), dialog));
    EXPECT_EQ(dialog->GetLuaButton()->GetLabel(), "Run Lua Analysis");
    // The ids are compared as plain numbers, not through the constants of CommandIds.h, so
    // renumbering a command fails here.
    EXPECT_EQ(dialog->GetLuaButton()->GetId(), 6066);
    EXPECT_EQ(dialog->GetXmlButton()->GetLabel(), "Run Xml Analysis");
    EXPECT_EQ(dialog->GetXmlButton()->GetId(), 6067);
    EXPECT_EQ(dialog->GetExportButton()->GetLabel(), "Export results to file...");
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");
    EXPECT_TRUE(dialog->GetXmlButton()->IsEnabled());
    // Without the Lua analysis its button is off; with it, on.
    EXPECT_FALSE(dialog->GetLuaButton()->IsEnabled());
    FakeLuaAnalysis lua;
    dialog->SetLuaAnalysis(&lua);
    EXPECT_TRUE(dialog->GetLuaButton()->IsEnabled());
    // The dialog lives until TearDown but lua ends with this test, so the pointer is taken back
    // first.
    dialog->SetLuaAnalysis(nullptr);

    // The icon: grey box outline on a transparent background.
    const wxImage icon = ProjectErrorListDialog::MakeExportIcon(1.0).ConvertToImage();
    ASSERT_EQ(icon.GetWidth(), 16);
    EXPECT_EQ(icon.GetAlpha(0, 0), 0);
    // The pixel at (1, 14) lies on the outline: opaque, and 0x86 in red. The corner at (0, 0) lies
    // outside it.
    EXPECT_EQ(icon.GetAlpha(1, 14), 255);
    EXPECT_EQ(icon.GetRed(1, 14), 0x86);
    EXPECT_EQ(ProjectErrorListDialog::MakeExportIcon(2.0).GetWidth(), 32);
}

// Each file stands for one outcome: broken.xml does not parse, unexpected.xml breaks its schema,
// noschema.xml names a schema that does not exist, and level.scena is not an XML file by its
// extension and must be left out of the listing.
TEST_F(ProjectErrorListDialogTest, XmlRunListsTheProjectsFindings) {
    TempDir project;
    project.write("schemas/items.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="items">
    <xs:complexType><xs:sequence>
      <xs:element name="item" minOccurs="0" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
)");
    const std::string schemaAttributes =
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=";
    project.write("maps/broken.xml", "<items>\n  <item>\n</items>\n");
    project.write("maps/unexpected.xml",
                  "<items" + schemaAttributes + "\"../schemas/items.xsd\">\n  <crate/>\n</items>\n");
    project.write("maps/noschema.xml", "<items" + schemaAttributes + "\"../schemas/none.xsd\"/>\n");
    project.write("maps/level.scena", "<items><crate/></items>");
    SearchEngine::instance().setRoots(nullptr, {project.path()});

    click(dialog->GetXmlButton());
    // No events are pumped between the click and these checks, so the end of the run cannot have
    // been handled yet and the busy state is certain.
    EXPECT_EQ(dialog->GetStatusText(), "Analysis in progress, please wait...");
    EXPECT_FALSE(dialog->GetXmlButton()->IsEnabled());
    // No Lua analysis is set in this test, so this button is off before, during and after the run.
    EXPECT_FALSE(dialog->GetLuaButton()->IsEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !dialog->IsRunning(); }));
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");
    EXPECT_TRUE(dialog->GetXmlButton()->IsEnabled());

    std::string rows;
    for (size_t i = 0; i < dialog->GetErrorList()->GetRowCount(); ++i) rows += row(i) + "\n";
    SCOPED_TRACE(rows);
    const std::vector<Diagnostic>& all = dialog->GetErrorList()->GetDiagnostics();
    // Finds the first finding of exactly this file whose message contains the part. The result
    // points into the list's findings and holds until another run or a project change replaces
    // them.
    auto find = [&](const std::string& file, const std::string& part) -> const Diagnostic* {
        for (const Diagnostic& d : all)
            if (d.file == project.path() + file && d.message.find(part) != std::string::npos) return &d;
        return nullptr;
    };
    // A parse error at its line and column: the "item" that "</items>" leaves unclosed.
    const Diagnostic* mismatch = find("maps/broken.xml", "mismatch");
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->line, 1);
    EXPECT_EQ(mismatch->column, 3);
    EXPECT_EQ(mismatch->endColumn, 7);
    const Diagnostic* unexpected = find("maps/unexpected.xml", "not expected");
    ASSERT_NE(unexpected, nullptr);
    EXPECT_EQ(unexpected->line, 1);
    EXPECT_EQ(unexpected->column, 3);
    // The message shows the resolved path: "../schemas/none.xsd" seen from maps/ becomes
    // schemas/none.xsd under the project.
    EXPECT_NE(find("maps/noschema.xml", "Invalid schema path: " + project.path() + "schemas/none.xsd"), nullptr);
    for (const Diagnostic& d : all) EXPECT_EQ(d.file.find(".scena"), std::string::npos);

    // The run above worked on a hidden dialog; it is shown now only for the picture.
    dialog->Show();
    screenshotOf(dialog, "project-error-list.png");
}

TEST_F(ProjectErrorListDialogTest, ListTogglesDoNotStartARun) {
    FakeLuaAnalysis lua;
    // With an analysis set, a toggle event taken for the run button's would reach the fake and
    // show up in requested.
    dialog->SetLuaAnalysis(&lua);
    // The list's first two toggles carry the run buttons' ids.
    for (int kind : {DiagnosticKind::Todo, DiagnosticKind::Message}) {
        wxToggleButton* toggle = dialog->GetErrorList()->GetToggle(kind);
        // The test rests on this: if the ids were not shared, there would be nothing to mix up.
        ASSERT_TRUE(toggle->GetId() == ID_RUN_LUA_ANALYSIS || toggle->GetId() == ID_RUN_XML_ANALYSIS);
        // SetValue sends no event, so the state is flipped first, as a real click does, and the
        // event is then sent by hand.
        toggle->SetValue(!toggle->GetValue());
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, toggle->GetId());
        event.SetEventObject(toggle);
        event.SetInt(toggle->GetValue());
        // Command events climb from a control to its parents until one handles them, so one that
        // the list let through would arrive at the dialog with a run button's id.
        toggle->ProcessWindowEvent(event);
    }
    pumpEvents();
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_TRUE(lua.requested.empty());
    EXPECT_EQ(validator.pendingRequests(), 0u);
    // Each kind has the bit 1 << kind. Both toggles were on, so flipping them clears those two
    // bits and leaves the others.
    EXPECT_EQ(dialog->GetErrorList()->GetFilterMask(),
              ErrorListCtrl::allKinds & ~((1 << DiagnosticKind::Todo) | (1 << DiagnosticKind::Message)));
    dialog->SetLuaAnalysis(nullptr);
}

TEST_F(ProjectErrorListDialogTest, ExportWritesTheShownCategories) {
    std::vector<Diagnostic> diagnostics(4);
    // The values are file, message, line, column, end column and kind, in that order.
    diagnostics[0] = {"/p/a.lua", "bad call", 0, 1, 2, DiagnosticKind::Error};
    diagnostics[1] = {"/p/a.lua", "unused", 12345, 0, 0, DiagnosticKind::Warning};
    diagnostics[2] = {"/p/b.xml", "fix", 3, 0, 0, DiagnosticKind::Todo};
    diagnostics[3] = {"/p/c.lua", "no doc", 7, 0, 0, DiagnosticKind::Documentation};
    ContentAnalysisEvent event(EVT_CONTENT_ANALYSIS);
    event.diagnostics = diagnostics;
    // The result is handed over directly, with no run started, and is in the list when
    // ProcessEvent returns.
    dialog->GetEventHandler()->ProcessEvent(event);
    ASSERT_EQ(dialog->GetErrorList()->GetDiagnostics().size(), 4u);

    // The filter hides the to-do entry without removing it: three of the four findings are
    // exported.
    dialog->GetErrorList()->SetFilterMask(ErrorListCtrl::allKinds & ~(1 << DiagnosticKind::Todo));
    TempDir dir;
    ASSERT_TRUE(dialog->ExportTo(dir / "out.txt"));
    EXPECT_EQ(dir.read("out.txt"),
              "E     0  /p/a.lua  bad call\n"
              "W 12345  /p/a.lua  unused\n"
              "D     7  /p/c.lua  no doc\n");
    // A file that cannot be created: nothing written, nothing shown.
    EXPECT_FALSE(dialog->ExportTo(dir / "missing/folder/out.txt"));
    // The export does not create parent folders on its way to failing.
    EXPECT_FALSE(dir.exists("missing"));
}

TEST_F(ProjectErrorListDialogTest, ProjectChangeEndsARunThatWillNeverAnswer) {
    FakeLuaAnalysis lua;
    dialog->SetLuaAnalysis(&lua);
    ContentAnalysisEvent event(EVT_CONTENT_ANALYSIS);
    event.diagnostics = {{"/p/a.lua", "old", 1, 0, 0, DiagnosticKind::Error}};
    // Puts a finding of the old project into the list, so that the empty list at the end shows it
    // was cleared.
    dialog->GetEventHandler()->ProcessEvent(event);
    click(dialog->GetLuaButton());
    // The project's files are listed first, off the window's thread.
    ASSERT_TRUE(pumpUntil([&] { return lua.requested.size() == 1; }));
    // The dialog names itself as the receiver, and the same address serves later to cancel.
    EXPECT_EQ(lua.lastTarget, dialog);
    EXPECT_TRUE(dialog->IsRunning());
    // The Lua analysis restarted with the new project: its answer never comes.
    dialog->ProjectChanged();
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");
    EXPECT_TRUE(dialog->GetLuaButton()->IsEnabled());
    EXPECT_TRUE(dialog->GetXmlButton()->IsEnabled());
    // The old project's findings go along with the run.
    EXPECT_EQ(dialog->GetErrorList()->GetRowCount(), 0u);
    dialog->SetLuaAnalysis(nullptr);
}

TEST_F(ProjectErrorListDialogTest, DestroyedDuringARunGetsNothing) {
    TempDir project;
    // Each file has an unclosed element and so a finding to report, and fifty of them give the
    // worker something to do while the window goes away.
    for (int i = 0; i < 50; ++i) project.write("f" + std::to_string(i) + ".xml", "<a><b></a>");
    SearchEngine::instance().setRoots(nullptr, {project.path()});
    // The dialog calls this object while it is being destroyed, so it has to live beyond the
    // events pumped below.
    FakeLuaAnalysis lua;
    dialog->SetLuaAnalysis(&lua);
    click(dialog->GetXmlButton());
    // Kept for comparing addresses; it is not followed once the dialog is destroyed.
    ProjectErrorListDialog* gone = dialog;
    dialog->Destroy();
    dialog = nullptr;
    pumpEvents();
    // The dialog withdraws its Lua requests even though only an XML run was started.
    ASSERT_FALSE(lua.cancelled.empty());
    EXPECT_EQ(lua.cancelled.back(), gone);
    // The run ends without anything reaching the destroyed window.
    ASSERT_TRUE(pumpUntil([&] { return validator.pendingRequests() == 0; }));
    // An event still queued for the deleted window would be handled here.
    pumpEvents();
}

TEST_F(ProjectErrorListDialogTest, AHugeRootIsListedOffTheWindowAndANewProjectStopsTheListing) {
    TempDir project;
    project.write("a.xml", "<a/>\n");
    TestSupport::writeLinkedLevels(project / "levels/", 15, 60);
    // How long the listing of the project's XML files takes here.
    const auto walkStart = std::chrono::steady_clock::now();
    std::vector<std::string> all;
    // This walk is the yardstick: the limits below are fractions of it, so they fit slow and fast
    // machines alike.
    ASSERT_TRUE(SearchEngine::instance().listFilePaths({project.path()}, Xml, all));
    const auto walk = std::chrono::steady_clock::now() - walkStart;
    // The linked levels cost time but add no file to the result.
    ASSERT_EQ(all, std::vector<std::string>{project / "a.xml"});
    // From 400 ms on, a quarter of the walk is at least 100 ms, enough to tell a click that
    // returns at once from one that waits for the listing.
    ASSERT_GT(walk, std::chrono::milliseconds(400)) << "the linked levels are walked too fast to tell";
    SearchEngine::instance().setRoots(nullptr, {project.path()});

    // The click returns at once; the dialog runs and the window goes on.
    dialog->Show();
    // Showing and first painting are done before the clock starts, so they do not count as part of
    // the click.
    pumpEvents();
    auto clicked = std::chrono::steady_clock::now();
    click(dialog->GetXmlButton());
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, walk / 4);
    EXPECT_TRUE(dialog->IsRunning());
    screenshotOf(dialog, "error-list-listing.png");
    // Checked again because the screenshot took time: the listing must still be going on, or the
    // project change below would have nothing to stop.
    EXPECT_TRUE(dialog->IsRunning());
    // A new project stops the listing at once, and nothing of it is validated.
    const auto changed = std::chrono::steady_clock::now();
    dialog->ProjectChanged();
    EXPECT_LT(std::chrono::steady_clock::now() - changed, walk / 4);
    EXPECT_FALSE(dialog->IsRunning());
    // The condition never holds, so this pumps events for the full 300 ms and gives a late listing
    // result time to arrive and start a validation.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(validator.pendingRequests(), 0u);
    EXPECT_FALSE(dialog->IsRunning());

    // A run left to its end validates the one XML file.
    clicked = std::chrono::steady_clock::now();
    // This also shows that the stopped listing left the dialog able to start again.
    click(dialog->GetXmlButton());
    ASSERT_TRUE(pumpUntil([&] { return !dialog->IsRunning(); }, std::chrono::minutes(2)));
    // The lower bound shows that the folder was really walked. It is only a quarter because a
    // repeated walk may be faster from the system's file cache.
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, walk / 4);
    EXPECT_EQ(dialog->GetStatusText(), "Ready.");
}
