#include "app/dravik/analysis/SymbolExtraction.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/symbols/LuaSymbol.h"

using namespace Luau;

namespace {

bool startsUpper(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

std::string_view nameOf(const AstName& name) { return name.value ? std::string_view(name.value) : std::string_view(); }

LuaSymbol* lookupGlobal(const GlobalNameMap& names, std::string_view name) {
    auto it = names.find(name);
    return it == names.end() ? nullptr : it->second;
}

// Destroys a child already unlinked, and forgets it in the name map when the map points at it.
void destroyChild(LuaSymbol* child, GlobalNameMap& names) {
    auto it = names.find(child->name);
    if (it != names.end() && it->second == child) names.erase(it);
    delete child;
}

}  // namespace

int32_t nodePosition(const LuaSourceFile& source, const Position& position) {
    return source.editorOffset(position.line, position.column);
}

// ---------------------------------------------------------------------------------------------
// Pass 1: globals and tokens

LuauGlobalSearcher::~LuauGlobalSearcher() {
    for (LuaSymbol* symbol : found) delete symbol;
}

bool LuauGlobalSearcher::visit(AstStatAssign* node) {
    for (AstExpr* target : node->vars)
        if (auto* global = target->as<AstExprGlobal>()) recordGlobal(global);
    return true;
}

bool LuauGlobalSearcher::visit(AstStatFunction* node) {
    if (auto* global = node->name->as<AstExprGlobal>()) recordGlobal(global);
    return true;
}

void LuauGlobalSearcher::recordGlobal(const AstExprGlobal* global) {
    std::string name(nameOf(global->name));
    // A name the parser made up where one is missing ("%error-id%") names nothing.
    if (isStandInName(name) || !seen.insert(name).second) return;
    auto* symbol = new LuaSymbol(name, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_GLOBAL, fileId);
    symbol->position = nodePosition(*source, global->location.begin);
    found.push_back(symbol);
}

LuaSymbol* LuaTokensSearcher::getOrAddToken(std::string_view name, LuaSymbol* parent) {
    if (isStandInName(name)) return nullptr;
    parent->typeBits = LuaSymbol::TYPE_TABLE;
    if (LuaSymbol* existing = parent->findChild(name)) return existing;
    auto* token = new LuaSymbol(name, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_TOKEN, 0);
    parent->addChild(token);
    return token;
}

bool LuaTokensSearcher::visit(AstExprGlobal* node) {
    if (nameOf(node->name) != "_") current = getOrAddToken(nameOf(node->name), root);
    return true;
}

bool LuaTokensSearcher::visit(AstExprLocal* node) {
    if (nameOf(node->local->name) != "_") current = getOrAddToken(nameOf(node->local->name), root);
    return true;
}

bool LuaTokensSearcher::visit(AstExprIndexName* node) {
    node->expr->visit(this);
    if (current) current = getOrAddToken(nameOf(node->index), current);
    return false;
}

bool LuaTokensSearcher::visit(AstStatAssign* node) {
    for (size_t i = 0; i < node->vars.size; ++i) {
        node->vars[i]->visit(this);
        if (!current || i >= node->values.size) continue;
        auto* call = node->values[i]->as<AstExprCall>();
        auto* callee = call ? call->func->as<AstExprIndexName>() : nullptr;
        auto* cls = callee && nameOf(callee->index) == "new" ? callee->expr->as<AstExprGlobal>() : nullptr;
        if (cls && startsUpper(nameOf(cls->name))) {
            current->classNames.emplace_back(nameOf(cls->name));
            current->typeBits = LuaSymbol::TYPE_TABLE;
        }
    }
    return false;
}

void extractFileGlobals(ExtractedFile& file, GlobalNameMap& globalNames) {
    scanFileGlobals(file);
    mergeFileGlobals(file, globalNames);
}

void scanFileGlobals(ExtractedFile& file) {
    file.globalsRoot = new LuaSymbol(file.path.empty() ? file.oldRoot->name : file.path, LuaSymbol::TYPE_ANY,
                                     LuaSymbol::SYMBOL_ROOT, file.oldRoot->fileId);
    if (!file.module) return;

    LuauGlobalSearcher globals(file.source, file.oldRoot->fileId);
    file.module->visit(&globals);

    file.tokenRoot = new LuaSymbol(std::string_view(), LuaSymbol::TYPE_ANY, 0, 0);
    LuaTokensSearcher tokens(file.tokenRoot);
    file.module->visit(&tokens);

    file.foundGlobals.swap(globals.found);
}

void mergeFileGlobals(ExtractedFile& file, GlobalNameMap& globalNames) {
    std::vector<LuaSymbol*> found;
    found.swap(file.foundGlobals);
    for (LuaSymbol* symbol : found) {
        if (globalNames.count(symbol->name)) {
            delete symbol;
            continue;
        }
        globalNames.emplace(symbol->name, symbol);
        file.globalsRoot->addChild(symbol);
    }
    if (!file.tokenRoot) return;

    for (LuaSymbol* token : file.tokenRoot->takeChildrenIf(
             [&globalNames](const LuaSymbol* token) { return globalNames.count(token->name) != 0; }))
        delete token;
}

// ---------------------------------------------------------------------------------------------
// Clean-up and the passes over every file

namespace {

// The symbols a symbol's class names stand for in the name map (null for a name it lacks), each
// looked up once per clean-up: the chains of a deep hierarchy walk the same classes again and
// again. Valid while the map keeps its entries.
class ClassLookup {
public:
    struct Entry {
        std::vector<LuaSymbol*> bases;
        uint64_t takenBy = 0;  // the last chain that took this class
    };

