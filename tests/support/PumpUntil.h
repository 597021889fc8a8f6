#pragma once
// Waiting in a GUI test: the toolkit's event loop runs between the looks.

#include "support/WaitUntil.h"

#include <wx/app.h>

namespace TestSupport {

inline void pumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = hangLimit) {
    return waitUntil(
        done, [] { pumpEvents(); }, limit);
}

}  // namespace TestSupport
