/*
 * Collects the diagnostics of one Lua file. analyzeFile runs the Luau check, converts its type
 * errors and lints, searches the comments for to-do entries, lets checkLuaDoc compare the
 * documentation with the function symbols of the database, and appends the sorted result to out.
 * Positions arrive in different forms: the checker gives line and column, documentation entries an
 * offset in the stored text, symbols an offset in the editor's text. Each is converted to a line
 * and a byte column of the stored line before it goes into a Diagnostic.
 */
#include "app/dravik/analysis/LuaContentAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "lang/luau/Frontend.h"

namespace {

// The word "todo" in a comment, as the error list's to-do entry.
bool todoMessage(std::string_view comment, std::string& message) {
    // Lower-cases ASCII letters only, one byte for one byte, so a position found in lower is also
    // valid in comment.
    std::string lower(comment);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const size_t at = lower.find("todo");
    if (at == std::string::npos) return false;
    std::string_view rest = comment.substr(at + 4);
    if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    // Cuts at a NUL before trimming, so blanks in front of it are removed as well.
    if (const size_t nul = rest.find('\0'); nul != std::string_view::npos) rest = rest.substr(0, nul);
    auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
    message.assign(rest);
    return true;
}

Diagnostic atLocation(const LuaSourceFile& source, const std::string& path, std::string message,
                      const Luau::Location& location, int32_t kind) {
    // The checker's columns refer to the text it was given, so both ends are mapped back to the
    // stored line.
    Diagnostic d;
    d.file = path;
    d.message = std::move(message);
    d.line = static_cast<int32_t>(location.begin.line);
    d.column = static_cast<int32_t>(source.storedColumn(location.begin.line, location.begin.column));
    d.endColumn = static_cast<int32_t>(source.storedEndColumn(location.end.line, location.end.column));
    d.kind = kind;
    return d;
}

}  // namespace

void sortDiagnostics(std::vector<Diagnostic>& diagnostics) {
    // The order of entries with equal kind and line is unspecified, since std::sort is not stable.
    // Compared as unsigned, a negative value would come last.
    std::sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        if (a.kind != b.kind) return static_cast<uint32_t>(a.kind) < static_cast<uint32_t>(b.kind);
        return static_cast<uint32_t>(a.line) < static_cast<uint32_t>(b.line);
    });
}

