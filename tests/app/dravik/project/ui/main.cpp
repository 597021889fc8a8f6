/*
 * Runs the Google Test suite inside one started wxWidgets application, so tests can use UI
 * classes; merely listing the tests skips that start.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "base/io/FileLoaderRegistry.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    // Removes Google Test's own flags from argv, so wxEntryStart later sees only the remaining
    // arguments.
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(0));
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "wxWidgets could not start (no display?)\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
