#pragma once
// What the window benchmarks share: an application that does nothing on its own, started
// without its event loop, so that each benchmark drives its windows itself.

#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

namespace BenchSupport {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// False, with a line on standard error, when there is no display to start on.
inline bool startWx(int& argc, char** argv, const char* benchmark) {
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "%s needs a display: run it under xvfb-run -a\n", benchmark);
        return false;
    }
    wxTheApp->CallOnInit();
    return true;
}

}  // namespace BenchSupport
