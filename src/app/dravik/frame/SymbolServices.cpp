/*
 * Connects the editors, console, call stack and frame to the symbol database, the Lua analysis and
 * the LuaDoc viewer dialog. Most methods pass the call straight on. The call stack's line lookup
 * also has to cope with a busy analysis, and the viewer methods that read or show the trees build
 * them first if needed.
 */
#include "app/dravik/frame/SymbolServices.h"

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"

void ProgramSymbolRequester::requestDocumentSymbols(const std::string& path, int position) {
    database_.requestDocumentSymbols(path, position);
}

void ProgramConsoleCompletion::setConsoleActive(bool active) { database_.setConsoleActive(active); }

int32_t ProgramCallstackSymbols::lineStart(const std::string& file, uint32_t line) {
    if (!analysis_.workLock.tryEnter()) return fileLines_.lineStart(file, line);
    int32_t start = -1;
    if (const LuaSourceFile* source = analysis_.fileResolver.getSourceFile(file); source && !source->lineTable.empty())
        start = line < source->lineTable.size() ? int32_t(source->lineTable[line].editorStart) : source->editorLength();
    analysis_.workLock.leave();
    return start;
}

bool ProgramCallstackSymbols::findFunctionAt(const std::string& file, int32_t position, std::string& name,
                                             std::vector<std::string>& localNames) {
    LuaSymbol function;
    // On failure the caller's name and localNames keep their old contents.
    if (!database_.findFunctionAt(file, position, function)) return false;
    name = function.name;
    localNames.clear();
    for (const LuaSymbol* child : function.children)
        if (child->flags & LuaSymbol::SYMBOL_LOCAL) localNames.push_back(child->name);
    return true;
}

void ProgramLuadocViewer::BuildOnce() {
    if (!dialog_.IsBuilt()) dialog_.RebuildTrees();
}

bool ProgramLuadocViewer::SelectSymbol(const std::string& name) {
    BuildOnce();
    return dialog_.SelectSymbol(name.c_str());
}

std::vector<std::vector<LuadocViewer::InsertPoint>> ProgramLuadocViewer::GetInsertPointGroups() {
    BuildOnce();
    std::vector<std::vector<InsertPoint>> groups;
    // Groups and entries keep the order of the tree, because SelectInsertPoint takes their indexes
    // back.
    for (const LuadocTreeNode& group : dialog_.shaderRoot.children) {
        std::vector<InsertPoint>& entries = groups.emplace_back();
        for (const LuadocTreeNode& node : group.children) entries.push_back({node.name, node.item != nullptr});
    }
    return groups;
}

void ProgramLuadocViewer::SelectInsertPoint(size_t group, size_t entry) {
    const std::vector<LuadocTreeNode>& groups = dialog_.shaderRoot.children;
    // Indexes from a list taken before a rebuild may no longer fit, so those out of range are
    // ignored.
    if (group < groups.size() && entry < groups[group].children.size())
        static_cast<void>(dialog_.SelectShaderNode(groups[group].children[entry]));
}

void ProgramLuadocViewer::ShowAndRaise() {
    BuildOnce();
    dialog_.Show();
    dialog_.Raise();
}

void ProgramLuadocViewer::RebuildTrees() { dialog_.RebuildTrees(); }
