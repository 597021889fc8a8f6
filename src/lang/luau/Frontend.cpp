/*
 * Keeps a graph of modules linked by their require calls, parses what is stale in it and turns the
 * trees into type errors and lint results. A text passes through readSource, parseSourceModule and
 * findRequireCalls, and addParsedModule then enters the tree and its edges in maps keyed by module
 * name. check asks parseGraph for a queue with required modules first, works through it and stores
 * a result per module for later calls. markDirty follows the same edges backwards. The maps have
 * no lock, so the parallel part of parseModules stays away from them.
 */
#include "lang/luau/Frontend.h"

#include <deque>
#include <set>

namespace Luau {

namespace {

// The first header comment that names a mode decides: "strict" followed by "nonstrict" gives
// Strict. Without a match the result is nullopt, and check falls back to the mode of the
// configuration.
std::optional<Mode> modeFromHotComments(const std::vector<HotComment>& hotcomments) {
    for (const HotComment& hc : hotcomments) {
        if (!hc.header) continue;
        if (hc.content == "strict") return Mode::Strict;
        if (hc.content == "nonstrict") return Mode::Nonstrict;
        if (hc.content == "nocheck") return Mode::NoCheck;
    }
    return std::nullopt;
}

// The calls of the global `require` with an argument, in source order. Reads only the tree, so
// trees can be searched on several threads.
class RequireCallFinder : public AstVisitor {
public:
    // A call through a local named require is not collected, since its callee is no global. Asking
    // for at least one argument is what lets resolveRequires read args[0] without a test.
    bool visit(AstExprCall* node) override {
        AstExprGlobal* g = node->func->as<AstExprGlobal>();
        if (g && g->name == "require" && node->args.size >= 1) calls.push_back(node);
        // Going on into the children finds nested calls: in require(require(a)) the outer call is
        // listed before the inner one.
        return true;
    }

