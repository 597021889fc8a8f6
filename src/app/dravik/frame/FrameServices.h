#pragma once
// What the frame asks of the Lua and XML analysis, the LuaDoc viewer and the error list. Each is
// a narrow interface the frame holds without owning it; while none is set, the frame skips the
// steps that need it.

#include <cstddef>
#include <string>
#include <vector>

#include "app/dravik/analysis/Diagnostic.h"
#include "app/dravik/analysis/ErrorList.h"

class wxEvtHandler;

// The project's Lua and XML analysis.
class ProjectAnalysis {
public:
    virtual ~ProjectAnalysis() = default;
    // Drops queued schema validations and every cached schema.
    virtual void resetXmlValidator() = 0;
    // Starts the Lua analysis over for the project just applied.
    virtual void restart() = 0;
    // Queues a symbol update of every Lua file under the search engine's roots, listed off the UI
    // thread; the results come to target as symbol-update and content-analysis events.
    virtual void requestProjectSymbolUpdate(wxEvtHandler* target) = 0;
    // Queues a symbol update of these files; a file that is gone leaves the store.
    virtual void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target) = 0;
    // Lists the project's files again and rebuilds every symbol, answering to target.
    virtual void reindexProject(wxEvtHandler* target) = 0;
};

// The LuaDoc viewer window.
class LuadocViewer {
public:
    struct InsertPoint {
        std::string name;
        bool hasTreeItem = false;
    };
    virtual ~LuadocViewer() = default;
    // Selects the tree item of "Class.member" or "Class:member"; false when there is none.
    virtual bool SelectSymbol(const std::string& name) = 0;
    // The insert-point groups in the viewer's order.
    virtual std::vector<std::vector<InsertPoint>> GetInsertPointGroups() = 0;
    // Switches to the insert-point page, makes that entry's tree item visible and selects it.
    virtual void SelectInsertPoint(size_t group, size_t entry) = 0;
    virtual void ShowAndRaise() = 0;
    // Rebuilds the trees from the engine API, the built-ins and the shader exports.
    virtual void RebuildTrees() = 0;
};
