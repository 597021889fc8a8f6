// The completion engine: one level of candidates per typed part of the path, ranked by match
// class, priority and Jaro similarity; results kept in a ring of five slots so that a popup can
// turn an item back into its candidate.
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "base/StringUtil.h"

namespace {

// Shader kind bit of a structure definition among the built-ins.
constexpr uint16_t shaderStructure = 0x20;
// Flags that make a table child a member (local, global or parameter).
constexpr uint16_t memberFlags = LuaSymbol::SYMBOL_LOCAL | LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_PARAMETER;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Candidates

CompletionCandidate::CompletionCandidate(const LuaSymbol* luaSymbol, uint32_t priority)
    : name(luaSymbol->name),
      lowerName(luaSymbol->lowerName),
      sortKey(priority),
      score(1.0f),
      source(SOURCE_LUA),
      symbol(luaSymbol) {}

CompletionCandidate::CompletionCandidate(const Snippet* snippet, uint32_t priority)
    : name(snippet->prefix),
      lowerName(StringUtil::toLowerCopy(snippet->prefix)),
      sortKey(priority),
      score(1.0f),
      source(SOURCE_SNIPPET),
      symbol(snippet) {}

// No priority is passed, so XML candidates start with equal sort keys and are told apart by match
// class and score.
CompletionCandidate::CompletionCandidate(const XmlSymbol* xmlSymbol)
    : name(xmlSymbol->name), lowerName(xmlSymbol->lowerName), score(1.0f), source(SOURCE_XML), symbol(xmlSymbol) {}

CompletionCandidate::CompletionCandidate(const ShaderSymbol* shaderSymbol)
    : name(shaderSymbol->name),
      lowerName(shaderSymbol->lowerName),
      score(1.0f),
      source(SOURCE_SHADER),
      symbol(shaderSymbol) {}

// The order of the tests matters: a token or class table that also has the function bit gets its
// own number first. toItem relies on 0 and 1 standing for Lua functions.
int32_t CompletionCandidate::icon() const {
    switch (source) {
        case SOURCE_LUA: {
            const auto* lua = static_cast<const LuaSymbol*>(symbol);
            if (lua->flags & LuaSymbol::SYMBOL_TOKEN) return 4;
            if (lua->isClassTable()) return 3;
            if (lua->typeBits & LuaSymbol::TYPE_FUNCTION) return (lua->flags & LuaSymbol::SYMBOL_STATIC) ? 0 : 1;
            return 2;
        }
        case SOURCE_SNIPPET:
            return 5;
        case SOURCE_XML: {
            const auto* xml = static_cast<const XmlSymbol*>(symbol);
            if (xml->kind & XmlSymbol::XML_VALUE) return 8;
            if (xml->kind & XmlSymbol::XML_ATTRIBUTE) return 7;
            return 6;
        }
        case SOURCE_SHADER: {
            const auto* shader = static_cast<const ShaderSymbol*>(symbol);
            if (shader->kind & ShaderSymbol::SHADER_FUNCTION) return 9;
            if (shader->kind & ShaderSymbol::SHADER_VARIABLE) return 10;
            return 11;
        }
        default:
            return 0;
    }
}

void CompletionCandidate::toItem(CompletionItem& item, uint32_t itemId) const {
    item.id = itemId;
    item.text = name;
    item.owner.clear();
    item.icon = 0;
    // This must come before the cast below: icon also gives 0 for a candidate without a source,
    // the same number as a static Lua function.
    if (source == SOURCE_NONE || !symbol) return;
    item.icon = icon();
    if (item.icon == 0 || item.icon == 1) {
        const LuaSymbol* owner = static_cast<const LuaSymbol*>(symbol)->parent;
        // A function of a class Car shows the owner "Car." when static and "Car:" otherwise. One
        // whose parent is a root symbol or has no name shows none.
        if (owner && !(owner->flags & LuaSymbol::SYMBOL_ROOT) && !owner->name.empty())
            item.owner = owner->name + (item.icon == 0 ? "." : ":");
    }
}

// ---------------------------------------------------------------------------------------------
// Computation

void SymbolDatabase::clearCompletionState() {
    // Levels and ring slots hold bare pointers into the symbol trees, so both must be emptied
    // before those trees are replaced.
    completionLevels.clear();
    // Trees are replaced far more often than lists are shown: a blank ring stays as it is.
    if (!resultRingBlank) {
        for (auto& slot : resultRing) std::fill(slot.begin(), slot.end(), CompletionCandidate());
        resultRingBlank = true;
    }
}

void SymbolDatabase::destroyLevelsAfter(size_t level) {
    if (completionLevels.size() > level + 1) completionLevels.resize(level + 1);
}

// Splits an item id into ring slot (high 16 bits) and index (low 16 bits): 0x20005 is entry 5 of
// slot 2. The caller must hold databaseLock and test for a blank candidate, which is what unused
// places contain.
const CompletionCandidate* SymbolDatabase::resultEntry(uint32_t itemId) const {
    const uint32_t slot = itemId >> 16;
    const uint32_t index = itemId & 0xFFFF;
    if (slot >= resultSlots || index >= resultSlotSize || slot >= resultRing.size()) return nullptr;
    return &resultRing[slot][index];
}

// Reuses the levels of the previous call as far as the typed path still agrees and builds the
// rest. The text and separator of a level record what it was last ranked and expanded with, so a
// longer last name can often be ranked again without gathering. The lock covers the whole run
// because the helpers below read the symbol trees without taking it themselves.
void SymbolDatabase::computeCompletion(const SymbolPath& path, std::vector<CompletionItem>& out) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    out.clear();
    updateScope(path);
    // The caret can stay in one element and still move from a child's tag being written to the
    // element's own start tag: levels gathered below another node offer that node's names.
    if (documentMode == MODE_XML && !completionLevels.empty() && completionLevels[0].startNode != xmlStartNode(path))
        completionLevels.clear();
    if (completionLevels.empty()) gatherRootCandidates(path);
    const size_t k = path.parts.size() / 2 + 1;
    // The last level kept has lost its successor, so its separator is reset to make the loop
    // gather members again. With three parts k is 2: a third level is dropped here and rebuilt
    // below. With two parts both levels stay.
    if (completionLevels.size() > k) {
        completionLevels.resize(k);
        completionLevels[k - 1].separator = 0;
    }
    size_t level = 0;
    for (const SymbolPathPart& part : path.parts) {
        if (level >= completionLevels.size()) break;
        // A changed name makes the deeper levels stale, and they must go before rankCandidates,
        // which works on the last level. An empty name is ranked each time, even when the text
        // agrees.
        if (completionLevels[level].text != part.name || part.name.empty()) {
            destroyLevelsAfter(level);
            completionLevels[level].text = part.name;
            completionLevels[level].separator = 0;
            rankCandidates(part);
        }
        if (part.separator != 0) {
            // The separator decides which members are gathered, so going from "." to ":" rebuilds
            // the next level. That level is added even when no members are found, so the next part
            // has one to work on.
            if (part.separator != completionLevels[level].separator) {
                destroyLevelsAfter(level);
                completionLevels[level].separator = part.separator;
                gatherMemberCandidates(part);
            }
            ++level;
        }
    }

