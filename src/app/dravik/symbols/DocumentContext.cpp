// The current document and what derives from it: the Lua scope and XML node at the caret, the
// XML caret context, the document outline, and the look-ups of definitions and functions.
#include <algorithm>
#include <deque>
#include <mutex>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

namespace {

// Both ends count, so a caret right behind the last character is still inside: position 10 with
// length 5 holds carets 10 to 15. Two neighbours that touch therefore both contain the caret on
// their border, and the caller's loop decides which one wins. The sum is made in 64 bits so that a
// large position plus length cannot overflow.
template <typename Node>
bool containsInclusive(const Node& node, int32_t caret) {
    return node.position <= caret && int64_t(caret) <= int64_t(node.position) + node.length;
}

// The name of the topmost ancestor: a globals root is named after its file.
std::string topmostName(const LuaSymbol* symbol) {
    while (symbol->parent) symbol = symbol->parent;
    return symbol->name;
}

// The callers hold databaseLock during the copy, because the symbol belongs to a tree that a
// re-read can replace. Children left in out from an earlier look-up are dropped first.
void copyOut(const LuaSymbol& symbol, LuaSymbol& out) {
    out.clearChildren();
    symbol.copyTo(out);
}

// The functions that get outline nodes right below a symbol, in outline order: tables, generated
// members and the parser's stand-ins for missing names give none of their own, their functions
// come up a level.
void outlineFunctions(const LuaSymbol& symbol, std::vector<const LuaSymbol*>& out) {
    for (const LuaSymbol* child : symbol.children) {
        // Skipped with everything below them: functions under a parameter or return entry do not
        // come up a level.
        if (child->flags & (LuaSymbol::SYMBOL_PARAMETER | LuaSymbol::SYMBOL_RETURN)) continue;
        // For a plain table M holding a function f, the recursion puts f itself into out, at the
        // place where M stood among its siblings.
        if (!(child->typeBits & LuaSymbol::TYPE_FUNCTION) || (child->flags & LuaSymbol::SYMBOL_GENERATED) ||
            isStandInName(child->name))
            outlineFunctions(*child, out);
        else
            out.push_back(child);
    }
}

// The places of a node among its siblings on the way from the root down to it; false when the
// node is not in that outline.
bool outlinePlaces(const DocumentOutlineNode& parent, const DocumentOutlineNode& node,
                   std::vector<const DocumentOutlineNode*>& chain, std::vector<size_t>& places) {
    // Nodes are compared by address, so the node has to be a reference into this very tree; an
    // equal copy is not found. On success chain and places keep one entry per level, outermost
    // first.
    for (size_t i = 0; i < parent.children.size(); ++i) {
        chain.push_back(&parent.children[i]);
        places.push_back(i);
        if (&parent.children[i] == &node || outlinePlaces(parent.children[i], node, chain, places)) return true;
        // Undoes the two pushes of a branch that did not lead to the node, so only the real way
        // down remains.
        chain.pop_back();
        places.pop_back();
    }
    return false;
}

}  // namespace

// Drops what points into the previous document's trees. The path and documentMode are left alone,
// so the caller sets those itself, and it holds databaseLock meanwhile.
void SymbolDatabase::forgetCurrentDocument() {
    emptyTreeReferences();
    currentLuaFile = nullptr;
    currentXmlFile = nullptr;
    currentSchemaFile = nullptr;
    currentXmlNode = nullptr;
    xmlNodes.clear();
    currentShaderFile = nullptr;
}