    explicit ClassLookup(const GlobalNameMap& names) : globalNames(names) {}

    Entry& entryOf(const LuaSymbol* symbol) {
        auto [entry, added] = entries.try_emplace(symbol);
        if (added)
            for (const std::string& name : symbol->classNames)
                entry->second.bases.push_back(lookupGlobal(globalNames, name));
        return entry->second;
    }
    [[nodiscard]] uint64_t newChain() { return ++chains; }
    void forget() { entries.clear(); }

private:
    const GlobalNameMap& globalNames;
    std::unordered_map<const LuaSymbol*, Entry> entries;
    uint64_t chains = 0;
};

// A global's class chain in discovery order, walked only as far as a member needs: most are
// found in the first classes, and the chains of deep hierarchies are long.
class ClassChain {
public:
    ClassChain(const LuaSymbol* owner, ClassLookup& classes)
        : global(owner), lookup(classes), work(classes.entryOf(owner).bases), id(classes.newChain()) {}

    // The chain's index-th class, or null past its end.
    LuaSymbol* at(size_t index) {
        while (found.size() <= index && !work.empty()) {
            LuaSymbol* cls = work.back();
            work.pop_back();
            // A class named as its own ancestor would otherwise strip its own members. Each name
            // has its one symbol, so a class met before is a name taken before.
            if (!cls || cls == global) continue;
            ClassLookup::Entry& entry = lookup.entryOf(cls);
            if (entry.takenBy == id) continue;
            entry.takenBy = id;
            work.insert(work.end(), entry.bases.begin(), entry.bases.end());
            found.push_back(cls);
        }
        return index < found.size() ? found[index] : nullptr;
    }

private:
    const LuaSymbol* global;
    ClassLookup& lookup;
    std::vector<LuaSymbol*> work;
    uint64_t id;
    std::vector<LuaSymbol*> found;
};

// Members a global's classes already have leave the global: their non-global children move to
// the class's member when both are tables.
void dropInheritedMembers(LuaSymbol* global, ClassLookup& classes) {
    if (global->classNames.empty()) return;
    ClassChain chain(global, classes);
    if (!chain.at(0)) return;
    // Members are judged from the last to the first and unlinked together afterwards: removing
    // one never changes how an earlier one is judged.
    std::unordered_set<const LuaSymbol*> dropped;
    const std::vector<LuaSymbol*>& members = global->children;
    for (size_t i = members.size(); i-- > 0;) {
        LuaSymbol* member = members[i];
        for (size_t link = 0; LuaSymbol* cls = chain.at(link); ++link) {
            LuaSymbol* inherited = cls->findChild(member->name);
            if (!inherited || inherited == member) continue;
            if ((inherited->typeBits & LuaSymbol::TYPE_TABLE) && (member->typeBits & LuaSymbol::TYPE_TABLE))
                LuaSymbol::mergeChildren(inherited, member);
            if (!(member->typeBits & LuaSymbol::TYPE_FUNCTION)) {
                const bool keepsGlobal = std::any_of(member->children.begin(), member->children.end(), [](auto* c) {
                    return (c->flags & LuaSymbol::SYMBOL_GLOBAL) != 0;
                });
                if (!keepsGlobal) dropped.insert(member);
            }
            break;
        }
    }
    if (dropped.empty()) return;
    for (LuaSymbol* member : global->takeChildrenIf([&dropped](const LuaSymbol* m) { return dropped.count(m) != 0; }))
        delete member;
}

}  // namespace

void finishExtraction(std::vector<ExtractedFile>& files, GlobalNameMap& globalNames) {
    for (ExtractedFile& file : files) {
        if (!file.module) continue;
        LuauSymbolSearcher searcher(&globalNames, file.source, file.globalsRoot);
        file.module->visit(&searcher);
    }
    for (ExtractedFile& file : files) {
        if (!file.module) continue;
        LuauTypeAssigner assigner(&globalNames, file.globalsRoot);
        file.module->visit(&assigner);
    }
    ClassLookup classes(globalNames);
    for (ExtractedFile& file : files) {
        LuaSymbol* root = file.globalsRoot;
        std::vector<LuaSymbol*> dropped = root->takeChildrenIf([](const LuaSymbol* child) {
            const std::string& name = child->name;
            const bool keep = !(child->flags & LuaSymbol::SYMBOL_GLOBAL) ||
                              (child->typeBits & LuaSymbol::TYPE_FUNCTION) || startsUpper(name) ||
                              name.rfind("g_", 0) == 0 || name == "io";
            return !keep;
        });
        // The map loses the symbols, and their addresses may come back as others'.
        if (!dropped.empty()) classes.forget();
        for (LuaSymbol* child : dropped) destroyChild(child, globalNames);
        for (size_t i = 0; i < root->children.size(); ++i) dropInheritedMembers(root->children[i], classes);
    }
    for (ExtractedFile& file : files)
        for (LuaSymbol* child : file.globalsRoot->children)
            if ((child->typeBits & LuaSymbol::TYPE_TABLE) && (child->flags & LuaSymbol::SYMBOL_GLOBAL) &&
                child->children.empty() && child->classNames.empty())
                child->typeBits = LuaSymbol::TYPE_ANY;
}

void discardExtraction(std::vector<ExtractedFile>& files) {
    for (ExtractedFile& file : files) {
        for (LuaSymbol* symbol : file.foundGlobals) delete symbol;
        file.foundGlobals.clear();
        delete file.globalsRoot;
        delete file.tokenRoot;
        file.globalsRoot = nullptr;
        file.tokenRoot = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Globals of the files the database keeps

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameByte(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

ForeignGlobals::~ForeignGlobals() {
    for (auto& [storedRoot, standIn] : rootCopies) delete standIn;
}

void ForeignGlobals::setAside(GlobalNameMap& names) {
    // The pointers are only values here: no stored symbol is read, so no lock is needed.
    stored = names;
    for (auto& entry : names) entry.second = nullptr;
}

void ForeignGlobals::pairUp(LuaSymbol* storedSymbol, LuaSymbol* copy) {
    copies.push_back({storedSymbol, copy, storedSymbol->position, storedSymbol->length});
    for (size_t i = 0; i < storedSymbol->children.size() && i < copy->children.size(); ++i)
        pairUp(storedSymbol->children[i], copy->children[i]);
}

void ForeignGlobals::findReached(const std::vector<ExtractedFile>& files) {
    if (stored.empty()) return;
    // Every name a text holds (comments included, for the class names of LuaDoc types): more than
    // the passes look up, never less.
    auto reach = [this](std::string_view name) {
        if (stored.count(name) && queued.emplace(name).second) work.emplace_back(name);
    };
    reach(missionBaseClass);
    for (const ExtractedFile& file : files) {
        if (!file.source) continue;
        const std::string& text = file.source->rawText;
        for (size_t i = 0; i < text.size();) {
            if (!isNameStart(text[i])) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && isNameByte(text[end])) ++end;
            reach(std::string_view(text).substr(i, end - i));
            i = end;
        }
    }
}

bool ForeignGlobals::copyReached(GlobalNameMap& names, std::chrono::steady_clock::time_point until) {
    // The classes the copied symbols name are reached through the class chains and the types the
    // third pass copies.
    while (!work.empty()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        const std::string name = std::move(work.back());
        work.pop_back();
        auto found = stored.find(name);
        if (found == stored.end()) continue;
        LuaSymbol* global = found->second;
        LuaSymbol*& standIn = rootCopies[global->parent];
        if (!standIn) {
            const LuaSymbol* root = global->parent;
            standIn = root ? new LuaSymbol(root->name, root->typeBits, root->flags, root->fileId)
                           : new LuaSymbol(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
        }
        const size_t first = copies.size();
        LuaSymbol* copy = global->cloneTree();
        standIn->addChild(copy);
        pairUp(global, copy);
        globals.emplace_back(global, copy);
        copiedGlobals.insert(copy);
        names[name] = copy;
        for (size_t i = first; i < copies.size(); ++i)
            for (const std::string& className : copies[i].copy->classNames)
                if (stored.count(className) && queued.insert(className).second) work.push_back(className);
    }
    return true;
}

void ForeignGlobals::giveBack() {
    for (Copy& c : copies) {
        if (c.copy->position == c.position && c.stored->position != c.position) c.copy->position = c.stored->position;
        if (c.copy->length == c.length && c.stored->length != c.length) c.copy->length = c.stored->length;
    }
    for (auto& [storedGlobal, copy] : globals) {
        storedGlobal->description = copy->description;
        storedGlobal->category = copy->category;
        storedGlobal->classNames = copy->classNames;
        storedGlobal->position = copy->position;
        storedGlobal->length = copy->length;
        storedGlobal->typeBits = copy->typeBits;
        storedGlobal->flags = copy->flags;
        // The stored global takes the copy's children; the copy keeps the replaced ones, freed
        // with it once the lock is released.
        storedGlobal->children.swap(copy->children);
        for (LuaSymbol* child : storedGlobal->children) child->parent = storedGlobal;
        for (LuaSymbol* child : copy->children) child->parent = copy;
        storedGlobal->forgetChildIndex();
        copy->forgetChildIndex();
    }
    // Anything the passes added to a file's root itself belongs to the stored root.
    for (auto& [storedRoot, standIn] : rootCopies) {
        if (!storedRoot) continue;
        for (LuaSymbol* added :
             standIn->takeChildrenIf([this](const LuaSymbol* child) { return !copiedGlobals.count(child); }))
            const_cast<LuaSymbol*>(storedRoot)->addChild(added);
    }
}