    std::vector<CompletionCandidate>& slot = resultRing[resultSlot];
    resultRingBlank = false;
    uint32_t count = 0;
    if (!completionLevels.empty()) {
        const CompletionLevel& last = completionLevels.back();
        // Only the first resultSlotSize ranks are looked at and repeated names among them are
        // dropped, so the list can be shorter than that although more candidates exist.
        const size_t n = std::min<size_t>(last.candidates.size(), resultSlotSize);
        std::unordered_set<std::string_view> taken;
        for (size_t i = 0; i < n && i < last.order.size(); ++i) {
            const CompletionCandidate& candidate = last.candidates[last.order[i]];
            if (!taken.insert(candidate.name).second) continue;
            CompletionItem item;
            // The index is count, not i, so skipped names leave no gaps in the slot.
            candidate.toItem(item, count | (resultSlot << 16));
            out.push_back(std::move(item));
            slot[count] = candidate;
            ++count;
        }
    }
    // Clears what an earlier list left in this slot, so an old id beyond the new count finds a
    // blank entry instead of a stale pointer.
    for (uint32_t i = count; i < resultSlotSize; ++i) slot[i] = CompletionCandidate();
    // An id stays good until its slot comes round again, five computations later.
    resultSlot = (resultSlot + 1) % resultSlots;
}

