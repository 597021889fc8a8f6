#include <wx/wx.h>

#include "base/Log.h"

// Placeholder entry until the application shell lands: a frame with the program's title.
class CorvaneDravikApplication : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Corvane Dravik 10.0.0", wxDefaultPosition, wxSize(1280, 800));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(CorvaneDravikApplication);
