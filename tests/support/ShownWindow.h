#pragma once
// Showing a top-level window in a GUI test the way a desktop shows it. With a window manager the
// window is mapped, placed, sized and given the keyboard focus a while after Show() returns (the
// first window of a process even passes through a size of a few pixels first), so a click or a
// key sent at once misses it. These wait until the window is where the user would see it.

#include "support/PumpUntil.h"

#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace TestSupport {

// True when a window manager runs on the test display (WxTestMain.cpp says so in the environment).
inline bool windowManagerRunning() {
    const char* running = std::getenv("DRAVIK_TEST_WINDOW_MANAGER");
    return running && std::strcmp(running, "1") == 0;
}

// Waits until a shown top-level window has its real size (not the few pixels it passes through),
// has the keyboard focus when asked (when a window manager hands it out; without one nobody does)
// and its place and size have stayed the same for a few looks.
[[nodiscard]] inline bool waitUntilShown(wxTopLevelWindow* window, bool focused = true) {
    const bool wantFocus = focused && windowManagerRunning();
    wxRect lastPlace;
    wxSize lastClient;
    int sameLooks = 0;
    return pumpUntil([&] {
        const wxSize client = window->GetClientSize();
        if (!window->IsShownOnScreen() || client.x < 32 || client.y < 32 || (wantFocus && !window->IsActive())) {
            sameLooks = 0;
            return false;
        }
        const wxRect place = window->GetScreenRect();
        sameLooks = place == lastPlace && client == lastClient ? sameLooks + 1 : 0;
        lastPlace = place;
        lastClient = client;
        if (sameLooks >= 3) return true;
        wxMilliSleep(15);
        return false;
    });
}

// Shows a top-level window, raises it and waits as waitUntilShown does.
[[nodiscard]] inline bool showWindow(wxTopLevelWindow* window, bool focused = true) {
    window->Show();
    window->Raise();
    return waitUntilShown(window, focused);
}

}  // namespace TestSupport