// Sets the match bits and score of one candidate and leaves the priority part of sortKey in place.
// Nothing is removed from the level: a poor match only sinks in the order.
void SymbolDatabase::rankCandidate(CompletionCandidate& candidate, std::string_view typed, std::string_view lowered) {
    // Bits from the text typed before must go first, as the tests below only add bits.
    candidate.sortKey &= ~CompletionCandidate::MATCH_MASK;
    if (typed.empty()) {
        candidate.score = 1.0f;
        return;
    }
    // A name shorter than the typed text can be neither equal to it nor start with it, so "bar"
    // gets 0 for "bark".
    if (candidate.name.size() < typed.size()) {
        candidate.score = 0.0f;
        return;
    }
    float s = StringUtil::getJaroSimilarity(candidate.name, typed);
    if (s > 0.7f) {
        const size_t limit = std::min<size_t>({typed.size(), candidate.name.size(), 5});
        size_t shared = 0;
        while (shared < limit && candidate.name[shared] == typed[shared]) ++shared;
        // Each shared leading letter, up to five, closes a tenth of the gap to 1: a similarity of
        // 0.8 with three shared letters gives 0.8 + 0.3 * 0.2 = 0.86. The score thus cannot pass
        // 1.
        s = s + float(shared) * 0.1f * (1.0f - s);
    }
    candidate.score = s;
    // Tested from strictest to loosest, and at most one class is set. Typing "Foo" for a name
    // "foo" is not exact but a prefix match without case.
    if (candidate.name == typed) {
        const bool token = candidate.source == CompletionCandidate::SOURCE_LUA && candidate.symbol &&
                           (static_cast<const LuaSymbol*>(candidate.symbol)->flags & LuaSymbol::SYMBOL_TOKEN);
        candidate.sortKey |= token ? CompletionCandidate::MATCH_EXACT_TOKEN : CompletionCandidate::MATCH_EXACT;
    } else if (startsWith(candidate.name, typed)) {
        candidate.sortKey |= CompletionCandidate::MATCH_PREFIX;
    } else if (startsWith(candidate.lowerName, lowered)) {
        candidate.sortKey |= CompletionCandidate::MATCH_PREFIX_NOCASE;
    }
}

// Works on the last level. The candidates keep their places and only the index list in order is
// sorted, so readers must go through order to see the ranking.
void SymbolDatabase::rankCandidates(const SymbolPathPart& part) {
    if (completionLevels.empty()) return;
    CompletionLevel& level = completionLevels.back();
    const std::string lowered = StringUtil::toLowerCopy(part.name);
    for (CompletionCandidate& candidate : level.candidates) rankCandidate(candidate, part.name, lowered);
    level.order.resize(level.candidates.size());
    for (uint32_t i = 0; i < level.order.size(); ++i) level.order[i] = i;
    // The stable sort keeps the gathering order for equal keys and scores, so with nothing typed
    // the priorities alone arrange the list.
    std::stable_sort(level.order.begin(), level.order.end(), [&](uint32_t a, uint32_t b) {
        const CompletionCandidate& x = level.candidates[a];
        const CompletionCandidate& y = level.candidates[b];
        if (x.sortKey != y.sortKey) return x.sortKey > y.sortKey;
        return x.score > y.score;
    });
}

