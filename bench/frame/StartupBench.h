#pragma once
// Start-up of a program as the user sees it, measured from outside through the X server: from
// the exec to its window (the first one whose title holds titlePart) being mapped, and to that
// window answering input, i.e. the program's event loop dispatching a window-manager ping.

#include <string>
#include <utility>
#include <vector>

struct StartupFigure {
    bool ok = false;
    double mappedMs = 0;
    double usableMs = 0;
    std::string error;
};

StartupFigure measureStartup(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& titlePart, const std::string& workingFolder);
