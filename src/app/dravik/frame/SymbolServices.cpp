#include "app/dravik/frame/SymbolServices.h"

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/symbols/SymbolDatabase.h"

void ProgramSymbolRequester::requestDocumentSymbols(const std::string& path, int position) {
    database_.requestDocumentSymbols(path, position);
}

void ProgramConsoleCompletion::setConsoleActive(bool active) { database_.setConsoleActive(active); }

int32_t ProgramCallstackSymbols::lineStart(const std::string& file, uint32_t line) {
    if (!analysis_.workLock.tryEnter()) return fileLines_.lineStart(file, line);
    int32_t start = -1;
    if (const LuaSourceFile* source = analysis_.fileResolver.getSourceFile(file); source && !source->lineTable.empty())
        start = line < source->lineTable.size() ? int32_t(source->lineTable[line].start) : int32_t(source->rawText.size());
    analysis_.workLock.leave();
    return start;
}

bool ProgramCallstackSymbols::findFunctionAt(const std::string& file, int32_t position, std::string& name,
                                             std::vector<std::string>& localNames) {
    LuaSymbol function;
    if (!database_.findFunctionAt(file, position, function)) return false;
    name = function.name;
    localNames.clear();
    for (const LuaSymbol* child : function.children)
        if (child->flags & LuaSymbol::SYMBOL_LOCAL) localNames.push_back(child->name);
    return true;
}