void SymbolDatabase::setCurrentDocument(std::string_view path, int32_t caretPosition) {
    {
        // The lock covers only this block, since updateXmlCaret at the end takes databaseLock
        // itself.
        std::lock_guard<CriticalSection> guard(databaseLock);
        currentDocumentPath = std::string(path);
        std::string extension;
        PathUtil::getExtension(path, extension);
        // Lower case makes a name ending in ".LUA" count as Lua too.
        StringUtil::toLower(extension);
        if (extension == ".lua")
            documentMode = MODE_LUA;
        else if (extension == ".xml" || extension == ".scena")
            documentMode = MODE_XML;
        else
            documentMode = MODE_NONE;
        // Has to come before the indexes are filled below. With MODE_NONE nothing is filled
        // afterwards, so no file is current.
        forgetCurrentDocument();

        if (documentMode == MODE_LUA) {
            currentLuaFile = getLuaFile(path);
            // A breadth-first walk that starts with the children of globals, so the root itself
            // never gets into the index.
            std::deque<LuaSymbol*> work(currentLuaFile->globals->children.begin(),
                                        currentLuaFile->globals->children.end());
            while (!work.empty()) {
                LuaSymbol* symbol = work.front();
                work.pop_front();
                // A symbol with a negative position has no place in the text and is not indexed,
                // but its children are still walked and may have one.
                if (symbol->position >= 0) positionedSymbols.push_back(symbol);
                work.insert(work.end(), symbol->children.begin(), symbol->children.end());
            }
            // The stable sort keeps the walk's order for equal positions, so an outer symbol stays
            // ahead of an inner one that starts at the same place.
            std::stable_sort(positionedSymbols.begin(), positionedSymbols.end(),
                             [](const LuaSymbol* a, const LuaSymbol* b) { return a->position < b->position; });
            // Filling from the sorted list leaves functionScopes in ascending position too.
            // updateScope relies on that order, and currentScope is an index into this list.
            for (LuaSymbol* symbol : positionedSymbols)
                if (symbol->typeBits & LuaSymbol::TYPE_FUNCTION) functionScopes.push_back(symbol);
        } else if (documentMode == MODE_XML) {
            currentXmlFile = getXmlFile(path);
            if (!currentXmlFile->schemaKey.empty()) currentSchemaFile = getXmlFile(currentXmlFile->schemaKey);
            currentShaderFile = currentXmlFile->shaderFile;
            std::deque<XmlSymbol*> work(currentXmlFile->root->children.begin(), currentXmlFile->root->children.end());
            while (!work.empty()) {
                XmlSymbol* node = work.front();
                work.pop_front();
                xmlNodes.push_back(node);
                work.insert(work.end(), node->children.begin(), node->children.end());
            }
            std::stable_sort(xmlNodes.begin(), xmlNodes.end(),
                             [](const XmlSymbol* a, const XmlSymbol* b) { return a->position < b->position; });
        }
    }
    updateXmlCaret(caretPosition);
}

// Finds the innermost function around the caret for Lua. It takes no lock of its own, so
// databaseLock has to be held by the caller, as findDefinition does.
void SymbolDatabase::updateScope(const SymbolPath& path) {
    if (documentMode == MODE_LUA) {
        const int32_t caret = path.position;
        int32_t scope = -1;
        for (size_t i = 0; i < functionScopes.size(); ++i) {
            const LuaSymbol* function = functionScopes[i];
            // The list is sorted by position, so no later function can hold the caret either.
            if (function->position > caret) break;
            // Both ends are exclusive here: a function at 100 with length 50 covers carets 101 to
            // 149. Later hits replace earlier ones, and as functions nest, the last hit is the
            // innermost. With an inner function at 120 of length 20, caret 130 gives the inner one
            // and caret 145 the outer one.
            if (function->position < caret && int64_t(caret) < int64_t(function->position) + function->length)
                scope = static_cast<int32_t>(i);
        }
        // Levels are kept while the caret stays in the same function and are dropped only when the
        // scope changes.
        if (scope != currentScope) {
            currentScope = scope;
            completionLevels.clear();
        }
    } else if (documentMode == MODE_XML && path.parts.size() == 1) {
        completionLevels.clear();
    }
}

