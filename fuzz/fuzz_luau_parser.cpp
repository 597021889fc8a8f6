// libs: luau dravik_analysis
// Parses arbitrary text as Lua, walks the tree, lints it, type-checks it against the built-in
// globals with the engine's library extensions (named-format calls included) and tokenises it
// from an arbitrary offset, as the editor does for call tips. Deep nesting, huge literals and unterminated
// constructs must end in errors, never in a crash, a stack overflow or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dravik/analysis/ScriptLibraryTypes.h"
#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"
#include "lang/luau/Lexer.h"
#include "lang/luau/Linter.h"
#include "lang/luau/Parser.h"

namespace {
struct CountingVisitor : Luau::AstVisitor {
    size_t nodes = 0;
    bool visit(Luau::AstNode*) override {
        ++nodes;
        return true;
    }
    bool visit(Luau::AstType*) override {
        ++nodes;
        return true;
    }
    bool visit(Luau::AstTypePack*) override {
        ++nodes;
        return true;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);

    Luau::Allocator allocator;
    Luau::AstNameTable names(allocator);
    Luau::ParseResult r = Luau::Parser::parse(text, size, names, allocator);
    if (!r.root) std::abort();
    if (r.errors.size() > Luau::kParseErrorLimit + 1) std::abort();
    for (const Luau::ParseError& e : r.errors)
        if (e.getMessage().empty()) std::abort();

    CountingVisitor v;
    r.root->visit(&v);

    Luau::LintOptions options;
    options.warningMask = ~0ull;
    std::vector<Luau::LintWarning> warnings = Luau::lint(r.root, names, r.hotcomments, options);
    for (const Luau::LintWarning& w : warnings)
        if (w.text.empty()) std::abort();

    static Luau::GlobalTypes* globals = [] {
        auto* g = new Luau::GlobalTypes;
        Luau::registerBuiltinGlobals(*g, registerScriptLibraryTypes);
        return g;
    }();
    Luau::TypeChecker checker(*globals, "fuzz.lua");
    Luau::Module checked = checker.check(r.root);
    for (const Luau::TypeError& e : checked.errors)
        if (Luau::toString(e).empty() || e.moduleName != "fuzz.lua") std::abort();

    // the lexer alone, from the middle of the text
    size_t start = size > 0 ? data[0] % (size + 1) : 0;
    Luau::Lexer lexer(text + start, size - start, names);
    size_t tokens = 0;
    while (lexer.next().type != Luau::Lexeme::Eof)
        if (++tokens > size + 1) std::abort();  // every token consumes input
    return 0;
}
