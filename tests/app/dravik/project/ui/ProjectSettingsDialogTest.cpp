/*
 * Drives the real settings dialog through its modal loop against a project in a temporary folder
 * tree, then checks the controls and the model behind them. The fixture writes the tree, loads the
 * model and creates the dialog; each test hands its steps to runModal, which runs them once the
 * loop is up and returns the code the loop ended with. Helpers build wx events and process them at
 * the control, so handlers run before the next check. Confirmations go to a recorded prompt that
 * answers with the confirm field, so no test waits for a person.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/dravik/project/TempTree.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/ProjectSettingsDialog.h"

namespace {

using Dialog = ProjectSettingsDialog;

// Runs steps inside the dialog's modal loop and returns the loop's code. Steps that leave the
// dialog open end it with -2, so a failed step cannot hang the test.
int runModal(Dialog& dialog, std::function<void()> steps) {
    // CallAfter only queues the steps, and the event loop inside ShowModal is what runs them. It
    // has to come first because ShowModal blocks until the dialog ends.
    dialog.CallAfter([&dialog, steps] {
        steps();
        // A step that already ended the loop, such as a successful Save, leaves IsModal false, and
        // its own return code is kept.
        if (dialog.IsModal()) dialog.EndModal(-2);
    });
    return dialog.ShowModal();
}

// Processes a button event at the button itself, from where it travels up to the dialog's
// handlers. No mouse is involved, so the button need not be visible or enabled. The assertion
// leaves only this function: after an unknown id the caller's next steps still run.
void click(Dialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Imitates the loss of focus without moving it, which is enough to run the clean-up a field does
// when it is left. Focus events do not travel up to parents, so this one goes to the field itself.
void leave(wxWindow* window) {
    wxFocusEvent event(wxEVT_KILL_FOCUS, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// SetSelection changes the box silently, so the event a user's choice would raise is sent by hand.
// Entry 0 is the custom directory and entry 1 the fixture's installation.
void chooseVersion(Dialog& dialog, int entry) {
    dialog.gameVersionBox->SetSelection(entry);
    wxCommandEvent event(wxEVT_COMBOBOX, Dialog::ID_GAME_VERSION);
    event.SetEventObject(dialog.gameVersionBox);
    event.SetInt(entry);
    dialog.gameVersionBox->GetEventHandler()->ProcessEvent(event);
}

// Right-clicks a cell and picks "Delete" in the menu that opens, with the keyboard.
void rightClickDelete(wxGrid* grid, int row) {
    // The open menu blocks ProcessEvent below until it closes, so the keys have to come from a
    // timer that fires inside the menu's loop. The timer is a local that lives until the menu is
    // gone.
    wxTimer picker;
    picker.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        wxUIActionSimulator keys;
        // Down moves to the first entry and Return picks it, so this depends on "Delete" staying
        // at the top of the menu.
        keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
    });
    picker.StartOnce(300);
    const wxRect cell = grid->CellToRect(row, 0);
    wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, row, 0, cell.x + 5, cell.y + 5);
    grid->GetEventHandler()->ProcessEvent(event);
}

// Comparing the whole column checks the number and order of the rows as well as their texts.
std::vector<std::string> column(wxGrid* grid, int col) {
    std::vector<std::string> values;
    for (int row = 0; row < grid->GetNumberRows(); ++row) values.push_back(grid->GetCellValue(row, col).utf8_string());
    return values;
}

// With DRAVIK_SCREENSHOT set to a folder, the screen is saved there as name.png.
void screenshotIfAsked(Dialog& dialog, const char* name) {
    const char* folder = std::getenv("DRAVIK_SCREENSHOT");
    if (folder == nullptr) return;
    dialog.Raise();
    // Twenty rounds of 25 ms give the raised window about half a second to be painted before the
    // picture is taken.
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(25);
    }
    // The synchronous call waits for the picture to be written; otherwise the next steps could
    // change the dialog while it is being captured.
    wxExecute(wxString::Format("import -window root %s/%s.png", folder, name), wxEXEC_SYNC);
}

// Answers message boxes with OK and keeps their texts.
class MessageBoxes : public wxModalDialogHook {
public:
    // The hook is active exactly as long as the object lives, so a test creates it before the
    // first message box can appear.
    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }
    std::vector<std::string> messages;

protected:
    // Called before a dialog is shown. wxID_NONE lets it open as usual, which the settings dialog
    // needs because its own ShowModal passes through here too; another value becomes the result
    // and the dialog never appears.
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box) return wxID_NONE;
        messages.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// One project on disk, the model loaded from it and the dialog working on that model. The
// project's own game folders say version 1.0 and the installation says 2.0, so a test can switch
// between matching and differing versions by changing a folder or the version box.
class ProjectSettingsDialogTest : public testing::Test {
protected:
    ProjectSettingsDialogTest() {
        // One VERSION file ends with a newline and the other does not, yet both have to count as
        // version 1.0.
        tree.write("game/VERSION", "1.0\n");
        tree.write("game/src/VERSION", "1.0");
        tree.makeDir("game/x64/");
        tree.write("game/x64/Velmora2022Game.exe", "");
        tree.makeDir("mods/proj/scripts/");
        tree.makeDir("mods/proj/data/");
        tree.makeDir("mods/proj/extra/");
        tree.write("install/VERSION", "2.0");
        // Paths in the project are relative to mods/proj/, so ../../game/src/ becomes game/src/ in
        // the tree. The script binding file is never created: loading and showing the project must
        // work with a path that has no file behind it.
        projectPath = tree.write("mods/proj/proj.dvp", R"(<?xml version="1.0" encoding="iso-8859-1" standalone="no" ?>
<corvaneDravikProject version="1" connectionPort="61407" listeningPort="61408" builtInTableWriteProtection="false">
    <projectName>Fixture Project</projectName>
    <projectSources>
        <source path="scripts" />
        <source path="data" />
        <source path="extra" />
    </projectSources>
    <excludePaths>scripts/tmp</excludePaths>
    <gameUserProfileAppDirectory>../../profile/</gameUserProfileAppDirectory>
    <gameSourceDirectory>../../game/src/</gameSourceDirectory>
    <scriptBinding>../../game/sdk/scriptBinding.xml</scriptBinding>
    <launchWorkingDirectory>../../game/</launchWorkingDirectory>
    <launchExecutable>../../game/x64/Velmora2022Game.exe</launchExecutable>
    <launchProfiles>
        <launchProfile name="default" parameters="" />
        <launchProfile name="windowed" parameters="-window" />
    </launchProfiles>
</corvaneDravikProject>)");
        tree.makeDir("profile/");
        // Only the VERSION file exists under install/. The zip, the source folder and the script
        // binding are just paths for the dialog to pass on.
        GameInstallation installation;
        installation.version = "2.0";
        installation.gameSourceZip = tree.path("install/gameSource.zip");
        installation.gameSourceFolder = tree.path("install/gameSource/");
        installation.scriptBinding = tree.path("install/scriptBinding.xml");
        installation.name = "Velmora2025";
        model.installations.push_back(installation);
        // The ASSERT macros cannot be used in a constructor, so a failed load is only recorded
        // here and the setup goes on.
        EXPECT_TRUE(model.load(projectPath));

        dialog = new Dialog(nullptr, &model);
        // An empty message stands for the version question, which is recorded as "versions 1.0 /
        // 2.0", game first and source second. The answer is read from confirm at the moment of
        // asking, so a test can change it between two clicks.
        dialog->SetConfirmPrompt(
            [this](const std::string& game, const std::string& source, const std::string& message) {
                prompts.push_back(message.empty() ? "versions " + game + " / " + source : message);
                return confirm;
            });
    }
    // wx windows are given up through Destroy rather than delete, so that events still pending for
    // the dialog do not meet a dead object.
    ~ProjectSettingsDialogTest() override { dialog->Destroy(); }

    // Declared before pinned, which is built from it.
    TempTree tree;
    PinnedFolders pinned{tree};
    ProjectModel model;
    std::string projectPath;
    Dialog* dialog = nullptr;
    // The questions asked so far, in order. An empty list proves that Save went through without
    // asking, which the return code alone cannot show.
    std::vector<std::string> prompts;
    bool confirm = true;
};

// Follows one showing from the filled fields through the edits and Save to the file on disk and
// back.
TEST_F(ProjectSettingsDialogTest, FillsFromTheProjectEditsAndSaves) {
    const int code = runModal(*dialog, [&] {
        Dialog& d = *dialog;
        // Filled from the project.
        EXPECT_EQ(d.GetTitle().utf8_string(), "Project Settings - " + projectPath);
        EXPECT_EQ(column(d.sourcesGrid, 0),
                  (std::vector<std::string>{tree.path("mods/proj/scripts/"), tree.path("mods/proj/data/"),
                                            tree.path("mods/proj/extra/")}));
        EXPECT_EQ(d.nameText->GetValue(), "Fixture Project");
        EXPECT_EQ(d.excludePathsText->GetValue(), "scripts/tmp");
        EXPECT_EQ(d.connectionPortText->GetValue(), "61407");
        EXPECT_EQ(d.listeningPortText->GetValue(), "61408");
        EXPECT_EQ(column(d.profilesGrid, 0), (std::vector<std::string>{"default", "windowed"}));
        EXPECT_EQ(column(d.profilesGrid, 1), (std::vector<std::string>{"", "-window"}));
        EXPECT_EQ(d.userProfileText->GetValue().utf8_string(), tree.path("profile/"));
        EXPECT_EQ(d.gameSourceText->GetValue().utf8_string(), tree.path("game/src/"));
        EXPECT_EQ(d.scriptBindingText->GetValue().utf8_string(), tree.path("game/sdk/scriptBinding.xml"));
        EXPECT_EQ(d.workingDirectoryText->GetValue().utf8_string(), tree.path("game/"));
        EXPECT_EQ(d.executableText->GetValue().utf8_string(), tree.path("game/x64/Velmora2022Game.exe"));
        // The assertion guards the index access below. It leaves only the lambda; runModal then
        // ends the loop with -2 and the check of the code fails too.
        ASSERT_EQ(d.gameVersionBox->GetCount(), 2u);
        EXPECT_EQ(d.gameVersionBox->GetString(0), "Custom Directory");
        EXPECT_EQ(d.gameVersionBox->GetString(1), "Current Installation - Velmora2025 2.0");
        EXPECT_EQ(d.gameVersionBox->GetSelection(), 0);
        EXPECT_FALSE(d.writeProtectionCheck->GetValue());
        EXPECT_FALSE(d.autoCreateModFolderCheck->IsShown());
        EXPECT_TRUE(d.gameSourceText->IsShown());
        // Both VERSION files say 1.0: no warnings.
        EXPECT_FALSE(d.incompatibleVersionsWarning->IsShown());
        EXPECT_FALSE(d.versionFileWarning->IsShown());
        EXPECT_FALSE(d.connectionPortWarning->IsShown());
        // Deleting needs a selected source, and none is selected when the dialog opens.
        EXPECT_FALSE(d.deleteSourceButton->IsEnabled());
        screenshotIfAsked(d, "project-settings");

        // Edits.
        d.nameText->SetValue("Edited <Name> & \"Co\"");
        // The name contains characters that XML has to escape; the reload at the end shows whether
        // they survive.
        leave(d.nameText);
        // Leaving the field trims the blanks around each entry and drops its closing slash, while
        // "x" passes unchanged.
        d.excludePathsText->SetValue(" scripts/tmp/ ; data/old/ ;x");
        leave(d.excludePathsText);
        EXPECT_EQ(d.excludePathsText->GetValue(), "scripts/tmp;data/old;x");
        // No leave event follows, so Save has to take the port from the current text of the field.
        d.listeningPortText->SetValue("61500");
        click(d, Dialog::ID_ADD_PROFILE);
        // The new row comes after the two loaded ones. The next lines write to row 2, so the steps
        // must stop if it is missing.
        ASSERT_EQ(d.profilesGrid->GetNumberRows(), 3);
        d.profilesGrid->SetCellValue(2, 0, "debug");
        d.profilesGrid->SetCellValue(2, 1, "-log \"all\" <x>");
        d.writeProtectionCheck->SetValue(true);

        // Delete the second source with the button after selecting one of its cells.
        d.sourcesGrid->SetGridCursor(1, 0);
        EXPECT_TRUE(d.deleteSourceButton->IsEnabled());
        click(d, Dialog::ID_DELETE_SOURCE);
        // Deleting also drops the selection, so the row that moved up is not taken for a selected
        // one.
        EXPECT_FALSE(d.deleteSourceButton->IsEnabled());
        EXPECT_EQ(column(d.sourcesGrid, 0),
                  (std::vector<std::string>{tree.path("mods/proj/scripts/"), tree.path("mods/proj/extra/")}));

        click(d, Dialog::ID_SAVE);
    });
    EXPECT_EQ(code, wxID_OK);
    // Both versions are 1.0, so there was nothing to confirm.
    EXPECT_TRUE(prompts.empty());

    EXPECT_EQ(model.projectName, "Edited <Name> & \"Co\"");
    EXPECT_EQ(model.excludePaths, "scripts/tmp;data/old;x");
    EXPECT_EQ(model.connectionPort, 61407u);
    EXPECT_EQ(model.listeningPort, 61500u);
    ASSERT_EQ(model.sources.size(), 2u);
    // Index 1 held data/ before; extra/ has moved up.
    EXPECT_EQ(model.sources[1].path, tree.path("mods/proj/extra/"));
    ASSERT_EQ(model.launchProfiles.size(), 3u);
    EXPECT_EQ(model.launchProfiles[2].name, "debug");
    EXPECT_EQ(model.launchProfiles[2].parameters, "-log \"all\" <x>");
    EXPECT_TRUE(model.builtInTableWriteProtection);
    EXPECT_EQ(model.gameSourceDirectory, tree.path("game/src/"));
    EXPECT_EQ(model.snapshot()->projectName, model.projectName);

    // The frame saves after OK; what was saved reads back the same.
    ASSERT_TRUE(model.save());
    ProjectModel loaded;
    ASSERT_TRUE(loaded.load(projectPath));
    // Comparing the serialized text covers whatever the project writes out, not just the fields
    // checked by name.
    EXPECT_EQ(loaded.serialize(), model.serialize());
    EXPECT_EQ(loaded.projectName, "Edited <Name> & \"Co\"");
}

// In both grids the cursor sits on another row than the one clicked: cursor 0 and click 2, then
// cursor 1 and click 0. Code that deleted the cursor's row would leave the wrong names behind.
TEST_F(ProjectSettingsDialogTest, RightClickDeleteRemovesTheClickedRow) {
    runModal(*dialog, [&] {
        Dialog& d = *dialog;
        // A cell of row 0 was selected before; the menu still acts on the row clicked.
        d.sourcesGrid->SetGridCursor(0, 0);
        rightClickDelete(d.sourcesGrid, 2);
        EXPECT_EQ(column(d.sourcesGrid, 0),
                  (std::vector<std::string>{tree.path("mods/proj/scripts/"), tree.path("mods/proj/data/")}));
        // -1 means that no source is selected. The cursor was on row 0, which still exists, but
        // the selection is dropped all the same.
        EXPECT_EQ(d.selectedSourceRow, -1);
        EXPECT_FALSE(d.deleteSourceButton->IsEnabled());

        d.profilesGrid->SetGridCursor(1, 1);
        rightClickDelete(d.profilesGrid, 0);
        EXPECT_EQ(column(d.profilesGrid, 0), (std::vector<std::string>{"windowed"}));
        // The deletions exist only in the grids until Save, so leaving with Cancel discards them.
        d.EndModal(wxID_CANCEL);
    });
    // Cancel: the project keeps all three sources.
    EXPECT_EQ(model.sources.size(), 3u);
}

TEST_F(ProjectSettingsDialogTest, PortFieldsKeepTheirOwnFlagsAndSaveRefusesAnyPortOutOfRange) {
    // Without the hook each refused Save would open a message box and wait for someone to close
    // it.
    MessageBoxes boxes;
    // Only digits with a value from 1 to 65535 count. Leading zeros are fine, since 000080 is 80,
    // but a blank or a sign is not. The twenty nines exceed 64 bits and must be refused instead of
    // wrapping into the range.
    const struct {
        const char* text;
        bool valid;
    } ports[] = {{"0", false},
                 {"1", true},
                 {"65535", true},
                 {"65536", false},
                 {"", false},
                 {"abc", false},
                 {"12a", false},
                 {" 80", false},
                 {"-1", false},
                 {"000080", true},
                 {"99999999999999999999", false}};
    for (const auto& port : ports) EXPECT_EQ(Dialog::IsValidPort(port.text), port.valid) << port.text;

    const int code = runModal(*dialog, [&] {
        Dialog& d = *dialog;
        // SetValue raises the text event, so the warning follows at once without the field being
        // left.
        d.connectionPortText->SetValue("abc");
        EXPECT_TRUE(d.connectionPortWarning->IsShown());
        d.listeningPortText->SetValue("61409");
        // The listening field is fine again, the connection field is not.
        EXPECT_FALSE(d.listeningPortWarning->IsShown());
        EXPECT_TRUE(d.connectionPortWarning->IsShown());
        EXPECT_TRUE(d.IsPortInvalid());

        // Save is refused with a message, whatever the prompt would answer: nothing is written.
        confirm = true;
        // Each round puts a bad connection port beside a good listening port and tries to save,
        // which makes four refusals.
        for (const char* text : {"abc", "0", "65536", "70000"}) {
            d.connectionPortText->SetValue(text);
            d.listeningPortText->SetValue("61409");  // the field edited last is fine
            click(d, Dialog::ID_SAVE);
            EXPECT_TRUE(d.IsModal()) << text;
            // The listening field holds a valid 61409, so a Save that stored fields before
            // checking all of them would show up here.
            EXPECT_EQ(model.listeningPort, 61408u) << text;
        }
        // Now the other way round: the connection port is good and the listening port is not.
        d.connectionPortText->SetValue("61410");
        d.listeningPortText->SetValue("99999");
        click(d, Dialog::ID_SAVE);
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(model.connectionPort, 61407u);
        // With both ports valid this Save goes through and ends the loop with OK.
        d.listeningPortText->SetValue("61409");
        click(d, Dialog::ID_SAVE);
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_TRUE(prompts.empty()) << ::testing::PrintToString(prompts);
    // Four refusals in the loop and one after it; the final Save adds no message.
    ASSERT_EQ(boxes.messages.size(), 5u);
    for (const std::string& message : boxes.messages)
        EXPECT_EQ(message, "Invalid Port.\nThe connection and listening ports are numbers from 1 to 65535.");
    EXPECT_EQ(model.connectionPort, 61410u);
    EXPECT_EQ(model.listeningPort, 61409u);
}

// The same dialog is shown four times. The first three showings end in different ways without
// saving, and the last one checks that no edit is left over.
TEST_F(ProjectSettingsDialogTest, CancelEscapeAndAnEmptyNameLeaveTheProjectAlone) {
    const std::string before = model.serialize();
    EXPECT_EQ(runModal(*dialog,
                       [&] {
                           dialog->nameText->SetValue("Changed");
                           click(*dialog, Dialog::ID_CANCEL);
                       }),
              wxID_CANCEL);
    EXPECT_EQ(runModal(*dialog,
                       [&] {
                           dialog->nameText->SetValue("Changed");
                           // The key goes to the text field, where it would arrive while typing,
                           // and has to close the dialog from there.
                           wxKeyEvent key(wxEVT_CHAR_HOOK);
                           key.m_keyCode = WXK_ESCAPE;
                           key.SetEventObject(dialog->nameText);
                           dialog->nameText->GetEventHandler()->ProcessEvent(key);
                       }),
              wxID_CANCEL);
    EXPECT_EQ(runModal(*dialog,
                       [&] {
                           // Saving without a name ends the dialog like Cancel, so the valid port
                           // typed beside it is dropped as well.
                           dialog->nameText->SetValue("");
                           dialog->listeningPortText->SetValue("1234");
                           click(*dialog, Dialog::ID_SAVE);
                       }),
              wxID_CANCEL);
    EXPECT_EQ(model.serialize(), before);
    // Each showing starts again from the project.
    runModal(*dialog, [&] { EXPECT_EQ(dialog->nameText->GetValue(), "Fixture Project"); });
}

// Choosing an installation replaces the source folder and script binding fields, so those rows
// disappear and the version to compare with comes from the installation.
TEST_F(ProjectSettingsDialogTest, GameVersionChoiceHidesTheCustomRowsAndComparesVersions) {
    const int code = runModal(*dialog, [&] {
        Dialog& d = *dialog;
        chooseVersion(d, 1);
        EXPECT_FALSE(d.gameSourceText->IsShown());
        EXPECT_FALSE(d.gameSourceLabel->IsShown());
        EXPECT_FALSE(d.browseScriptBindingButton->IsShown());
        // The game folder says 1.0, the installation 2.0.
        EXPECT_TRUE(d.incompatibleVersionsWarning->IsShown());

        // install/ holds version 2.0, the same as the installation. The next folder has no VERSION
        // file, which brings up the other warning.
        d.workingDirectoryText->SetValue(wxString::FromUTF8(tree.path("install/")));
        EXPECT_FALSE(d.incompatibleVersionsWarning->IsShown());
        d.workingDirectoryText->SetValue(wxString::FromUTF8(tree.path("nowhere/")));
        EXPECT_TRUE(d.versionFileWarning->IsShown());
        // The bad port is there only so that its warning is in the picture. It is put right before
        // Save, which would refuse it.
        d.connectionPortText->SetValue("70000");
        screenshotIfAsked(d, "project-settings-warnings");
        d.connectionPortText->SetValue("61407");
        d.workingDirectoryText->SetValue(wxString::FromUTF8(tree.path("game/")));

        // Back on the custom directory, game/ is compared with game/src/ again, and both say 1.0.
        chooseVersion(d, 0);
        EXPECT_TRUE(d.gameSourceText->IsShown());
        EXPECT_FALSE(d.incompatibleVersionsWarning->IsShown());
        chooseVersion(d, 1);
        click(d, Dialog::ID_SAVE);
    });
    EXPECT_EQ(code, wxID_OK);
    // The versions still differ at Save, so it asks once, and the default confirm of true lets it
    // go on.
    EXPECT_EQ(prompts, (std::vector<std::string>{"versions 1.0 / 2.0"}));
    // Box entry 1 is installation 0, because entry 0 of the box is the custom directory.
    EXPECT_EQ(model.selectedInstallation, 0);
    EXPECT_EQ(model.scriptBinding, tree.path("install/scriptBinding.xml"));
}

TEST_F(ProjectSettingsDialogTest, VersionWarningsFollowTheGameSourceField) {
    // Gives a source folder that differs from game/ but matches install/, apart from the newline
    // at the end.
    tree.write("other/src/VERSION", "2.0\n");
    const int code = runModal(*dialog, [&] {
        Dialog& d = *dialog;
        chooseVersion(d, 0);
        // game/ and game/src/ both say 1.0.
        EXPECT_FALSE(d.incompatibleVersionsWarning->IsShown());
        EXPECT_FALSE(d.versionFileWarning->IsShown());
        // Typed folders, one at a time: no VERSION file, then a different one, then matching ones.
        d.gameSourceText->SetValue(wxString::FromUTF8(tree.path("nowhere/")));
        EXPECT_TRUE(d.versionFileWarning->IsShown());
        // A source folder without a VERSION file counts as missing and as different at once.
        EXPECT_TRUE(d.incompatibleVersionsWarning->IsShown());
        d.gameSourceText->SetValue(wxString::FromUTF8(tree.path("other/src/")));
        EXPECT_FALSE(d.versionFileWarning->IsShown());
        EXPECT_TRUE(d.incompatibleVersionsWarning->IsShown());
        screenshotIfAsked(d, "project-settings-source-mismatch");
        d.workingDirectoryText->SetValue(wxString::FromUTF8(tree.path("install/")));
        EXPECT_FALSE(d.versionFileWarning->IsShown());
        EXPECT_FALSE(d.incompatibleVersionsWarning->IsShown());
        // A VERSION file changed on disk behind the dialog: Save checks again, asks, and the
        // warnings then show what it asked about.
        tree.write("install/VERSION", "3.0");
        confirm = false;
        click(d, Dialog::ID_SAVE);
        EXPECT_TRUE(d.IsModal());
        EXPECT_TRUE(d.incompatibleVersionsWarning->IsShown());
        // No field changes here, so only a fresh read during Save can notice that the versions
        // agree again.
        tree.write("install/VERSION", "2.0");
        confirm = true;
        click(d, Dialog::ID_SAVE);
    });
    EXPECT_EQ(code, wxID_OK);
    // Only the first Save asked. The second found 2.0 on both sides.
    EXPECT_EQ(prompts, (std::vector<std::string>{"versions 3.0 / 2.0"}));
    EXPECT_EQ(model.gameSourceDirectory, tree.path("other/src/"));
}

TEST_F(ProjectSettingsDialogTest, NewProjectModeNamesTheModFolderAfterTheProject) {
    // Set before the dialog is shown, as each showing fills the controls anew.
    dialog->newProjectMode = true;
    runModal(*dialog, [&] {
        Dialog& d = *dialog;
        EXPECT_TRUE(d.autoCreateModFolderCheck->IsShown());
        EXPECT_TRUE(d.autoCreateModFolderCheck->GetValue());
        d.nameText->SetValue("My Mod!");
        leave(d.nameText);
        EXPECT_EQ(d.nameText->GetValue(), "My Mod!");
        // The blank and the exclamation mark are left out of the folder name, so "My Mod!" gives
        // MyMod, while the name field keeps what was typed.
        EXPECT_EQ(d.sourcesGrid->GetCellValue(0, 0).utf8_string(), tree.path("profile/mods/MyMod"));
        d.EndModal(wxID_CANCEL);
    });
    // Showing the same dialog as an ordinary one must hide the check box and also clear it.
    dialog->newProjectMode = false;
    runModal(*dialog, [&] {
        EXPECT_FALSE(dialog->autoCreateModFolderCheck->IsShown());
        EXPECT_FALSE(dialog->autoCreateModFolderCheck->GetValue());
    });
}

// Relative paths start from the project's folder, so ../../game/ typed here means game/ in the
// tree.
TEST_F(ProjectSettingsDialogTest, PathFieldsAreResolvedWhenLeft) {
    runModal(*dialog, [&] {
        Dialog& d = *dialog;
        d.executableText->SetValue("../../game/x64/Velmora2022Game.exe");
        leave(d.executableText);
        EXPECT_EQ(d.executableText->GetValue().utf8_string(), tree.path("game/x64/Velmora2022Game.exe"));
        // An empty folder field resolves to the project's own folder, whereas the empty file path
        // below stays empty.
        d.userProfileText->SetValue("");
        leave(d.userProfileText);
        EXPECT_EQ(d.userProfileText->GetValue().utf8_string(), tree.path("mods/proj/"));
        d.scriptBindingText->SetValue("");
        leave(d.scriptBindingText);
        EXPECT_EQ(d.scriptBindingText->GetValue(), "");
        // A folder typed without its closing slash gets one.
        d.gameSourceText->SetValue("../../game/src");
        leave(d.gameSourceText);
        EXPECT_EQ(d.gameSourceText->GetValue().utf8_string(), tree.path("game/src/"));
    });
}

}  // namespace
