#pragma once
// The frame with a copy of the popups fixture project (tests/app/frame/data/popups): a script
// binding with class Vehicle and the global function f that the project makes the engine API,
// two scripts, and an XML document with its local schema.

#include "FrameTestSupport.h"

#include <mutex>
#include <string>

#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/SymbolDatabase.h"

class PopupsProjectFixture : public FrameFixture {
protected:
    // A snippets file for the program folder: "zpair", a snippet with two fields and an end mark.
    static constexpr const char* twoFieldSnippet =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<snippets>\n"
        "  <snippet prefix=\"zpair\" desc=\"Two locals\"><![CDATA[local ${1:first}, ${2:second} = 1, 2$0]]></snippet>\n"
        "</snippets>\n";

    void TearDown() override {
        FrameFixture::TearDown();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
    }

    // Opens the frame with the copy (its folder is base) and waits until the symbol database has
    // read its binding.
    [[nodiscard]] bool openPopupsProject() {
        const std::string project = copyFixtureProject("popups");
        base = root + "popups/";
        openFrame();
        if (!frame->OpenProject(project)) return false;
        SymbolDatabase& db = SymbolDatabase::instance();
        return pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            const LuaSymbol* globals = db.engineApiFile.globals;
            return globals && globals->findChild("Vehicle") && globals->findChild("f");
        });
    }

    std::string base;
};