void analyzeFile(Luau::Frontend& frontend, LuaFileResolver& resolver, bool suppressBuiltinTableErrors,
                 const std::string& path, std::vector<Diagnostic>& out) {
    // The resolver must know the path, as the result is dereferenced without a test.
    const LuaSourceFile& source = *resolver.getSourceFile(path);
    // Without this the frontend could answer from its cached result and miss a change of the text.
    frontend.markDirty(path);
    const Luau::CheckResult result = frontend.check(path);

    // Needed below to recognise functions that the file offers as globals: other files may call
    // them, which a check of this file alone cannot see.
    std::vector<std::string> globalList;
    SymbolDatabase::instance().getFileGlobalNames(path, globalList);
    const std::set<std::string> globalNames(globalList.begin(), globalList.end());

    std::vector<Diagnostic> diagnostics;
    for (const Luau::TypeError& error : result.errors) {
        // Modules this one requires are parsed too; their errors carry their own lines.
        if (error.moduleName != path) continue;
        // On request, leaves out complaints about adding fields to tables whose type is
        // persistent, as the built-in ones are.
        if (const auto* extend = error.get<Luau::CannotExtendTable>();
            extend && suppressBuiltinTableErrors && extend->tableType && extend->tableType->persistent)
            continue;
        diagnostics.push_back(atLocation(source, path, Luau::toString(error), error.location, DiagnosticKind::Error));
    }
    // Both lists become warnings; the flag only says whether the unused-function filter applies.
    auto addLints = [&](const std::vector<Luau::LintWarning>& lints, bool warnings) {
        for (const Luau::LintWarning& lint : lints) {
            if (warnings && lint.code == Luau::LintWarning::Code_FunctionUnused) {
                // The function's name is taken from between the first two quotes: in "Function
                // 'foo' is never used" they are at 9 and 13, which gives "foo". If a quote is
                // missing, the lint is kept.
                const size_t open = lint.text.find('\'');
                const size_t close = open == std::string::npos ? open : lint.text.find('\'', open + 1);
                if (close != std::string::npos && globalNames.count(lint.text.substr(open + 1, close - open - 1)))
                    continue;
            }
            std::string message = Luau::LintWarning::getName(lint.code);
            message += ": ";
            message += lint.text;
            diagnostics.push_back(atLocation(source, path, std::move(message), lint.location, DiagnosticKind::Warning));
        }
    };
    addLints(result.lintResult.errors, false);
    addLints(result.lintResult.warnings, true);

    // Null when the frontend has no parsed module for the path; the to-do search is then skipped.
    if (const Luau::SourceModule* module = frontend.getSourceModule(path)) {
        for (const Luau::Comment& comment : module->commentLocations) {
            const uint32_t line = comment.location.begin.line;
            if (line >= source.lineTable.size()) continue;
            const uint32_t column = source.storedColumn(line, comment.location.begin.column);
            // Only the rest of the comment's first line is searched, so a block comment is not
            // followed onto later lines. With a line start of 100, a column of 4 and the next line
            // at 130, the text is 104 to 130 and endColumn becomes 30.
            const size_t start = source.lineTable[line].start + column;
            const size_t end =
                line + 1 < source.lineTable.size() ? source.lineTable[line + 1].start : source.rawText.size();
            // Keeps end - start from wrapping around when a position does not fit the stored text.
            if (start > end || end > source.rawText.size()) continue;
            std::string message;
            if (!todoMessage(std::string_view(source.rawText).substr(start, end - start), message)) continue;
            Diagnostic d;
            d.file = path;
            d.message = std::move(message);
            d.line = static_cast<int32_t>(line);
            d.column = static_cast<int32_t>(column);
            d.endColumn = static_cast<int32_t>(column + (end - start));
            d.kind = DiagnosticKind::Todo;
            diagnostics.push_back(std::move(d));
        }
    }

    // Must come before the sort, so that documentation entries take their place among the others.
    // Only this file's entries are sorted; what out already holds stays in front.
    checkLuaDoc(source, diagnostics);
    sortDiagnostics(diagnostics);
    out.insert(out.end(), std::make_move_iterator(diagnostics.begin()), std::make_move_iterator(diagnostics.end()));
}

// ---------------------------------------------------------------------------------------------
// LuaDoc