// ---------------------------------------------------------------------------------------------
// Gathering

namespace {

// Gives a new level a usable order before it is ranked: a path that ends in a separator shows the
// level it opened without ranking it.
void identityOrder(CompletionLevel& level) {
    level.order.resize(level.candidates.size());
    for (uint32_t i = 0; i < level.order.size(); ++i) level.order[i] = i;
}

}  // namespace

// Builds level 0, the names that can start a path. In Lua documents the priorities are 4 for
// locals and self, 2 for the current file's globals, and 1 for libraries, snippets, other files'
// globals and tokens. In the other modes the names have equal priority.
void SymbolDatabase::gatherRootCandidates(const SymbolPath& path) {
    CompletionLevel level;
    auto& out = level.candidates;
    auto addChildren = [&](const LuaSymbol* parent, uint16_t requiredFlags, uint32_t priority) {
        if (!parent) return;
        for (const LuaSymbol* child : parent->children)
            if (!requiredFlags || (child->flags & requiredFlags)) out.emplace_back(child, priority);
    };
    auto addLuaLibraries = [&](uint32_t priority) {
        addChildren(engineApiFile.globals, 0, priority);
        addChildren(builtinsFile.globals, 0, priority);
        for (const Snippet& snippet : luaSnippets) out.emplace_back(&snippet, priority);
    };
    if (documentMode == MODE_LUA) {
        SymbolFile* current = getLuaFile(currentDocumentPath);
        if (currentScope >= 0 && size_t(currentScope) < functionScopes.size()) {
            // A local called self is left out here because the class table below stands in for it.
            auto addLocals = [&](const LuaSymbol* function) {
                for (const LuaSymbol* child : function->children)
                    if ((child->flags & LuaSymbol::SYMBOL_LOCAL) && child->name != "self") out.emplace_back(child, 4);
            };
            const LuaSymbol* scope = functionScopes[size_t(currentScope)];
            addLocals(scope);
            const LuaSymbol* up = scope->parent;
            // Walks out through the enclosing functions, whose locals a nested Lua function can
            // see, and stops at the first class table or non-function.
            while (up && !up->isClassTable() && (up->typeBits & LuaSymbol::TYPE_FUNCTION)) {
                addLocals(up);
                up = up->parent;
            }
            if (up && up->isClassTable()) {
                // The candidate points at the class table but is named self, so
                // gatherMemberCandidates lists the members of the class after it, while
                // buildInsertText writes "self".
                CompletionCandidate self(up, 4);
                self.name = self.lowerName = "self";
                out.push_back(std::move(self));
            }
        }
        addChildren(current->globals, 0, 2);
        addLuaLibraries(1);
        for (const auto& file : luaFiles)
            if (file.get() != current) addChildren(file->globals, LuaSymbol::SYMBOL_GLOBAL, 1);
        addChildren(current->tokens, 0, 1);
    } else if (documentMode == MODE_CONSOLE) {
        addLuaLibraries(0);
        for (const auto& file : luaFiles) addChildren(file->globals, LuaSymbol::SYMBOL_GLOBAL, 0);
    } else if (documentMode == MODE_XML) {
        if (currentSchemaFile && currentSchemaFile->root) {
            const XmlSymbol* schemaRoot = currentSchemaFile->root;
            if (const XmlSymbol* start = xmlStartNode(path)) {
                // Retraces the document node's path in the schema. The chain is collected from the
                // node outwards, then walked from the outermost name inwards, going on from the
                // type definition where a schema node has one. A name the schema does not know
                // ends the walk, and no schema elements are offered.
                std::vector<const XmlSymbol*> chain;
                for (const XmlSymbol* node = start; node && !(node->kind & XmlSymbol::XML_ROOT); node = node->parent)
                    chain.push_back(node);
                const XmlSymbol* reached = schemaRoot;
                for (auto it = chain.rbegin(); it != chain.rend() && reached; ++it) {
                    const XmlSymbol* child = reached->findChild((*it)->name);
                    reached = child ? (child->typeDefinition ? child->typeDefinition : child) : nullptr;
                }
                if (reached)
                    for (const XmlSymbol* child : reached->children)
                        if (child->kind & XmlSymbol::XML_ELEMENT) out.emplace_back(child);
            } else {
                for (const XmlSymbol* child : schemaRoot->children) out.emplace_back(child);
            }
        }
        for (const Snippet& snippet : xmlSnippets)
            if (snippet.scope.empty()) out.emplace_back(&snippet, 0);
    } else if (documentMode == MODE_XML_CODE_INJECTION) {
        if (currentBlock && currentBlock->insertPoint)
            for (const ShaderSymbol* child : currentBlock->insertPoint->children)
                if (!(child->kind & ShaderSymbol::SHADER_INSERT_POINT)) out.emplace_back(child);
        if (currentShaderFile)
            for (const ShaderSymbol* child : currentShaderFile->root.children) out.emplace_back(child);
        for (const ShaderSymbol* child : shaderExports.children) out.emplace_back(child);
        // Built-in structures stay out of the root list; gatherMemberCandidates uses them to find
        // the members of a variable with the same name.
        for (const ShaderSymbol* child : shaderBuiltins.children)
            if (!(child->kind & shaderStructure)) out.emplace_back(child);
    }
    // computeCompletion compares this node with the present one to tell when these names no longer
    // apply.
    if (documentMode == MODE_XML) level.startNode = xmlStartNode(path);
    identityOrder(level);
    completionLevels.push_back(std::move(level));
}

