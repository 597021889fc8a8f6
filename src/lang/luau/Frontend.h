#pragma once

// The checker's front door: modules are named by the caller (file paths here), read through a
// FileResolver, configured by a ConfigResolver, parsed with the modules they require, and linted.
// Results are cached per module until the module (or one it requires) is marked dirty.

#include "lang/luau/Ast.h"
#include "lang/luau/Error.h"
#include "lang/luau/TypeInfer.h"
#include "lang/luau/Linter.h"
#include "lang/luau/Parser.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Luau {

struct SourceCode {
    enum Type {
        None,
        Module,
        Script,
        Local,
    };

    std::string source;
    Type type = None;
};

struct ModuleInfo {
    ModuleName name;
    bool optional = false;
};

struct FileResolver {
    virtual ~FileResolver() = default;

    virtual std::optional<SourceCode> readSource(const ModuleName& name) = 0;

    // The module a `require` argument names, or none.
    virtual std::optional<ModuleInfo> resolveModule(const ModuleInfo* context, AstExpr* expr) { return std::nullopt; }

    virtual std::string getHumanReadableModuleName(const ModuleName& name) const { return name; }

    virtual std::optional<std::string> getEnvironmentForModule(const ModuleName& name) const { return std::nullopt; }
};

enum class Mode {
    NoCheck,
    Nonstrict,
    Strict,
    Definition,
};

struct Config {
    Mode mode = Mode::Nonstrict;
    ParseOptions parseOptions;
    LintOptions enabledLint;
    LintOptions fatalLint;
    bool lintErrors = false;
    bool typeErrors = true;
    std::vector<std::string> globals;

    Config() { enabledLint.setDefaults(); }
};

struct ConfigResolver {
    virtual ~ConfigResolver() = default;
    virtual const Config& getConfig(const ModuleName& name) const = 0;
};

struct NullConfigResolver : ConfigResolver {
    Config defaultConfig;
    const Config& getConfig(const ModuleName&) const override { return defaultConfig; }
};

struct FrontendCancellationToken {
    void cancel() { cancelled = true; }
    bool requested() const { return cancelled; }

private:
    bool cancelled = false;
};

struct FrontendOptions {
    bool retainFullTypeGraphs = false;
    bool forAutocomplete = false;
    bool runLintChecks = false;
    std::optional<unsigned> randomizeConstraintResolutionSeed;
    // When set, decides which lints run, before the module configuration's enabledLint.
    std::optional<LintOptions> enabledLintWarnings;
    std::shared_ptr<FrontendCancellationToken> cancellationToken;
    std::optional<double> moduleTimeLimitSec;
    bool applyInternalLimitScaling = false;
};

struct CheckResult {
    std::vector<TypeError> errors;
    LintResult lintResult;
    std::vector<ModuleName> timeoutHits;
    // Keeps the types that the errors name alive as long as the result.
    std::vector<std::shared_ptr<const TypeArena>> typeArenas;
};

struct SourceModule {
    ModuleName name;
    std::string humanReadableName;
    SourceCode::Type type = SourceCode::None;
    std::optional<std::string> environmentName;
    bool cyclic = false;

    std::shared_ptr<Allocator> allocator;
    std::shared_ptr<AstNameTable> names;
    std::vector<ParseError> parseErrors;

    AstStatBlock* root = nullptr;
    std::optional<Mode> mode;

    std::vector<HotComment> hotcomments;
    std::vector<Comment> commentLocations;

    SourceModule() : allocator(std::make_shared<Allocator>()), names(std::make_shared<AstNameTable>(*allocator)) {}
};

// Parses a text into a source module (the parser records comment locations always).
SourceModule parseSourceModule(const std::string& source, const ParseOptions& options);

// The modules a parsed module requires, in source order, as its `require` calls name them.
std::vector<std::pair<ModuleName, Location>> traceRequires(FileResolver* fileResolver, AstStatBlock* root,
                                                           const ModuleName& currentModule);

// Splits lint results into errors and warnings as a module's configuration says.
LintResult classifyLints(const std::vector<LintWarning>& warnings, const Config& config);

class Frontend {
public:
    // Runs body(i) for every i below count, on any threads, and returns when all are done.
    using ParallelRunner = std::function<void(size_t count, const std::function<void(size_t)>& body)>;

    Frontend(FileResolver* fileResolver, ConfigResolver* configResolver, const FrontendOptions& options = {});

    // Parses the module and those it requires (when dirty), type-checks and lints it; the
    // modules it requires are parsed, not checked.
    CheckResult check(const ModuleName& name, std::optional<FrontendOptions> optionOverride = {});

    bool isDirty(const ModuleName& name, bool forAutocomplete = false) const;
    // Marks the module and every module that requires it, directly or not, as needing a new check.
    void markDirty(const ModuleName& name, std::vector<ModuleName>* markedDirty = nullptr);

    // The result of the last check when the module has not been marked dirty since.
    std::optional<CheckResult> getCheckResult(const ModuleName& name, bool accumulateNested,
                                              bool forAutocomplete = false);

    // Parses `root` and the modules it requires where they are dirty; fills buildQueue with the
    // modules in dependency order (required modules first). Returns true when a cycle was found.
    bool parseGraph(std::vector<ModuleName>& buildQueue, const ModuleName& root, bool forAutocomplete,
                    std::function<bool(const ModuleName&)> canSkip = {});

    // Parses each named module that is dirty or not parsed yet, as parseGraph would one at a time:
    // the texts are read in order, the parsing is spread by `parallel` and the modules are entered
    // in order. The modules they require are left to parseGraph.
    void parseModules(const std::vector<ModuleName>& names, const ParallelRunner& parallel);

    SourceModule* getSourceModule(const ModuleName& name);
    const SourceModule* getSourceModule(const ModuleName& name) const;

    void clear();

    FileResolver* fileResolver;
    ConfigResolver* configResolver;
    FrontendOptions options;
    const BuiltinTypes* builtinTypes;
    // The global scope of every check; filled by registerBuiltinGlobals and addGlobalBinding.
    GlobalTypes globals;

private:
    struct SourceNode {
        ModuleName name;
        std::vector<ModuleName> requireList;
        std::vector<ModuleName> dependents;
        bool dirtySourceModule = true;
        bool dirtyModule = true;
    };

    struct ModuleResult {
        std::vector<TypeError> errors;
        LintResult lintResult;
        std::shared_ptr<const TypeArena> types;
        bool typeChecked = false;
    };

    std::map<ModuleName, SourceNode> sourceNodes;
    std::map<ModuleName, std::shared_ptr<SourceModule>> sourceModules;
    std::map<ModuleName, ModuleResult> results;

    void parseModule(const ModuleName& name);
    // Enters a parsed module and the modules its require calls name in the graph.
    void addParsedModule(const ModuleName& name, std::shared_ptr<SourceModule> module,
                         const std::optional<SourceCode>& source, const std::vector<AstExprCall*>& requireCalls);
};

}  // namespace Luau
