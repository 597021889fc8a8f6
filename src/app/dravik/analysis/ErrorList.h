#pragma once
// What the frame hands the current document's diagnostics to: the error list pane, or a test's
// recorder. Headless, so both the frame and the pane's library can name it.

#include <vector>

#include "app/dravik/analysis/Diagnostic.h"

class ErrorList {
public:
    virtual ~ErrorList() = default;
    // Takes a copy of the diagnostics and rebuilds the visible rows.
    virtual void ShowDiagnostics(const std::vector<Diagnostic>& diagnostics) = 0;
};