const XmlSymbol* SymbolDatabase::xmlStartNode(const SymbolPath& path) const {
    if (!currentXmlNode) return nullptr;
    // On the node's own name, or with a path that names it (the caret in its start tag), the
    // node is what is completed: its parent says what may stand there.
    const int64_t caret = path.position;
    // Both ends count: a name of 4 letters at 10 covers carets 10 to 14, so the place right after
    // the last letter still belongs to it.
    const bool onName = caret >= currentXmlNode->position &&
                        caret <= int64_t(currentXmlNode->position) + int64_t(currentXmlNode->name.size());
    const bool namedFirst = !path.parts.empty() && path.parts[0].name == currentXmlNode->name;
    if ((onName || namedFirst) && currentXmlNode->parent) return currentXmlNode->parent;
    return currentXmlNode;
}

// Expands the best candidates of the last level into a new level of their members. The reference
// previous must not be used after the push_back at the end, which may move the levels in memory.
void SymbolDatabase::gatherMemberCandidates(const SymbolPathPart& part) {
    if (completionLevels.empty()) return;
    CompletionLevel level;
    level.depth = static_cast<int32_t>(completionLevels.size());
    const CompletionLevel& previous = completionLevels.back();
    auto& out = level.candidates;
    const char separator = part.separator;

    if (documentMode == MODE_LUA || documentMode == MODE_CONSOLE) {
        // After "." static children get priority 1 and the others 0; after ":" the exclusive or
        // turns that round. Both kinds stay in the list and only their order differs.
        const uint32_t notDot = separator != '.' ? 1 : 0;
        auto priorityOf = [&](const LuaSymbol* child) {
            return ((child->flags & LuaSymbol::SYMBOL_STATIC) ? 1u : 0u) ^ notDot;
        };
        int considered = 0;
        bool exactSeen = false;
        // Follows the ranking: at most three Lua candidates are expanded, and once an exact match
        // is seen the first inexact one ends the loop. The members of "foo" are then not mixed
        // with those of "food".
        for (uint32_t index : previous.order) {
            const CompletionCandidate& candidate = previous.candidates[index];
            if (candidate.source != CompletionCandidate::SOURCE_LUA || !candidate.symbol) continue;
            if (considered == 3) break;
            const bool exact = (candidate.sortKey & CompletionCandidate::MATCH_EXACT) != 0;
            if (exactSeen && !exact) break;
            exactSeen = exactSeen || exact;
            ++considered;

            const auto* resolved = static_cast<const LuaSymbol*>(candidate.symbol);
            if (resolved->typeBits & LuaSymbol::TYPE_FUNCTION) {
                // A function is replaced by what it returns. Its first return child decides: a
                // table is taken itself, and one named self stands for the function's parent.
                for (const LuaSymbol* child : resolved->children)
                    if (child->flags & LuaSymbol::SYMBOL_RETURN) {
                        if (child->typeBits & LuaSymbol::TYPE_TABLE)
                            resolved = child;
                        else if (child->name == "self" && resolved->parent)
                            resolved = resolved->parent;
                        break;
                    }
            }
            if (!(resolved->typeBits & LuaSymbol::TYPE_TABLE)) continue;
            // Own members hide inherited ones of the same lower-case name. Two base classes are
            // not compared with each other here; computeCompletion drops exact repeats from the
            // ranks it lists.
            std::unordered_set<std::string_view> own;
            for (const LuaSymbol* child : resolved->children)
                if (child->flags & memberFlags) {
                    out.emplace_back(child, priorityOf(child));
                    own.insert(child->lowerName);
                }
            // Each class at most once: a class that names itself, directly or through others,
            // must not keep the walk going.
            std::vector<std::string> work = resolved->classNames;
            // resolved starts in the set, so a base class that leads back to it adds nothing.
            std::unordered_set<const LuaSymbol*> visited{resolved};
            while (!work.empty()) {
                const std::string className = std::move(work.back());
                work.pop_back();
                auto it = classMap.find(className);
                if (it == classMap.end() || !visited.insert(it->second).second) continue;
                for (const LuaSymbol* child : it->second->children)
                    if ((child->flags & memberFlags) && !own.count(child->lowerName))
                        out.emplace_back(child, priorityOf(child));
                work.insert(work.end(), it->second->classNames.begin(), it->second->classNames.end());
            }
        }
    } else if (documentMode == MODE_XML) {
        const uint16_t wanted = separator == '#'   ? XmlSymbol::XML_ATTRIBUTE
                                : separator == '>' ? XmlSymbol::XML_VALUE
                                                   : XmlSymbol::XML_ELEMENT;
        // Only the top-ranked candidate is expanded. When it is a snippet, or there is none, just
        // the unscoped snippets below are offered.
        if (!previous.order.empty()) {
            const CompletionCandidate& first = previous.candidates[previous.order[0]];
            if (first.source == CompletionCandidate::SOURCE_XML && first.symbol) {
                const auto* symbol = static_cast<const XmlSymbol*>(first.symbol);
                for (const XmlSymbol* child : symbol->children)
                    if (child->kind & wanted) out.emplace_back(child);
                if (symbol->typeDefinition)
                    for (const XmlSymbol* child : symbol->typeDefinition->children)
                        if (child->kind & wanted) out.emplace_back(child);
                for (const Snippet& snippet : xmlSnippets)
                    if (snippet.scope == symbol->name) out.emplace_back(&snippet, 0);
            }
        }
        for (const Snippet& snippet : xmlSnippets)
            if (snippet.scope.empty()) out.emplace_back(&snippet, 0);
    } else if (documentMode == MODE_XML_CODE_INJECTION) {
        bool exactSeen = false;
        // There is no limit of three as in the Lua branch: until an exact match is seen, the
        // members of each shader candidate are gathered.
        for (uint32_t index : previous.order) {
            const CompletionCandidate& candidate = previous.candidates[index];
            if (candidate.source != CompletionCandidate::SOURCE_SHADER || !candidate.symbol) continue;
            const bool exact = (candidate.sortKey & CompletionCandidate::MATCH_EXACT) != 0;
            if (exactSeen && !exact) break;
            exactSeen = exactSeen || exact;
            for (const ShaderSymbol* child : static_cast<const ShaderSymbol*>(candidate.symbol)->children) {
                out.emplace_back(child);
                // The structure is looked up by the variable's own name, and its members join the
                // same level, next to the variable.
                if (!(child->kind & ShaderSymbol::SHADER_VARIABLE)) continue;
                for (const ShaderSymbol* structure : shaderBuiltins.children)
                    if ((structure->kind & shaderStructure) && structure->name == child->name) {
                        for (const ShaderSymbol* member : structure->children) out.emplace_back(member);
                        break;
                    }
            }
        }
    }
    identityOrder(level);
    completionLevels.push_back(std::move(level));
}

