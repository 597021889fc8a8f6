#pragma once
// What the program's editors, console and call stack ask of the symbol database: the current
// document when a page becomes active, globals-only completion while the console's input has the
// focus, and the function and locals at a call-stack frame's position.

#include <cstdint>
#include <string>
#include <vector>

#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"

class LuaAnalysisManager;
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