    std::vector<AstExprCall*> calls;
};

// The pointers lead into the tree, so they hold only while the allocator behind that tree lives. A
// null root gives an empty list.
std::vector<AstExprCall*> findRequireCalls(AstStatBlock* root) {
    RequireCallFinder finder;
    if (root) root->visit(&finder);
    return std::move(finder.calls);
}

// The modules the calls name, as the file resolver resolves them.
std::vector<std::pair<ModuleName, Location>> resolveRequires(FileResolver* fileResolver,
                                                             const std::vector<AstExprCall*>& calls,
                                                             const ModuleName& currentModule) {
    // A call that the resolver cannot name is dropped, while a module required twice appears
    // twice, with both locations.
    std::vector<std::pair<ModuleName, Location>> result;
    if (!fileResolver) return result;
    const ModuleInfo context{currentModule, false};
    for (AstExprCall* call : calls)
        if (std::optional<ModuleInfo> info = fileResolver->resolveModule(&context, call->args[0]))
            result.emplace_back(info->name, call->location);
    return result;
}

}  // namespace

// Without a resolver, the modules of a cyclic dependency are printed by their raw names.
std::string toString(const TypeError& error) { return toString(error, nullptr); }

namespace {

// With expected 1, maximum 3 and actual 0 the text reads "Function expects 1 to 3 arguments, but
// none are specified".
std::string countMismatchText(const CountMismatch& e) {
    std::string s = "Argument count mismatch. Function expects ";
    if (e.isVariadic) s += "at least ";
    s += std::to_string(e.expected);
    if (e.maximum && *e.maximum != e.expected) s += " to " + std::to_string(*e.maximum);
    // The noun agrees with the last number printed, so "0 to 1" is followed by "argument".
    size_t shown = e.maximum ? *e.maximum : e.expected;
    s += shown == 1 ? " argument" : " arguments";
    s += ", but ";
    s += e.actual == 0 ? std::string("none") : std::to_string(e.actual);
    s += e.actual == 1 ? " is specified" : " are specified";
    return s;
}

}  // namespace

std::string toString(const TypeError& error, FileResolver* fileResolver) {
    // std::visit needs a callable overload for each alternative of error.data, so a new kind of
    // error does not compile until it is given one here.
    struct Printer {
        FileResolver* fileResolver;
        std::string operator()(const SyntaxError& e) const { return e.message; }
        std::string operator()(const ModuleHasCyclicDependency& e) const {
            std::string s = "Cyclic module dependency: ";
            for (size_t i = 0; i < e.cycle.size(); ++i) {
                if (i) s += " -> ";
                s += fileResolver ? fileResolver->getHumanReadableModuleName(e.cycle[i]) : e.cycle[i];
            }
            return s;
        }
        std::string operator()(const TypeMismatch& e) const {
            return "Type '" + toString(e.givenType) + "' could not be converted into '" + toString(e.wantedType) + "'";
        }
        std::string operator()(const UnknownSymbol& e) const {
            return e.context == UnknownSymbol::Type ? "Unknown type '" + e.name + "'"
                                                    : "Unknown global '" + e.name + "'";
        }
        std::string operator()(const UnknownProperty& e) const {
            return "Key '" + e.key + "' not found in table '" + toString(e.table) + "'";
        }
        std::string operator()(const CannotExtendTable& e) const {
            switch (e.context) {
                case CannotExtendTable::Indexer: return "Cannot add indexer to table '" + toString(e.tableType) + "'";
                case CannotExtendTable::Metatable:
                    return "Cannot add metatable to table '" + toString(e.tableType) + "'";
                // Property shares the return after the switch, which also covers a value that
                // matches no case.
                case CannotExtendTable::Property: break;
            }
            return "Cannot add property '" + e.prop + "' to table '" + toString(e.tableType) + "'";
        }
        std::string operator()(const CountMismatch& e) const { return countMismatchText(e); }
        std::string operator()(const FunctionDoesNotTakeSelf&) const {
            return "This function does not take self. Did you mean to use a dot instead of a colon?";
        }
        std::string operator()(const FunctionRequiresSelf&) const {
            return "This function must be called with self. Did you mean to use a colon instead of a dot?";
        }
        std::string operator()(const GenericError& e) const { return e.message; }
        std::string operator()(const CodeTooComplex&) const {
            return "Code is too complex to typecheck! Consider simplifying the code around this area";
        }
    };
    return std::visit(Printer{fileResolver}, error.data);
}

SourceModule parseSourceModule(const std::string& source, const ParseOptions& options) {
    SourceModule module;
    ParseOptions opts = options;
    opts.captureComments = true;
    // Nodes and names are placed in the module's own allocator and name table, so root is valid as
    // long as some copy of the module shares them.
    ParseResult result = Parser::parse(source.data(), source.size(), *module.names, *module.allocator, opts);
    module.root = result.root;
    module.parseErrors = std::move(result.errors);
    module.hotcomments = std::move(result.hotcomments);
    module.commentLocations = std::move(result.commentLocations);
    // This has to read the module's list, because result.hotcomments has been moved from by now.
    module.mode = modeFromHotComments(module.hotcomments);
    return module;
}

std::vector<std::pair<ModuleName, Location>> traceRequires(FileResolver* fileResolver, AstStatBlock* root,
                                                           const ModuleName& currentModule) {
    return resolveRequires(fileResolver, findRequireCalls(root), currentModule);
}

LintResult classifyLints(const std::vector<LintWarning>& warnings, const Config& config) {
    LintResult result;
    for (const LintWarning& w : warnings) {
        // lintErrors turns the whole list into errors; otherwise the warning's code is looked up
        // in fatalLint. Both output lists keep the input order.
        if (config.lintErrors || config.fatalLint.isEnabled(w.code))
            result.errors.push_back(w);
        else
            result.warnings.push_back(w);
    }
    return result;
}

// Both resolvers are borrowed and must outlive the Frontend. fileResolver may be null, in which
// case texts count as missing and requires lead nowhere; configResolver is used without a test and
// must point to an object.
Frontend::Frontend(FileResolver* fileResolverArg, ConfigResolver* configResolverArg, const FrontendOptions& optionsArg)
    : fileResolver(fileResolverArg),
      configResolver(configResolverArg),
      options(optionsArg),
      builtinTypes(&Luau::builtinTypes()) {}

// A module whose text cannot be read is parsed as an empty text and entered with the type None, so
// the graph has a tree for it too.
void Frontend::parseModule(const ModuleName& name) {
    std::optional<SourceCode> source = fileResolver ? fileResolver->readSource(name) : std::nullopt;
    const Config& config = configResolver->getConfig(name);
    auto module =
        std::make_shared<SourceModule>(parseSourceModule(source ? source->source : std::string(), config.parseOptions));
    // The calls are collected before the module pointer is moved away in the next statement.
    const std::vector<AstExprCall*> requireCalls = findRequireCalls(module->root);
    addParsedModule(name, std::move(module), source, requireCalls);
}

void Frontend::parseModules(const std::vector<ModuleName>& names, const ParallelRunner& parallel) {
    struct Pending {
        ModuleName name;
        std::optional<SourceCode> source;
        // Points at the object the resolver returned, which therefore has to stay in place until
        // the parallel step is over.
        const Config* config = nullptr;
        std::shared_ptr<SourceModule> module;
        std::vector<AstExprCall*> requireCalls;
    };
    std::vector<Pending> pending;
    std::set<ModuleName> seen;
    for (const ModuleName& name : names) {
        if (!seen.insert(name).second) continue;
        auto node = sourceNodes.find(name);
        // The same test as in parseGraph: a module with a tree and a clear source flag is left
        // alone.
        if (node != sourceNodes.end() && !node->second.dirtySourceModule && sourceModules.count(name)) continue;
        Pending entry;
        entry.name = name;
        entry.source = fileResolver ? fileResolver->readSource(name) : std::nullopt;
        entry.config = &configResolver->getConfig(name);
        pending.push_back(std::move(entry));
    }
    // Each parse has its own allocator and name table: nothing is shared between them. The require
    // calls are found here too; only resolving them asks the file resolver.
    parallel(pending.size(), [&](size_t i) {
        // The body touches its own entry, and pending no longer grows, so the workers need no lock
        // among themselves.
        Pending& entry = pending[i];
        entry.module = std::make_shared<SourceModule>(
            parseSourceModule(entry.source ? entry.source->source : std::string(), entry.config->parseOptions));
        entry.requireCalls = findRequireCalls(entry.module->root);
    });
    // Entering writes the shared maps and calls the file resolver, so it runs on the calling
    // thread, in input order, however the parsing was spread.
    for (Pending& entry : pending)
        addParsedModule(entry.name, std::move(entry.module), entry.source, entry.requireCalls);
}

void Frontend::addParsedModule(const ModuleName& name, std::shared_ptr<SourceModule> module,
                               const std::optional<SourceCode>& source, const std::vector<AstExprCall*>& requireCalls) {
    SourceNode& node = sourceNodes[name];
    node.name = name;
    module->name = name;
    module->humanReadableName = fileResolver ? fileResolver->getHumanReadableModuleName(name) : name;
    module->type = source ? source->type : SourceCode::None;
    module->environmentName = fileResolver ? fileResolver->getEnvironmentForModule(name) : std::nullopt;

    // forget this module as a dependent of what it required before
    for (const ModuleName& dep : node.requireList) {
        auto it = sourceNodes.find(dep);
        if (it != sourceNodes.end()) {
            std::vector<ModuleName>& d = it->second.dependents;
            d.erase(std::remove(d.begin(), d.end(), name), d.end());
        }
    }
    // The old list is needed up to here: it tells which nodes hold a back link to this module.
    node.requireList.clear();
    std::set<ModuleName> seen;
    // Two requires of the same module become one edge.
    for (const auto& [dep, location] : resolveRequires(fileResolver, requireCalls, name))
        if (seen.insert(dep).second) node.requireList.push_back(dep);

    sourceModules[name] = std::move(module);
    // The tree is fresh but an earlier result is not, so the module still counts as dirty until
    // check has stored a new one.
    node.dirtySourceModule = false;
    node.dirtyModule = true;

    std::vector<ModuleName> requireList = node.requireList;  // `node` may move while nodes are added
    for (const ModuleName& dep : requireList) {
        // A module not met before gets its node here with both dirty flags set, so parseGraph
        // parses it when the walk arrives there.
        SourceNode& depNode = sourceNodes[dep];
        depNode.name = dep;
        if (std::find(depNode.dependents.begin(), depNode.dependents.end(), name) == depNode.dependents.end())
            depNode.dependents.push_back(name);
    }
}

// A depth-first walk with its own stack instead of recursion, so a long chain of requires does not
// deepen the call stack. A module is queued once its requirements are dealt with: if a requires b
// and c, and b requires c, the queue becomes c, b, a. The root comes last.
bool Frontend::parseGraph(std::vector<ModuleName>& buildQueue, const ModuleName& root, bool forAutocomplete,
                          std::function<bool(const ModuleName&)> canSkip) {
    (void)forAutocomplete;
    buildQueue.clear();
    bool cyclic = false;

    enum State { Unvisited, InProgress, Done };
    std::map<ModuleName, State> state;
    struct Frame {
        ModuleName name;
        // Index of the next requirement to look at; the frame resumes there when the modules above
        // it are finished.
        size_t next;
    };
    std::vector<Frame> stack;

    auto enter = [&](const ModuleName& name) {
        SourceNode& node = sourceNodes[name];
        node.name = name;
        if (node.dirtySourceModule || !sourceModules.count(name)) {
            // canSkip can spare a stale module the parse only if an older tree exists. Whatever is
            // queued thus has an entry in sourceModules, which check dereferences.
            if (!(canSkip && canSkip(name) && sourceModules.count(name))) parseModule(name);
        }
        state[name] = InProgress;
        stack.push_back({name, 0});
    };

    enter(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::vector<ModuleName>& deps = sourceNodes[top.name].requireList;
        if (top.next < deps.size()) {
            // The name is copied and the index advanced before enter runs, since enter pushes a
            // frame and may move the stack's storage, leaving top dangling.
            ModuleName dep = deps[top.next++];
            State s = state.count(dep) ? state[dep] : Unvisited;
            // Meeting a module that is still on the stack closes a ring. The edge is not followed,
            // which ends the walk: with a and b requiring each other and a as root, a is flagged
            // and the queue is b, a.
            if (s == InProgress) {
                cyclic = true;
                if (auto it = sourceModules.find(dep); it != sourceModules.end()) it->second->cyclic = true;
                continue;
            }
            if (s == Done) continue;
            enter(dep);
            continue;
        }
        state[top.name] = Done;
        buildQueue.push_back(top.name);
        stack.pop_back();
    }
    return cyclic;
}

CheckResult Frontend::check(const ModuleName& name, std::optional<FrontendOptions> optionOverride) {
    const FrontendOptions& opts = optionOverride ? *optionOverride : options;

    if (!isDirty(name))
        if (std::optional<CheckResult> cached = getCheckResult(name, false)) return *cached;

    std::vector<ModuleName> queue;
    parseGraph(queue, name, opts.forAutocomplete);

    CheckResult result;
    for (const ModuleName& m : queue) {
        SourceNode& node = sourceNodes[m];
        const bool isRoot = m == name;
        if (!node.dirtyModule && results.count(m) && (!isRoot || results[m].typeChecked)) continue;

        const SourceModule& module = *sourceModules[m];
        const Config& config = configResolver->getConfig(m);
        ModuleResult moduleResult;
        // Syntax errors are stored ahead of the type errors of the same module.
        for (const ParseError& e : module.parseErrors)
            moduleResult.errors.emplace_back(e.getLocation(), m, SyntaxError{e.getMessage()});

        // A mode comment in the text outranks the configuration.
        const Mode mode = module.mode ? *module.mode : config.mode;
        if (isRoot && config.typeErrors && mode != Mode::NoCheck && module.root) {
            TypeChecker checker(globals, m);
            for (const std::string& g : config.globals) checker.addKnownGlobal(g);
            Module checked = checker.check(module.root);
            moduleResult.errors.insert(moduleResult.errors.end(), checked.errors.begin(), checked.errors.end());
            // checked ends with this block; sharing its arena keeps the types named by the copied
            // errors alive.
            moduleResult.types = checked.internalTypes;
            moduleResult.typeChecked = true;
        }

        if (opts.runLintChecks && !opts.forAutocomplete) {
            // The caller's set replaces the configured one as a whole. It is copied because the
            // next steps narrow it for this module.
            LintOptions lintOptions = opts.enabledLintWarnings ? *opts.enabledLintWarnings : config.enabledLint;
            // Applied after the choice, so comments in the module can switch a warning off
            // whichever set was picked.
            lintOptions.warningMask &= ~LintWarning::parseMask(module.hotcomments);
            // A type-checked module has its unknown globals reported as type errors already.
            const bool typeChecked = config.typeErrors && mode != Mode::NoCheck;
            if (typeChecked) lintOptions.disableWarning(LintWarning::Code_UnknownGlobal);
            KnownGlobal known = [&](const char* global) {
                return globals.globalScope->lookup(global) != nullptr ||
                       std::find(config.globals.begin(), config.globals.end(), global) != config.globals.end();
            };
            std::vector<LintWarning> warnings =
                lint(module.root, *module.names, module.hotcomments, lintOptions, typeChecked ? KnownGlobal{} : known);
            moduleResult.lintResult = classifyLints(warnings, config);
        }

        // The errors are copied before the next statement moves moduleResult away.
        result.errors.insert(result.errors.end(), moduleResult.errors.begin(), moduleResult.errors.end());
        results[m] = std::move(moduleResult);
        node.dirtyModule = false;
    }

    // Lint results of required modules stay in results; the caller gets those of the requested
    // module.
    result.lintResult = results[name].lintResult;
    for (const ModuleName& m : queue)
        if (const std::shared_ptr<const TypeArena>& types = results[m].types) result.typeArenas.push_back(types);
    return result;
}

bool Frontend::isDirty(const ModuleName& name, bool forAutocomplete) const {
    (void)forAutocomplete;
    auto it = sourceNodes.find(name);
    // A module that is unknown or has no stored result counts as dirty.
    return it == sourceNodes.end() || it->second.dirtyModule || !results.count(name);
}

// Walks the back links breadth first: if a requires b, marking b lists b and then a. Dependents
// get the source flag too, so their requires are resolved again. Names are appended to markedDirty
// without clearing it, and seen ends the walk in a ring.
void Frontend::markDirty(const ModuleName& name, std::vector<ModuleName>* markedDirty) {
    std::deque<ModuleName> queue{name};
    std::set<ModuleName> seen;
    while (!queue.empty()) {
        ModuleName next = std::move(queue.front());
        queue.pop_front();
        if (!seen.insert(next).second) continue;
        auto it = sourceNodes.find(next);
        if (it == sourceNodes.end()) continue;
        if (markedDirty) markedDirty->push_back(next);
        it->second.dirtySourceModule = true;
        it->second.dirtyModule = true;
        for (const ModuleName& d : it->second.dependents) queue.push_back(d);
    }
}

std::optional<CheckResult> Frontend::getCheckResult(const ModuleName& name, bool accumulateNested,
                                                    bool forAutocomplete) {
    if (isDirty(name, forAutocomplete)) return std::nullopt;

    CheckResult result;
    const ModuleResult& r = results[name];
    result.errors = r.errors;
    result.lintResult = r.lintResult;
    if (r.types) result.typeArenas.push_back(r.types);

    if (accumulateNested) {
        // Starting with the module's own name in seen keeps a ring of requires from adding its
        // errors a second time.
        std::set<ModuleName> seen{name};
        std::deque<ModuleName> queue(sourceNodes[name].requireList.begin(), sourceNodes[name].requireList.end());
        while (!queue.empty()) {
            ModuleName m = std::move(queue.front());
            queue.pop_front();
            if (!seen.insert(m).second) continue;
            auto it = results.find(m);
            // A required module without a result adds no errors, but its own requirements are
            // still followed.
            if (it != results.end())
                result.errors.insert(result.errors.end(), it->second.errors.begin(), it->second.errors.end());
            auto nit = sourceNodes.find(m);
            if (nit != sourceNodes.end())
                queue.insert(queue.end(), nit->second.requireList.begin(), nit->second.requireList.end());
        }
    }
    return result;
}

// The Frontend keeps ownership: parsing the module again or calling clear ends the life of the
// object. A module that was not parsed gives null.
SourceModule* Frontend::getSourceModule(const ModuleName& name) {
    auto it = sourceModules.find(name);
    return it == sourceModules.end() ? nullptr : it->second.get();
}

const SourceModule* Frontend::getSourceModule(const ModuleName& name) const {
    auto it = sourceModules.find(name);
    return it == sourceModules.end() ? nullptr : it->second.get();
}

// Resolvers, options and globals stay as they are. Arenas in results already handed out survive,
// since they are shared.
void Frontend::clear() {
    sourceNodes.clear();
    sourceModules.clear();
    results.clear();
}

}  // namespace Luau
