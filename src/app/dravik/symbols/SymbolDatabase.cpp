#include "app/dravik/symbols/SymbolDatabase.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "base/FileUtil.h"

// ---------------------------------------------------------------------------------------------
// SymbolFile

SymbolFile::~SymbolFile() {
    delete globals;
    delete tokens;
}

namespace {

// A child of that name and flags (mask 0: any) that is not a return value: a return value only
// names what a function gives back, and a path goes on through the local or member it names.
const LuaSymbol* findPathPart(const LuaSymbol* parent, std::string_view name, uint16_t mask) {
    const LuaSymbol* found = parent->findChildWithFlags(name, mask);
    if (!found || !(found->flags & LuaSymbol::SYMBOL_RETURN)) return found;
    for (const LuaSymbol* child : parent->children)
        if (child->name == name && !(child->flags & LuaSymbol::SYMBOL_RETURN) && (mask == 0 || (child->flags & mask)))
            return child;
    return nullptr;
}

}  // namespace

LuaSymbol* SymbolFile::resolvePath(const SymbolPath& symbolPath, const ClassMap& classMap, const LuaSymbol* scope,
                                   bool globalsOnly) const {
    if (!globals) return nullptr;
    if (symbolPath.parts.empty()) return globals;
    constexpr uint16_t anyDeclared = LuaSymbol::SYMBOL_LOCAL | LuaSymbol::SYMBOL_GLOBAL;
    uint16_t mask = globalsOnly ? LuaSymbol::SYMBOL_GLOBAL : anyDeclared;
    const LuaSymbol* current = globals;
    for (size_t i = 0; i < symbolPath.parts.size(); ++i) {
        const SymbolPathPart& part = symbolPath.parts[i];
        const LuaSymbol* found = nullptr;
        bool fromScope = false;
        if (i == 0 && scope) {
            if (part.name == "self") {
                found = scope->parent;
            } else {
                // As Lua scopes names: the function at the caret, then the functions around it.
                for (const LuaSymbol* enclosing = scope; enclosing && !found && !(enclosing->flags & LuaSymbol::SYMBOL_ROOT);
                     enclosing = enclosing->parent)
                    if (enclosing == scope || (enclosing->typeBits & LuaSymbol::TYPE_FUNCTION))
                        found = findPathPart(enclosing, part.name, mask);
            }
            fromScope = found != nullptr;
        }
        if (!found) found = findPathPart(current, part.name, mask);
        if (!found) {
            // Up the class chain; a chain that comes back to a class already searched ends.
            std::unordered_set<const LuaSymbol*> visited{current};
            const LuaSymbol* cls = current;
            while (!found) {
                const LuaSymbol* next = nullptr;
                for (const std::string& className : cls->classNames) {
                    auto it = classMap.find(className);
                    if (it != classMap.end()) {
                        next = it->second;
                        break;
                    }
                }
                if (!next || !visited.insert(next).second) return nullptr;
                found = findPathPart(next, part.name, mask);
                cls = next;
            }
        }
        current = found;
        if (fromScope)
            mask = anyDeclared;
        else
            mask = part.separator == '.' ? LuaSymbol::SYMBOL_STATIC : 0;
    }
    return const_cast<LuaSymbol*>(current);
}

// ---------------------------------------------------------------------------------------------
// XmlSymbolFile

XmlSymbolFile::XmlSymbolFile(std::string_view filePath)
    : path(filePath),
      modificationTime(FileUtil::getModificationTime(filePath)),
      root(new XmlSymbol(filePath, XmlSymbol::XML_ROOT)) {}

XmlSymbolFile::~XmlSymbolFile() {
    if (root) root->release();
}

// ---------------------------------------------------------------------------------------------
// SymbolDatabase: life

SymbolDatabase& SymbolDatabase::instance() {
    static SymbolDatabase database;
    return database;
}

