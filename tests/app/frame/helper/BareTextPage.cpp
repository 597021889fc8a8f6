// The reference of the large-script test: a frame with a bare styled-text control showing a file
// (no lexer, no analysis), titled "Bare page", the caret on the line given.
// Usage: bare_text_page FILE LINE
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

class BareTextPageApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 3) return false;
        std::ifstream in(argv[1].utf8_string(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare page", wxDefaultPosition, wxSize(1024, 768));
        auto* page = new wxStyledTextCtrl(frame, wxID_ANY);
        page->SetTextRaw(bytes.str().c_str());
        page->GotoLine(std::atoi(argv[2].utf8_string().c_str()));
        frame->Show();
        page->SetFocus();
        return true;
    }
};

wxIMPLEMENT_APP(BareTextPageApp);
