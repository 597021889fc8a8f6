#pragma once
// Hovering in a GUI test: the real pointer comes to rest on a point (from one pixel below, so the
// window sees a move), and waits there for what the rest should bring; tried again a few times,
// as a loaded display may miss a dwell.

#include "support/PumpUntil.h"

#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>

namespace TestSupport {

inline bool restMouseUntil(wxTopLevelWindow* frame, const wxPoint& screen, const std::function<bool()>& done,
                           std::chrono::milliseconds wait = std::chrono::milliseconds(3000), int attempts = 5) {
    wxUIActionSimulator mouse;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        frame->Raise();
        mouse.MouseMove(screen + wxPoint(0, 1));
        pumpEvents();
        mouse.MouseMove(screen);
        if (pumpUntil(done, wait)) return true;
    }
    return false;
}

}  // namespace TestSupport
