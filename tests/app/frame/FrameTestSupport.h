#pragma once
// A temporary program folder and profile folder with a session controller and a real frame.

#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/frame/GettingStartedDialog.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/symbols/SymbolDatabase.h"

#include "support/FreePort.h"
#include "support/PumpUntil.h"
#include "support/ShownWindow.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using TestSupport::pumpUntil;

// Answers every modal dialog at once, as a user pressing OK would.
class AutoAnswerDialogs : public wxModalDialogHook {
public:
    AutoAnswerDialogs() { Register(); }
    ~AutoAnswerDialogs() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog*) override {
        ++shown;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.path();
        program = root + "bin/";
        profile = root + "profile/";
        folder.mkdir("bin");
        folder.mkdir("profile");
        writeFile(program + "dravik.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n</dravik>\n");
    }
    void TearDown() override { closeFrame(); }

    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts the frame the way the program does: the profile gets the template when it has no
    // settings file of its own. The welcome window that comes up in front of the frame is closed,
    // as a user closes it before working in the main window, unless the test keeps it.
    CorvaneDravikFrame* openFrame(bool keepWelcome = false) {
        if (access((profile + "dravik.xml").c_str(), F_OK) != 0)
            writeFile(profile + "dravik.xml", readFile(program + "dravik.xml"));
        // Free ports, never the defaults: a running program or another test may hold those.
        session = std::make_unique<CorvaneDravik>(program, profile, 0, 0x7F000001);
        session->getInterface().setDiscoveryPort(TestSupport::freePort(SOCK_DGRAM));
        frame = new CorvaneDravikFrame(program, profile, "", session.get());
        frame->Show();
        const bool welcome = frame->GetShowGettingStarted();
        if (welcome && !keepWelcome) {
            GettingStartedDialog* window = frame->GetGettingStartedDialog();
            EXPECT_TRUE(pumpUntil([&] { return window->IsShown(); }));
            window->Close();
        }
        // On the screen as the window manager places and sizes it, with the focus unless the
        // welcome window has it.
        EXPECT_TRUE(TestSupport::waitUntilShown(frame, !welcome || !keepWelcome));
        return frame;
    }

    // Destroys the frame (which saves the settings) and then the session, as the exit does.
    void closeFrame() {
        if (session) {
            // A project a test opens names its own free ports too.
            TCPDebugInterface& link = session->getInterface();
            EXPECT_NE(link.connectionPort(), TCPDebugInterface::defaultConnectionPort);
            EXPECT_NE(link.discoveryPort(), TCPDebugInterface::defaultDiscoveryPort);
        }
        if (frame) {
            delete frame;
            frame = nullptr;
        }
        session.reset();
        pump();
    }

    // A menu command, sent to the frame as its menu bar sends it.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    // Writes a file, opens it in the editor notebook and returns its editor.
    TextEditBase* openDocument(const std::string& path, const std::string& text) {
        writeFile(path, text);
        frame->OpenFile(path, false);
        pump();
        return frame->GetEditorNotebook()->currentEditor;
    }

    // Opens a page as openDocument does, waits until the symbol database has made it the
    // current document (so completions and call tips are asked against it) and gives it the
    // keyboard focus.
    TextEditBase* openCurrentPage(const std::string& path, const std::string& text) {
        TextEditBase* editor = openDocument(path, text);
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        SymbolDatabase& db = SymbolDatabase::instance();
        EXPECT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.currentDocumentPath == path;
        }));
        frame->Raise();
        editor->SetFocus();
        EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == editor; }));
        return editor;
    }

    // Types the text with the real keyboard of the test's display; a line feed is the Enter key.
    static void typeKeys(const std::string& text) {
        wxUIActionSimulator keyboard;
        size_t start = 0;
        for (size_t end = text.find('\n');; end = text.find('\n', start)) {
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty()) keyboard.Text(line.c_str());
            if (end == std::string::npos) break;
            keyboard.Char(WXK_RETURN);
            start = end + 1;
        }
        pump();
    }

    // The root element's port attributes of a test project: free ports, never the defaults.
    static std::string freeProjectPorts() {
        return " connectionPort=\"" + std::to_string(TestSupport::freePort(SOCK_STREAM)) + "\" listeningPort=\"" +
               std::to_string(TestSupport::freePort(SOCK_DGRAM)) + "\"";
    }

    // Writes a project file at path: its name, its source folders (relative to the file's folder)
    // and free ports.
    static void writeProjectFile(const std::string& path, const std::string& name,
                                 const std::vector<std::string>& sources) {
        std::string text =
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
            "<corvaneDravikProject version=\"1\"" +
            freeProjectPorts() + ">\n    <projectName>" + name + "</projectName>\n    <projectSources>\n";
        for (const std::string& source : sources) text += "        <source path=\"" + source + "\" />\n";
        text += "    </projectSources>\n</corvaneDravikProject>\n";
        writeFile(path, text);
    }

    // Copies a project (the folder name, holding name.dvp) of the test program's data folder, or
    // else of tests/app/frame/data, into the test's folder with free ports; returns the copy's
    // project file.
    std::string copyFixtureProject(const std::string& name) {
        const std::string target = root + name + "/";
        std::string source = std::string(DRAVIK_TEST_DATA_DIR) + "/" + name;
        if (!std::filesystem::exists(source)) source = std::string(DRAVIK_SOURCE_DIR) + "/tests/app/frame/data/" + name;
        std::filesystem::copy(source, target, std::filesystem::copy_options::recursive);
        const std::string project = target + name + ".dvp";
        std::string text = readFile(project);
        const std::string version = "version=\"1\"";
        const size_t at = text.find(version);
        EXPECT_NE(at, std::string::npos) << project;
        if (at != std::string::npos) text.insert(at + version.size(), freeProjectPorts());
        writeFile(project, text);
        return project;
    }

public:
    static void pump() { TestSupport::pumpEvents(); }

protected:
    TempDir folder;  // removed after the frame is closed: declared before the frame's state

    std::string root, program, profile;
    std::unique_ptr<CorvaneDravik> session;
    CorvaneDravikFrame* frame = nullptr;
};