SymbolDatabase::SymbolDatabase() {
    builtinsFile.globals = new LuaSymbol(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    engineApiFile.globals = new LuaSymbol(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    symbolFilter = std::make_unique<XmlSymbol>(std::string_view(), 0);
    XmlSymbol::addFilterPath(*symbolFilter, "*.*", false);
    resultRing.assign(resultSlots, std::vector<CompletionCandidate>(resultSlotSize));
    searchThread.start(&SymbolDatabase::searchThreadEntry, this, "Corvane Search Symbols Thread",
                       Thread::priorityUnchanged, 0x100000);
}

SymbolDatabase::~SymbolDatabase() {
    {
        std::lock_guard<CriticalSection> guard(requestLock);
        requests.clear();
    }
    searchThread.stopFlag.store(1);
    requestEvent.signal();
    searchThread.join();
    std::lock_guard<CriticalSection> guard(databaseLock);
    emptyTreeReferences();
    currentLuaFile = nullptr;
    currentXmlFile = currentSchemaFile = nullptr;
    currentXmlNode = nullptr;
    currentShaderFile = nullptr;
    currentBlock = nullptr;
    classMap.clear();
    luaFilesByPath.clear();
    luaFilesById.clear();
    luaFiles.clear();
    xmlFilesByPath.clear();
    xmlFiles.clear();
    shaderFilesByPath.clear();
    shaderFiles.clear();
}

// ---------------------------------------------------------------------------------------------
// Derived state and class map

void SymbolDatabase::dropTreeReferences() {
    // The current page's position index and scopes are emptied whichever tree is replaced: the
    // worker builds them again, or completion on the page would offer no locals and no self
    // until the page is switched away and back.
    if (emptyTreeReferences()) queueOutlineRequest();
}

bool SymbolDatabase::emptyTreeReferences() {
    const bool scopesEmptied = !positionedSymbols.empty() || !functionScopes.empty();
    // Levels and ring entries point into the trees too: a popup reading an older item id after
    // a replacement finds an empty entry.
    clearCompletionState();
    positionedSymbols.clear();
    functionScopes.clear();
    currentScope = -1;
    // The block lives in a shader record's list, which a new read of the document rebuilds; the
    // caret context finds it again.
    currentBlock = nullptr;
    if (documentMode == MODE_XML_CODE_INJECTION) documentMode = MODE_XML;
    return scopesEmptied;
}

void SymbolDatabase::unmapClassesOf(const LuaSymbol* root) {
    if (!root) return;
    for (const LuaSymbol* child : root->children)
        if (child->isClassTable()) {
            auto it = classMap.find(child->name);
            if (it != classMap.end()) classMap.erase(it);
        }
    // Entries of this tree that no longer pass as class tables must not outlive it either.
    for (auto it = classMap.begin(); it != classMap.end();)
        it = it->second->parent == root ? classMap.erase(it) : std::next(it);
}

void SymbolDatabase::mapClassesOf(const LuaSymbol* root) {
    if (!root) return;
    for (LuaSymbol* child : root->children)
        if (child->isClassTable()) classMap.emplace(child->name, child);
}

// ---------------------------------------------------------------------------------------------
// Lua file table

SymbolFile* SymbolDatabase::getLuaFile(std::string_view path) {
    auto it = luaFilesByPath.find(path);
    if (it != luaFilesByPath.end()) return it->second;
    auto file = std::make_unique<SymbolFile>();
    file->path = std::string(path);
    file->id = ++lastFileId;
    file->globals = new LuaSymbol(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, file->id);
    file->tokens = new LuaSymbol(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    SymbolFile* raw = file.get();
    luaFiles.push_back(std::move(file));
    luaFilesByPath.emplace(raw->path, raw);
    luaFilesById[raw->id] = raw;
    return raw;
}

namespace {

// A file's time as SymbolFile keeps it: seconds and the nanoseconds within them (0 and 0 when
// the file is missing, like a new record).
void fileTime(std::string_view path, uint64_t& seconds, uint32_t& nanos) {
    constexpr int64_t perSecond = 1000000000;
    const int64_t total = FileUtil::getModificationTimeNs(path);
    int64_t whole = total / perSecond;
    int64_t part = total % perSecond;
    if (part < 0) {
        part += perSecond;
        --whole;
    }
    seconds = static_cast<uint64_t>(whole);
    nanos = static_cast<uint32_t>(part);
}

}  // namespace

void SymbolDatabase::collectFilesToUpdate(const std::vector<std::string>& paths, std::vector<LuaSymbol*>& roots,
                                          GlobalNameMap& globalNames,
                                          std::vector<std::unique_ptr<SymbolFile>>* erased) {
    selectFilesToUpdate(paths, roots, erased);
    const std::unordered_set<const LuaSymbol*> extracted(roots.begin(), roots.end());
    StoredGlobalsCursor cursor;
    (void)collectStoredGlobals(extracted, globalNames, cursor, std::chrono::steady_clock::time_point::max());
}

void SymbolDatabase::selectFilesToUpdate(const std::vector<std::string>& paths, std::vector<LuaSymbol*>& roots,
                                         std::vector<std::unique_ptr<SymbolFile>>* erased) {
    std::unordered_set<const SymbolFile*> requested;
    for (const std::string& path : paths) requested.insert(getLuaFile(path));
    // A file stored from disk that is gone (deleted in the program, on disk, or since the cache was
    // written) loses its record: its globals would keep the name from the file defining it now.
    // A record never stored from a file (an editor asked about a path) has no time and no symbols.
    bool goneHadGlobals = false;
    std::vector<SymbolFile*> gone;
    for (const auto& file : luaFiles) {
        if (requested.count(file.get())) continue;
        if (file->modificationTime == 0 && file->modificationNanos == 0 && file->globals->children.empty()) continue;
        if (FileUtil::getModificationTimeNs(file->path) != 0) continue;
        gone.push_back(file.get());
        for (const LuaSymbol* child : file->globals->children)
            if (child->flags & LuaSymbol::SYMBOL_GLOBAL) goneHadGlobals = true;
    }
    if (!gone.empty()) eraseLuaFiles(gone, erased);
    // A name the gone file held was dropped from the unchanged files that define it too: an update
    // of the project's files extracts them all again so that they list it. An update of one file
    // marks the others as not yet extracted, so the next update of the project's files (also from
    // the cache, in a later run) does it.
    const bool extractAll = goneHadGlobals && paths.size() >= 2;
    if (goneHadGlobals && !extractAll)
        for (const auto& file : luaFiles)
            if (!requested.count(file.get())) file->modificationTime = file->modificationNanos = 0;

    std::unordered_set<const SymbolFile*> extracted;
    for (const std::string& path : paths) {
        SymbolFile* file = getLuaFile(path);
        if (extracted.count(file)) continue;
        uint64_t seconds = 0;
        uint32_t nanos = 0;
        fileTime(path, seconds, nanos);
        // A missing file whose record still holds symbols (marked above) is extracted as empty.
        const bool unchanged = seconds == file->modificationTime && nanos == file->modificationNanos &&
                               (seconds != 0 || nanos != 0 || file->globals->children.empty());
        if (extractAll || !unchanged) {
            roots.push_back(file->globals);
            extracted.insert(file);
        }
    }
    // With two or more paths every file the request does not name is extracted again too.
    if (paths.size() >= 2)
        for (const auto& file : luaFiles)
            if (!requested.count(file.get())) roots.push_back(file->globals);
}

bool SymbolDatabase::collectStoredGlobals(const std::unordered_set<const LuaSymbol*>& extracted,
                                          GlobalNameMap& globalNames, StoredGlobalsCursor& cursor,
                                          std::chrono::steady_clock::time_point until) {
    // The map names the globals of the files that keep their trees: those of a file extracted
    // again would make its own new globals look defined elsewhere, and the file would lose them.
    constexpr size_t clockEvery = 256;
    size_t sinceClock = 0;
    for (; cursor.file < luaFiles.size(); ++cursor.file, cursor.child = 0) {
        const LuaSymbol* root = luaFiles[cursor.file]->globals;
        if (extracted.count(root)) continue;
        for (; cursor.child < root->children.size(); ++cursor.child) {
            LuaSymbol* child = root->children[cursor.child];
            if (child->flags & LuaSymbol::SYMBOL_GLOBAL) globalNames.emplace(child->name, child);
            if (++sinceClock == clockEvery) {
                sinceClock = 0;
                if (std::chrono::steady_clock::now() >= until) {
                    ++cursor.child;
                    return false;
                }
            }
        }
    }
    return true;
}

bool SymbolDatabase::inLockSlices(uint64_t treesVersion,
                                  const std::function<bool(std::chrono::steady_clock::time_point)>& step) {
    for (bool first = true;; first = false) {
        // Between slices the lock is free for a moment, long enough for a waiting thread to take it.
        if (!first) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::lock_guard<CriticalSection> guard(databaseLock);
        if (luaTreesVersion != treesVersion) return false;
        if (step(std::chrono::steady_clock::now() + lockSlice)) return true;
    }
}

void SymbolDatabase::storeFileSymbols(std::vector<LuaSymbol*>& globalsRoots, std::vector<LuaSymbol*>& tokenRoots,
                                      std::vector<LuaSymbol*>* replaced) {
    auto retire = [replaced](LuaSymbol* root) {
        if (replaced)
            replaced->push_back(root);
        else
            delete root;
    };
    const size_t pairs = std::min(globalsRoots.size(), tokenRoots.size());
    // One rebuild of the current page's outline and scopes for the whole batch.
    bool rebuildCurrent = false;
    for (size_t i = 0; i < pairs; ++i) {
        LuaSymbol* newGlobals = globalsRoots[i];
        LuaSymbol* newTokens = tokenRoots[i];
        if (!newGlobals) {
            if (newTokens != nullptr) delete newTokens;
            continue;
        }
        SymbolFile* file = getLuaFile(newGlobals->name);
        if (emptyTreeReferences()) rebuildCurrent = true;
        if (file->globals != newGlobals) {
            unmapClassesOf(file->globals);
            retire(file->globals);
            file->globals = newGlobals;
        }
        if (file->tokens != newTokens) {
            if (file->tokens) retire(file->tokens);
            file->tokens = newTokens;
        }
        fileTime(file->path, file->modificationTime, file->modificationNanos);
        mapClassesOf(file->globals);
        if (file == currentLuaFile) rebuildCurrent = true;
    }
    if (rebuildCurrent) queueOutlineRequest();
    // The store owns every root handed over, also those without a partner.
    for (size_t i = pairs; i < globalsRoots.size(); ++i) delete globalsRoots[i];
    for (size_t i = pairs; i < tokenRoots.size(); ++i) delete tokenRoots[i];
    globalsRoots.clear();
    tokenRoots.clear();
    cacheDirty = true;
    ++luaTreesVersion;
}

void SymbolDatabase::collectGlobalSymbols(std::vector<LuaSymbol*>& out) {
    for (const char* name : {"collectgarbage", "setLuaErrorHandler", "RemoteProfiler"})
        if (LuaSymbol* symbol = builtinsFile.globals->findChild(name)) out.push_back(symbol);
    for (LuaSymbol* child : engineApiFile.globals->children) out.push_back(child);
    for (const auto& file : luaFiles)
        for (LuaSymbol* child : file->globals->children)
            if (child->flags & LuaSymbol::SYMBOL_GLOBAL) out.push_back(child);
}

void SymbolDatabase::getFileFunctions(std::string_view path, std::vector<std::unique_ptr<LuaSymbol>>& out) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    SymbolFile* file = getLuaFile(path);
    auto copyOut = [&](const LuaSymbol* symbol) {
        auto copy = std::make_unique<LuaSymbol>();
        symbol->copyTo(*copy);
        out.push_back(std::move(copy));
    };
    for (const LuaSymbol* child : file->globals->children) {
        if (child->typeBits & LuaSymbol::TYPE_FUNCTION) copyOut(child);
        for (const LuaSymbol* member : child->children)
            if (member->typeBits & LuaSymbol::TYPE_FUNCTION) copyOut(member);
    }
}

void SymbolDatabase::getFileGlobalNames(std::string_view path, std::vector<std::string>& out) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    SymbolFile* file = getLuaFile(path);
    for (const LuaSymbol* child : file->globals->children)
        if (child->flags & LuaSymbol::SYMBOL_GLOBAL) out.push_back(child->name);
}

bool SymbolDatabase::findShaderSymbol(std::string_view name, ShaderSymbol& out) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    for (const ShaderSymbol* child : shaderExports.children)
        if (child->name == name) {
            child->copyTo(out);
            out.parent = nullptr;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// XML and shader records

XmlSymbolFile* SymbolDatabase::getXmlFile(std::string_view path) {
    auto it = xmlFilesByPath.find(path);
    if (it != xmlFilesByPath.end()) return it->second;
    auto file = std::make_unique<XmlSymbolFile>(path);
    XmlSymbolFile* raw = file.get();
    xmlFiles.push_back(std::move(file));
    xmlFilesByPath.emplace(raw->path, raw);
    return raw;
}

ShaderSymbolFile* SymbolDatabase::getShaderFile(std::string_view path) {
    auto it = shaderFilesByPath.find(path);
    if (it != shaderFilesByPath.end()) return it->second;
    auto file = std::make_unique<ShaderSymbolFile>();
    file->path = std::string(path);
    ShaderSymbolFile* raw = file.get();
    shaderFiles.push_back(std::move(file));
    shaderFilesByPath.emplace(raw->path, raw);
    return raw;
}

// ---------------------------------------------------------------------------------------------
// Erasing records (renames onto an existing path, files that are gone)

void SymbolDatabase::eraseLuaFile(SymbolFile* file) { eraseLuaFiles({file}, nullptr); }

void SymbolDatabase::eraseLuaFiles(const std::vector<SymbolFile*>& files,
                                   std::vector<std::unique_ptr<SymbolFile>>* erased) {
    dropTreeReferences();
    std::unordered_set<const SymbolFile*> doomed(files.begin(), files.end());
    std::unordered_set<const LuaSymbol*> doomedRoots;
    for (SymbolFile* file : files) {
        if (file == currentLuaFile) currentLuaFile = nullptr;
        doomedRoots.insert(file->globals);
        for (const LuaSymbol* child : file->globals->children)
            if (child->isClassTable()) {
                auto it = classMap.find(child->name);
                if (it != classMap.end()) classMap.erase(it);
            }
        luaFilesByPath.erase(file->path);
        auto byId = luaFilesById.find(file->id);
        if (byId != luaFilesById.end() && byId->second == file) luaFilesById.erase(byId);
    }
    // Entries of these trees that no longer pass as class tables must not outlive them either.
    std::erase_if(classMap, [&](const auto& entry) { return doomedRoots.count(entry.second->parent) != 0; });
    // One pass over the table, however many records go (a cache may name thousands of gone files).
    size_t kept = 0;
    for (auto& file : luaFiles) {
        if (!doomed.count(file.get())) {
            luaFiles[kept++] = std::move(file);
        } else if (erased) {
            erased->push_back(std::move(file));
        } else {
            file.reset();
        }
    }
    luaFiles.resize(kept);
    cacheDirty = true;
    ++luaTreesVersion;
}

void SymbolDatabase::eraseXmlFile(XmlSymbolFile* file) {
    if (file == currentXmlFile || file == currentSchemaFile) {
        xmlNodes.clear();
        currentXmlNode = nullptr;
        if (file == currentXmlFile) currentXmlFile = nullptr;
        if (file == currentSchemaFile) currentSchemaFile = nullptr;
    }
    xmlFilesByPath.erase(file->path);
    std::erase_if(xmlFiles, [&](const auto& f) { return f.get() == file; });
}

void SymbolDatabase::eraseShaderFile(ShaderSymbolFile* file) {
    if (file == currentShaderFile) {
        currentShaderFile = nullptr;
        currentBlock = nullptr;
    }
    for (const auto& xml : xmlFiles)
        if (xml->shaderFile == file) xml->shaderFile = nullptr;
    shaderFilesByPath.erase(file->path);
    std::erase_if(shaderFiles, [&](const auto& f) { return f.get() == file; });
}

// ---------------------------------------------------------------------------------------------
// Renames, shifts, clearing

namespace {

// Re-keys records of one path map. A record moved onto a path that another record holds
// replaces that record (erase is called for it first).
template <typename Record, typename Erase>
void rekey(std::map<std::string, Record*, std::less<>>& byPath,
           const std::vector<std::pair<Record*, std::string>>& moves, Erase erase) {
    std::unordered_set<Record*> moving;
    for (const auto& move : moves) moving.insert(move.first);
    for (const auto& move : moves) byPath.erase(move.first->path);
    for (const auto& move : moves) {
        auto existing = byPath.find(move.second);
        if (existing != byPath.end() && !moving.count(existing->second)) erase(existing->second);
        move.first->path = move.second;
        byPath[move.second] = move.first;
    }
}

std::string asFolder(std::string_view path) {
    std::string folder(path);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

template <typename Record>
std::vector<std::pair<Record*, std::string>> plannedMoves(const std::vector<std::unique_ptr<Record>>& records,
                                                          std::string_view oldPath, std::string_view newPath,
                                                          bool isFolder) {
    std::vector<std::pair<Record*, std::string>> moves;
    if (isFolder) {
        const std::string from = asFolder(oldPath);
        const std::string to = asFolder(newPath);
        for (const auto& record : records)
            if (record->path.size() >= from.size() && record->path.compare(0, from.size(), from) == 0)
                moves.emplace_back(record.get(), to + record->path.substr(from.size()));
    } else {
        for (const auto& record : records)
            if (record->path == oldPath) {
                moves.emplace_back(record.get(), std::string(newPath));
                break;
            }
    }
    return moves;
}

}  // namespace

void SymbolDatabase::renameFile(std::string_view oldPath, std::string_view newPath, bool isFolder) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (oldPath == newPath) return;
    ++luaTreesVersion;
    rekey(luaFilesByPath, plannedMoves(luaFiles, oldPath, newPath, isFolder),
          [this](SymbolFile* f) { eraseLuaFile(f); });
    rekey(xmlFilesByPath, plannedMoves(xmlFiles, oldPath, newPath, isFolder),
          [this](XmlSymbolFile* f) { eraseXmlFile(f); });
    rekey(shaderFilesByPath, plannedMoves(shaderFiles, oldPath, newPath, isFolder),
          [this](ShaderSymbolFile* f) { eraseShaderFile(f); });
}

void SymbolDatabase::shiftPositions(std::string_view documentPath, int32_t position, int32_t delta) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (documentPath != currentDocumentPath) return;
    auto shift = [&](auto* node) {
        if (node->position < position) {
            if (int64_t(node->position) + node->length >= position) node->length += delta;
        } else {
            node->position += delta;
        }
    };
    if (documentMode == MODE_LUA) {
        for (LuaSymbol* symbol : positionedSymbols) shift(symbol);
    } else if (documentMode == MODE_XML || documentMode == MODE_XML_CODE_INJECTION) {
        for (XmlSymbol* node : xmlNodes) shift(node);
        if (currentShaderFile)
            for (CodeInjectionBlock& block : currentShaderFile->blocks) {
                if (block.position > position)
                    block.position += delta;
                else if (int64_t(block.position) + block.length >= position)
                    block.length += delta;
            }
    }
}

void SymbolDatabase::clearProjectSymbols() {
    std::lock_guard<CriticalSection> guard(databaseLock);
    // The current page is forgotten with the project's trees; the frame asks for it again once
    // the project's symbols are stored (a rebuild queued now would only find an empty table).
    emptyTreeReferences();
    ++luaTreesVersion;
    currentLuaFile = nullptr;
    classMap.clear();
    luaFilesByPath.clear();
    luaFilesById.clear();
    luaFiles.clear();
    // The engine API's classes are entered again; its tree stays.
    mapClassesOf(engineApiFile.globals);
    currentXmlFile = nullptr;
    currentSchemaFile = nullptr;
    currentXmlNode = nullptr;
    xmlNodes.clear();
    currentShaderFile = nullptr;
    currentBlock = nullptr;
    xmlFilesByPath.clear();
    xmlFiles.clear();
    shaderFilesByPath.clear();
    shaderFiles.clear();
}
