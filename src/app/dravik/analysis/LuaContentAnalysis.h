#pragma once
// The diagnostics of one Lua file: the checker's type errors and lints, to-do comments and the
// LuaDoc checks, with every column in terms of the stored file, sorted by kind then line.

#include <string>
#include <vector>

#include "app/dravik/analysis/Diagnostic.h"

namespace Luau {
class Frontend;
}
class LuaFileResolver;
class LuaSourceFile;

// Runs under the analysis manager's work lock. With suppressBuiltinTableErrors, new fields
// written into the built-in library tables are not reported.
void analyzeFile(Luau::Frontend& frontend, LuaFileResolver& resolver, bool suppressBuiltinTableErrors,
                 const std::string& path, std::vector<Diagnostic>& out);

// Compares each documentable function the symbol database stores for the file with its LuaDoc.
void checkLuaDoc(const LuaSourceFile& source, std::vector<Diagnostic>& out);

// By kind, then line, both as unsigned numbers.
void sortDiagnostics(std::vector<Diagnostic>& diagnostics);