// Reports the caret's place with two paths: the nearest listed node at or above it, and in the
// text the exact node, which may itself be unlisted.
void SymbolDatabase::sendXmlContext() {
    const XmlSymbol* listed = currentXmlNode;
    while (listed && !(listed->filterFlags & XmlSymbol::FILTER_LISTED)) listed = listed->parent;
    // Also covers a null currentXmlNode, which is dereferenced further down.
    if (!listed) return;
    auto* event = new NavigationSymbolEvent(EVT_XML_CONTEXT);
    event->node.path = SymbolPath(*listed);
    event->node.kind = DocumentOutlineNode::KIND_XML_NODE;
    event->text = SymbolPath(*currentXmlNode).toString();
    // requestLock guards notifyWindow. It is taken here while updateXmlCaret already holds
    // databaseLock, so code that needs both must keep this order or risk a deadlock. A queued
    // event belongs to the window; without a window it is deleted here.
    std::lock_guard<CriticalSection> guard(requestLock);
    if (notifyWindow)
        notifyWindow->QueueEvent(event);
    else
        delete event;
}

// Moves currentXmlNode to the deepest node at the caret, then switches between XML and shader code
// mode. The search starts from the previous node, climbing only as far as needed before it
// descends again, which keeps small caret moves cheap.
void SymbolDatabase::updateXmlCaret(int32_t caret) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (documentMode != MODE_XML && documentMode != MODE_XML_CODE_INJECTION) return;
    bool nodeChanged = false;
    XmlSymbol* found = currentXmlNode;
    bool searched = true;
    if (currentXmlFile) {
        const XmlSymbol* root = currentXmlFile->root;
        found = nullptr;
        if (currentXmlNode) {
            XmlSymbol* up = currentXmlNode;
            while (up && up != root && !containsInclusive(*up, caret)) up = up->parent;
            // The caret has left the whole top-level node. The node is forgotten without an event
            // and the descent is skipped; the next call starts again from the root's children.
            if (!up || up == root) {
                currentXmlNode = nullptr;
                nodeChanged = true;
                searched = false;
            } else {
                found = up;
            }
        } else {
            for (XmlSymbol* child : root->children)
                if (containsInclusive(*child, caret)) {
                    found = child;
                    break;
                }
            if (!found) searched = false;
        }
        while (found) {
            XmlSymbol* inner = nullptr;
            // There is no break, so the last match wins: with siblings at 10 to 15 and 15 to 20,
            // caret 15 picks the second. The search among the root's children above stops at the
            // first match instead.
            for (XmlSymbol* child : found->children)
                if (containsInclusive(*child, caret)) inner = child;
            if (!inner) break;
            found = inner;
        }
    }
    if (searched && found != currentXmlNode) {
        // Set before the call because sendXmlContext reads currentXmlNode.
        currentXmlNode = found;
        sendXmlContext();
        nodeChanged = true;
    }
    if (nodeChanged) completionLevels.clear();

    if (currentShaderFile) {
        if (currentBlock && containsInclusive(*currentBlock, caret)) return;
        // Remembered before the block is left, so going straight from one block into another
        // counts as no change of mode and keeps the levels.
        const int32_t modeBefore = documentMode;
        if (currentBlock) {
            // Back to plain XML first; if no block below holds the caret, this mode stays.
            currentBlock = nullptr;
            documentMode = MODE_XML;
        }
        for (CodeInjectionBlock& block : currentShaderFile->blocks)
            if (containsInclusive(block, caret)) {
                currentBlock = &block;
                documentMode = MODE_XML_CODE_INJECTION;
                break;
            }
        // Levels gathered in the other mode offer XML names in shader code, or the reverse.
        if (documentMode != modeBefore) completionLevels.clear();
    }
}

