#pragma once
// The frame's project analysis in the program: the Lua half is the Lua analysis manager.

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/frame/FrameServices.h"

class LuaProjectAnalysis : public ProjectAnalysis {
public:
    // The XML schema validator is not part of the program yet: there is nothing to reset.
    void resetXmlValidator() override {}
    void restart() override { LuaAnalysisManager::instance().restart(); }
    void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target) override {
        LuaAnalysisManager::instance().requestSymbolUpdate(files, target);
    }
    void reindexProject(wxEvtHandler* target) override { LuaAnalysisManager::instance().reindexProject(target); }
};
