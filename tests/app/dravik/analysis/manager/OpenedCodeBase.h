#pragma once
// A folder of real Lua files analysed as a user opens it: every file a script of the project, no
// engine binding. Its symbols are extracted in one update, every file is checked, and each file's
// outline can be built and followed the way the symbol outline follows it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "support/LuaCorpus.h"
#include "support/PumpUntil.h"

namespace testsupport {

class OpenedCodeBase : public wxEvtHandler {
public:
    // One node of a file's outline: its text, the kind of function and where following it leads
    // (the byte position of the symbol its path resolves to; -1 when it resolves to nothing).
    struct OutlineEntry {
        std::string text;
        std::string path;
        int32_t kind = 0;
        int32_t position = -1;
        int32_t length = 0;  // the symbol's extent from there
    };

    // Analyses every .lua file under folder; false when the analysis did not finish in time.
    [[nodiscard]] bool open(const std::string& folder) {
        files.clear();
        diagnostics.clear();
        for (const auto& path : luaCorpusFiles({folder})) files.push_back(path.string());
        SymbolDatabase& database = SymbolDatabase::instance();
        database.clearProjectSymbols();
        database.loadScriptBinding("");
        ProjectModel::instance().scriptBinding.clear();
        Bind(EVT_LUA_SYMBOL_UPDATE, [this](wxCommandEvent&) { ++updates; });
        Bind(EVT_CONTENT_ANALYSIS, [this](wxCommandEvent& e) {
            for (const Diagnostic& d : static_cast<ContentAnalysisEvent&>(e).diagnostics) diagnostics[d.file].push_back(d);
            ++analyses;
        });
        LuaAnalysisManager& manager = LuaAnalysisManager::instance();
        manager.requestSymbolUpdate(files, this);
        manager.requestContentAnalysis(files, this);
        return TestSupport::pumpUntil([&] { return updates == 1 && analyses == 1 && manager.isIdle(); },
                                      std::chrono::minutes(5));
    }

    ~OpenedCodeBase() override { LuaAnalysisManager::instance().cancelRequests(this); }

    // The file's outline, depth first, as the symbol outline shows it and follows it.
    [[nodiscard]] std::vector<OutlineEntry> outline(const std::string& file) const {
        SymbolDatabase& database = SymbolDatabase::instance();
        database.setCurrentDocument(file, 0);
        DocumentOutlineNode root;
        std::string text;
        database.buildDocumentOutline(root, text);
        std::vector<OutlineEntry> out;
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        auto walk = [&](auto& self, const DocumentOutlineNode& node) -> void {
            for (const DocumentOutlineNode& child : node.children) {
                OutlineEntry entry;
                entry.text = child.text;
                entry.path = child.path.toString();
                entry.kind = child.kind;
                if (const LuaSymbol* symbol = database.findOutlineSymbol(root, child)) {
                    entry.position = symbol->position;
                    entry.length = symbol->length;
                }
                out.push_back(std::move(entry));
                self(self, child);
            }
        };
        walk(walk, root);
        return out;
    }

    // The file's diagnostics of one kind whose message contains the text.
    [[nodiscard]] std::vector<Diagnostic> findings(const std::string& file, int32_t kind,
                                                   const std::string& text) const {
        std::vector<Diagnostic> out;
        auto it = diagnostics.find(file);
        if (it == diagnostics.end()) return out;
        for (const Diagnostic& d : it->second)
            if (d.kind == kind && d.message.find(text) != std::string::npos) out.push_back(d);
        return out;
    }

    std::vector<std::string> files;
    std::map<std::string, std::vector<Diagnostic>> diagnostics;

private:
    int updates = 0;
    int analyses = 0;
};

}  // namespace testsupport
