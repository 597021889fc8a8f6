#pragma once
// Popup tests without the program's editor: a shown frame whose text control stands in for the
// editor a popup belongs to and records the ids of the close requests its popups send.

#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <vector>

#include "app/dravik/shell/DravikEvents.h"

namespace TestSupport {

class PopupHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "popups", wxPoint(20, 20), wxSize(700, 500));
        editor = new wxTextCtrl(frame, wxID_ANY, "editor");
        editor->Bind(EVT_POPUP_CLOSE_REQUEST, [this](wxCommandEvent& e) { requests.push_back(e.GetId()); });
        frame->Show();
        pumpEvents();
    }
    void TearDown() override {
        frame->Destroy();
        pumpEvents();
    }

    wxFrame* frame = nullptr;
    wxTextCtrl* editor = nullptr;
    std::vector<int> requests;  // ids of the close requests, in order
};

}  // namespace TestSupport
