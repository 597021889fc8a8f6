#pragma once
// The program's Lua analysis as the frame, the Lua editors and the project error list ask it:
// each call goes to the Lua analysis manager (the reset to the XML schema validator).

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/frame/FrameServices.h"

class LuaProjectAnalysis : public ProjectAnalysis, public LuaEditorAnalysis, public ProjectLuaAnalysis {
public:
    // Lives to the end of the program, so windows destroyed after the frame can still cancel.
    static LuaProjectAnalysis& instance() {
        static LuaProjectAnalysis analysis;
        return analysis;
    }

    // The old project's schemas and queued validations go before the analysis restarts.
    void resetXmlValidator() override { XmlSchemaValidator::instance().reset(); }
    void restart() override { LuaAnalysisManager::instance().restart(); }
    void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target) override {
        LuaAnalysisManager::instance().requestSymbolUpdate(files, target);
    }
    void requestProjectSymbolUpdate(wxEvtHandler* target) override {
        LuaAnalysisManager::instance().requestProjectSymbolUpdate(target);
    }
    void reindexProject(wxEvtHandler* target) override { LuaAnalysisManager::instance().reindexProject(target); }
    void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target) override {
        LuaAnalysisManager::instance().requestContentAnalysis(files, target);
    }
    void cancelRequests(wxEvtHandler* target) override { LuaAnalysisManager::instance().cancelRequests(target); }
};