void SymbolDatabase::buildDocumentOutline(DocumentOutlineNode& root, std::string& text) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    text = currentDocumentPath;
    if (documentMode == MODE_LUA && currentLuaFile) {
        // A lambda cannot name itself, so it receives itself as its first argument in order to
        // recurse.
        auto visit = [](auto& self, const LuaSymbol& symbol, DocumentOutlineNode& parent) -> void {
            std::vector<const LuaSymbol*> functions;
            outlineFunctions(symbol, functions);
            parent.children.reserve(parent.children.size() + functions.size());
            for (const LuaSymbol* function : functions) {
                DocumentOutlineNode node;
                node.path = SymbolPath(*function);
                node.kind = (function->flags & LuaSymbol::SYMBOL_STATIC) ? DocumentOutlineNode::KIND_STATIC_FUNCTION
                                                                        : DocumentOutlineNode::KIND_FUNCTION;
                node.text = function->name;
                // The subtree is completed while the node is still local, then moved into its
                // parent as a whole.
                self(self, *function, node);
                parent.children.push_back(std::move(node));
            }
        };
        visit(visit, *currentLuaFile->globals, root);
    } else if ((documentMode == MODE_XML || documentMode == MODE_XML_CODE_INJECTION) && currentXmlFile &&
               !currentXmlFile->root->children.empty()) {
        // Children vectors are reserved before filling, so the queued node references stay valid.
        std::deque<std::pair<DocumentOutlineNode*, const XmlSymbol*>> work{{&root, currentXmlFile->root->children[0]}};
        // The document element gets no node of its own: its listed children go directly below the
        // outline's root.
        while (!work.empty()) {
            auto [outline, xml] = work.front();
            work.pop_front();
            outline->children.reserve(outline->children.size() + xml->children.size());
            for (const XmlSymbol* child : xml->children) {
                // Unlike the Lua outline, nothing comes up a level here: an unlisted node hides
                // its whole subtree.
                if (!(child->filterFlags & XmlSymbol::FILTER_LISTED)) continue;
                DocumentOutlineNode node;
                node.path = SymbolPath(*child);
                node.kind = (child->filterFlags & XmlSymbol::FILTER_COLLAPSED) ? DocumentOutlineNode::KIND_XML_NODE_COLLAPSED
                                                                               : DocumentOutlineNode::KIND_XML_NODE;
                node.text = child->documentation.empty() ? child->name : child->documentation;
                outline->children.push_back(std::move(node));
                if (!child->children.empty()) work.emplace_back(&outline->children.back(), child);
            }
        }
    }
}

// Takes no lock and returns a pointer into the live tree, so databaseLock must be held for as long
// as the result is used.
const LuaSymbol* SymbolDatabase::findOutlineSymbol(const DocumentOutlineNode& root,
                                                   const DocumentOutlineNode& node) const {
    if (documentMode != MODE_LUA || !currentLuaFile || !currentLuaFile->globals) return nullptr;
    if (!node.path.parts.empty()) {
        const LuaSymbol* found = currentLuaFile->resolvePath(node.path, classMap, nullptr);
        // A path that leads to globals itself names no outline entry.
        return found == currentLuaFile->globals ? nullptr : found;
    }
    // A function under a key that is no name (t["("]) has no path that could be written: it is
    // the one at the node's place in the walk that made the outline, while its name still agrees.
    std::vector<const DocumentOutlineNode*> chain;
    std::vector<size_t> places;
    if (!outlinePlaces(root, node, chain, places)) return nullptr;
    const LuaSymbol* symbol = currentLuaFile->globals;
    // Repeats the outline's walk by index: places 1, 0 mean the second function below globals,
    // then the first one inside it.
    for (size_t level = 0; level < places.size(); ++level) {
        std::vector<const LuaSymbol*> functions;
        outlineFunctions(*symbol, functions);
        // If the source was re-read since the outline was made, a missing index or a different
        // name gives null rather than some other function.
        if (places[level] >= functions.size() || functions[places[level]]->name != chain[level]->text) return nullptr;
        symbol = functions[places[level]];
    }
    return symbol;
}

