#pragma once
// What the program's editors, console and call stack ask of the symbol database: the current
// document when a page becomes active, globals-only completion while the console's input has the
// focus, the function and locals at a call-stack frame's position, and the LuaDoc viewer the
// frame opens at a symbol.

#include <cstdint>
#include <string>
#include <vector>

#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/FrameServices.h"

class LuaAnalysisManager;
class LuadocViewerDialog;
class SymbolDatabase;

class ProgramSymbolRequester : public DocumentSymbolRequester {
public:
    explicit ProgramSymbolRequester(SymbolDatabase& database) : database_(database) {}
    void requestDocumentSymbols(const std::string& path, int position) override;

private:
    SymbolDatabase& database_;
};

class ProgramConsoleCompletion : public ConsoleCompletionMode {
public:
    explicit ProgramConsoleCompletion(SymbolDatabase& database) : database_(database) {}
    void setConsoleActive(bool active) override;

private:
    SymbolDatabase& database_;
};

// Line starts come from the Lua analysis's text of the file (what the symbol positions count
// in). The analysis worker holds its lock for a whole project update, and the UI thread never
// waits for it: while it is taken, the file's own line starts are used.
class ProgramCallstackSymbols : public CallstackSymbols {
public:
    ProgramCallstackSymbols(LuaAnalysisManager& analysis, SymbolDatabase& database)
        : analysis_(analysis), database_(database) {}
    int32_t lineStart(const std::string& file, uint32_t line) override;
    bool findFunctionAt(const std::string& file, int32_t position, std::string& name,
                        std::vector<std::string>& localNames) override;

private:
    LuaAnalysisManager& analysis_;
    SymbolDatabase& database_;
    FileLineSymbols fileLines_;
};

// The frame's viewer is the dialog it made. Its trees are built the first time they are needed
// as well as after every update of several files, so the built-ins show before a project has
// been analysed.
class ProgramLuadocViewer : public LuadocViewer {
public:
    explicit ProgramLuadocViewer(LuadocViewerDialog& dialog) : dialog_(dialog) {}
    bool SelectSymbol(const std::string& name) override;
    std::vector<std::vector<InsertPoint>> GetInsertPointGroups() override;
    void SelectInsertPoint(size_t group, size_t entry) override;
    void ShowAndRaise() override;
    void RebuildTrees() override;

private:
    void BuildOnce();

    LuadocViewerDialog& dialog_;
};