namespace {

// The zero defaults are also the answer for offsets that cannot be placed, which puts such a
// diagnostic at the start of the file.
struct DocPosition {
    int32_t line = 0;
    int32_t column = 0;
};

// The line and stored-line column (what diagnostics carry) of an offset in the stored text (the
// comments), or with inEditor of an offset in the text as an editor holds it (a symbol's position).
DocPosition positionOfOffset(const LuaSourceFile& source, int64_t offset, bool inEditor = false) {
    if (source.lineTable.empty() || offset < 0) return {};
    auto it = std::upper_bound(source.lineTable.begin(), source.lineTable.end(), static_cast<uint64_t>(offset),
                               [inEditor](uint64_t o, const LineEntry& e) { return o < (inEditor ? e.editorStart : e.start); });
    if (it == source.lineTable.begin()) return {};
    --it;
    int64_t column = offset - (inEditor ? it->editorStart : it->start);
    if (inEditor && source.latin1) {
        // Each byte from 0x80 up took two bytes in the editor's text.
        size_t stored = it->start;
        // Walks the stored bytes until their editor width reaches the column. In a line starting
        // with one byte from 0x80 up and a space, editor column 3 is stored column 2.
        for (int64_t widened = 0; widened < column && stored < source.rawText.size(); ++stored)
            widened += static_cast<unsigned char>(source.rawText[stored]) >= 0x80 ? 2 : 1;
        column = int64_t(stored - it->start);
    }
    return {static_cast<int32_t>(it - source.lineTable.begin()), static_cast<int32_t>(column)};
}

template <typename... Args>
std::string formatted(const char* format, Args... args) {
    // Longer messages are cut to 255 characters and stay terminated. The arguments must match the
    // format exactly, so strings are passed as c_str().
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

}  // namespace

// For each documentable function, checks every documentation entry by itself first, then compares
// the entries with the function's real parameters and the number of its results.
void checkLuaDoc(const LuaSourceFile& source, std::vector<Diagnostic>& out) {
    std::vector<std::unique_ptr<LuaSymbol>> functions;
    SymbolDatabase::instance().getFileFunctions(source.path, functions);

    auto addAt = [&](std::string message, DocPosition at, size_t length) {
        Diagnostic d;
        d.file = source.path;
        d.message = std::move(message);
        d.line = at.line;
        d.column = at.column;
        d.endColumn = at.column + static_cast<int32_t>(length);
        d.kind = DiagnosticKind::Documentation;
        out.push_back(std::move(d));
    };
    // Offsets of the comments are stored-text offsets; a function's position is the editor's.
    auto add = [&](std::string message, int64_t offset, size_t length) {
        addAt(std::move(message), positionOfOffset(source, offset), length);
    };
    auto addAtFunction = [&](std::string message, const LuaSymbol& function) {
        addAt(std::move(message), positionOfOffset(source, function.position, true), function.name.size());
    };

    for (const auto& function : functions) {
        // Functions without this flag need no documentation and are not checked, even if they have
        // some.
        if (!(function->flags & LuaSymbol::SYMBOL_DOCUMENTABLE)) continue;
        const LuaDocFunction* doc = source.findLuaDocFunction(*function);
        if (!doc) {
            addAtFunction("LuaDoc: Missing luadoc definition for '" + function->getFullName() + "'", *function);
            // Nothing else can be compared, so a function without documentation gets just this one
            // entry.
            continue;
        }
        std::vector<LuaSymbol*> parameters, returns;
        function->collectChildren(LuaSymbol::SYMBOL_PARAMETER, parameters);
        function->collectChildren(LuaSymbol::SYMBOL_RETURN, returns);

        for (size_t i = 0; i < doc->params.size(); ++i) {
            const LuaDocParam& entry = doc->params[i];
            if (!LuaSymbol::isValidTypeString(entry.type))
                add("LuaDoc: Invalid param data type '" + entry.type + " " + entry.name + "'.", entry.offset,
                    entry.type.size());
            // There is no name to mark, so the type is marked instead. An entry can get this and
            // the invalid-type message together.
            if (entry.name.empty())
                add(formatted("LuaDoc: Missing name for param at position %u", static_cast<unsigned>(i)),
                    entry.offset, entry.type.size());
        }
        for (size_t i = 0; i < doc->returns.size(); ++i) {
            const LuaDocParam& entry = doc->returns[i];
            if (!LuaSymbol::isValidTypeString(entry.type))
                add("LuaDoc: Invalid return data type '" + entry.type + " " + entry.name + "'.", entry.offset,
                    entry.type.size());
            if (entry.name.empty())
                add(formatted("LuaDoc: Missing name for return at position %u.", static_cast<unsigned>(i)),
                    entry.offset, entry.type.size());
        }
        // Parameters are paired by position, which makes sense only with equal counts; otherwise
        // one missing entry would report each following one as wrong.
        if (parameters.size() == doc->params.size()) {
            for (size_t i = 0; i < parameters.size(); ++i) {
                const LuaSymbol& parameter = *parameters[i];
                const LuaDocParam& entry = doc->params[i];
                if (parameter.name == entry.name) {
                    // Types are compared only when the names agree, so a pair gets one mismatch
                    // message at most.
                    if (!parameter.matchesTypeString(entry.type))
                        add(formatted("LuaDoc: Param type mismatch. Expected '%s' but '%s' provided.",
                                      parameter.getTypeString().c_str(), entry.type.c_str()),
                            entry.offset, entry.type.size());
                } else {
                    // The name is taken to start one character after the type: for "string" at
                    // offset 40 it is marked from 47.
                    add(formatted("LuaDoc: Param name mismatch. Expected '%s' but '%s' provided.",
                                  parameter.name.c_str(), entry.name.c_str()),
                        int64_t(entry.offset) + int64_t(entry.type.size()) + 1, entry.name.size());
                }
            }
        } else {
            addAtFunction(formatted("LuaDoc: Param number mismatch. Expected '%zu' but '%zu' provided.",
                                    parameters.size(), doc->params.size()),
                          *function);
        }
        // For results only the count is compared with the function; their types are not.
        if (returns.size() != doc->returns.size())
            addAtFunction(formatted("LuaDoc: Return number mismatch. Expected '%zu' but '%zu' provided.",
                                    returns.size(), doc->returns.size()),
                          *function);
    }
}