// The first source that knows the path wins: the engine API if asked for first, then the current
// file with its scope, the other Lua files, and finally the engine API and the builtins. filePath
// is written only for hits in Lua files; for the engine API and the builtins it keeps the caller's
// value.
bool SymbolDatabase::findDefinition(const SymbolPath& path, LuaSymbol& out, std::string& filePath,
                                    bool engineApiFirst) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (engineApiFirst)
        if (const LuaSymbol* found = engineApiFile.resolvePath(path, classMap, nullptr)) {
            copyOut(*found, out);
            return true;
        }
    if (currentLuaFile) {
        // Position 0 stands for no caret, and the scope found earlier stays in use.
        if (path.position != 0) updateScope(path);
        const LuaSymbol* scope = currentScope >= 0 && size_t(currentScope) < functionScopes.size()
                                     ? functionScopes[size_t(currentScope)]
                                     : nullptr;
        if (const LuaSymbol* found = currentLuaFile->resolvePath(path, classMap, scope)) {
            // A name the current file knows without a position, and which is no binding, ends the
            // search here; the other files are not asked.
            if (found->position == -1 && !(found->flags & LuaSymbol::SYMBOL_BINDING)) return false;
            copyOut(*found, out);
            auto byId = luaFilesById.find(found->fileId);
            filePath = byId != luaFilesById.end() ? byId->second->path : topmostName(found);
            return true;
        }
    }
    // Overwritten in every round, so after the loop it speaks for the last file only. If the first
    // of three files knows the name without a position and the third does not know it, this is
    // null and the search goes on.
    const LuaSymbol* last = nullptr;
    for (const auto& file : luaFiles) {
        // Another file's locals are out of reach: only its globals are looked into.
        last = file->resolvePath(path, classMap, nullptr, true);
        if (last && last->position != -1) {
            copyOut(*last, out);
            filePath = topmostName(last);
            return true;
        }
    }
    // As the editors have always behaved: a name the last file declares without a position
    // ends the search.
    if (last) return false;
    // With engineApiFirst the engine API has already been asked above, and the builtins are not
    // consulted at all.
    if (!engineApiFirst) {
        const LuaSymbol* found = engineApiFile.resolvePath(path, classMap, nullptr);
        if (!found) found = builtinsFile.resolvePath(path, classMap, nullptr);
        if (found) {
            copyOut(*found, out);
            return true;
        }
    }
    return false;
}

// Finds the function with the greatest start at or before the position. Its length is not looked
// at: with functions at 10 and 50, position 45 gives the one at 10 even if that ended at 30.
bool SymbolDatabase::findFunctionAt(std::string_view filePath, int32_t position, LuaSymbol& out) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    SymbolFile* file = getLuaFile(filePath);
    const LuaSymbol* best = nullptr;
    std::deque<const LuaSymbol*> work(file->globals->children.begin(), file->globals->children.end());
    while (!work.empty()) {
        const LuaSymbol* symbol = work.front();
        work.pop_front();
        if ((symbol->typeBits & LuaSymbol::TYPE_FUNCTION) && symbol->position >= 0 && symbol->position <= position &&
            (!best || symbol->position > best->position)) {
            best = symbol;
            // No other start can be closer than an exact one, so the walk can end.
            if (symbol->position == position) break;
        }
        work.insert(work.end(), symbol->children.begin(), symbol->children.end());
    }
    if (!best) return false;
    copyOut(*best, out);
    return true;
}

// Resolves the name by running a completion at its position and accepting the first item if its
// text equals the last part of the path. The caret node is moved for this and put back at the end.
bool SymbolDatabase::resolveXmlSymbol(const SymbolPath& path, XmlSymbol& out) {
    XmlSymbol* rememberedNode = nullptr;
    {
        // The schema pointer is the worker's to change: read it under the lock.
        std::lock_guard<CriticalSection> guard(databaseLock);
        if (!currentSchemaFile || path.parts.empty()) return false;
        rememberedNode = currentXmlNode;
        // Emptied here because updateXmlCaret keeps the levels when the caret stays in the same
        // node.
        completionLevels.clear();
    }
    updateXmlCaret(path.position);
    std::vector<CompletionItem> items;
    computeCompletion(path, items);
    bool result = false;
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (!items.empty() && items[0].text == path.parts.back().name) {
        // A matching text is enough for true; out is filled only if the entry comes from the XML
        // source and has a symbol.
        result = true;
        const CompletionCandidate* entry = resultEntry(items[0].id);
        if (entry && entry->source == CompletionCandidate::SOURCE_XML && entry->symbol)
            static_cast<const XmlSymbol*>(entry->symbol)->copyTo(out);
    }
    // The node is put back only while it still belongs to the document (a re-read in between
    // freed the old tree and cleared the index).
    if (std::find(xmlNodes.begin(), xmlNodes.end(), rememberedNode) != xmlNodes.end() || !rememberedNode)
        currentXmlNode = rememberedNode;
    return result;
}
