// Starts wxWidgets the way the program does, then runs the GoogleTest tests of a GUI test binary.
#include <gtest/gtest.h>

#include <cstdio>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include "base/io/FileLoaderRegistry.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxDisableAsserts();  // as the program does: a toolkit assertion must not open a dialog
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery at build time has no display
    // Connecting to a display shared by many test programs can fail for a moment; try again.
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0) wxMilliSleep(300);
        wxApp::SetInstance(new TestApp);
        started = wxEntryStart(argc, argv);
    }
    if (!started) {
        std::fprintf(stderr, "No display: GUI tests need one (run them under xvfb-run).\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);  // toolkit messages never open a dialog here
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxXPMHandler);
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