// ---------------------------------------------------------------------------------------------
// Insertion

std::string SymbolDatabase::buildInsertText(const CompletionItem& item) {
    // The item's id leads back to its candidate in the ring, and the lock keeps computeCompletion
    // from refilling that slot meanwhile.
    std::lock_guard<CriticalSection> guard(databaseLock);
    const CompletionCandidate* entry = resultEntry(item.id);
    if (!entry || entry->source == CompletionCandidate::SOURCE_NONE || !entry->symbol) return {};
    const std::string& name = entry->name;
    switch (entry->source) {
        case CompletionCandidate::SOURCE_LUA: {
            const auto* lua = static_cast<const LuaSymbol*>(entry->symbol);
            if (!(lua->typeBits & LuaSymbol::TYPE_FUNCTION)) return name;
            // With parameters the caret mark $0 goes between the brackets; without them it is left
            // out and the text ends after the closing one.
            const bool hasParameters = std::any_of(lua->children.begin(), lua->children.end(), [](const LuaSymbol* c) {
                return (c->flags & LuaSymbol::SYMBOL_PARAMETER) != 0;
            });
            return name + (hasParameters ? "($0)" : "()");
        }
        case CompletionCandidate::SOURCE_SNIPPET:
            return static_cast<const Snippet*>(entry->symbol)->body;
        case CompletionCandidate::SOURCE_XML: {
            const auto* xml = static_cast<const XmlSymbol*>(entry->symbol);
            if (xml->kind & XmlSymbol::XML_ATTRIBUTE) {
                // The default becomes the first placeholder: a name width with default 10 gives
                // width="${1:10}"$0.
                if (!xml->defaultValue.empty()) return name + "=\"${1:" + xml->defaultValue + "}\"$0";
                return name + "=\"$0\"";
            }
            if (xml->kind & XmlSymbol::XML_ELEMENT) {
                auto hasAttribute = [](const XmlSymbol* node) {
                    return node && std::any_of(node->children.begin(), node->children.end(), [](const XmlSymbol* c) {
                               return (c->kind & XmlSymbol::XML_ATTRIBUTE) != 0;
                           });
                };
                // An element that can take attributes, itself or through its type, becomes a
                // self-closing tag with the caret where they go. Otherwise the caret lands between
                // a start and an end tag.
                if (hasAttribute(xml) || hasAttribute(xml->typeDefinition)) return "<" + name + "$0 />";
                return "<" + name + ">$0</" + name + ">";
            }
            if (xml->kind & XmlSymbol::XML_VALUE) return xml->defaultValue + name;
            return {};
        }
        case CompletionCandidate::SOURCE_SHADER: {
            const auto* shader = static_cast<const ShaderSymbol*>(entry->symbol);
            if (!(shader->kind & ShaderSymbol::SHADER_FUNCTION)) return name;
            return name + (shader->children.empty() ? "()" : "($0)");
        }
        default:
            return {};
    }
}
