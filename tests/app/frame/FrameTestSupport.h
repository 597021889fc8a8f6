#pragma once
// A temporary program folder and profile folder with a session controller and a real frame.

#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/session/CorvaneDravik.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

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
        char folder[] = "/tmp/dravik_frame_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        program = root + "/bin/";
        profile = root + "/profile/";
        std::system(("mkdir -p '" + program + "' '" + profile + "'").c_str());
        writeFile(program + "dravik.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n</dravik>\n");
    }
    void TearDown() override {
        closeFrame();
        std::system(("rm -rf '" + root + "'").c_str());
    }

    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts the frame the way the program does: the profile gets the template when it has no
    // settings file of its own.
    CorvaneDravikFrame* openFrame() {
        if (access((profile + "dravik.xml").c_str(), F_OK) != 0)
            writeFile(profile + "dravik.xml", readFile(program + "dravik.xml"));
        session = std::make_unique<CorvaneDravik>(program, profile, 0, 0x7F000001);
        frame = new CorvaneDravikFrame(program, profile, "", session.get());
        frame->Show();
        pump();
        return frame;
    }

    // Destroys the frame (which saves the settings) and then the session, as the exit does.
    void closeFrame() {
        if (frame) {
            delete frame;
            frame = nullptr;
        }
        session.reset();
        pump();
    }

public:
    static void pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }

protected:

    std::string root, program, profile;
    std::unique_ptr<CorvaneDravik> session;
    CorvaneDravikFrame* frame = nullptr;
};
