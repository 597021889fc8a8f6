/*
 * Reads Lua files into records that hold the stored text beside the text given to the checker, and
 * turns positions in the second back into positions in the first. A lookup by path compares the
 * file's time with the record's stamp; when they differ, load() reads the bytes and preprocess()
 * rebuilds texts, tables and LuaDoc scan. The position functions only read those tables, so their
 * results hold for the latest load.
 */
#include "app/dravik/analysis/LuaSourceFile.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

#include "app/dravik/symbols/LuaSymbol.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

namespace {

constexpr std::string_view debugMarker = "--#debug";
constexpr std::string_view profileMarker = "--#profile";

}  // namespace

void LuaSourceFile::load() {
    NativeFile file;
    // NativeFile opens regular files only, so a pipe or device named by a require cannot block.
    const int64_t size = file.open(path.c_str(), NativeFile::modeRead, false) ? file.getSize() : -1;
    if (size < 0 || size > maxFileBytes) {
        analysedText.clear();
        rawText.clear();
        lineTable.clear();
        markers.clear();
        modificationTime = 0;
        modificationStamp = 0;
        return;
    }
    // Both times are taken before the bytes are read: a write during the read leaves an older
    // stamp here, so the next lookup sees a difference and loads again.
    modificationTime = FileUtil::getModificationTime(path);
    modificationStamp = FileUtil::getModificationTimeNs(path);
    rawText.assign(static_cast<size_t>(size), '\0');
    if (size > 0) {
        const int32_t got = file.read(rawText.data(), static_cast<uint32_t>(size));
        if (got < 0) {
            if (FileLoaderRegistry::isCorruptError(errno))
                FileLoaderRegistry::instance().notifyIOError(path.c_str(), false);
            rawText.clear();
        } else {
            // A file that shrank after its size was taken returns fewer bytes; without the cut the
            // text would end in zero bytes.
            rawText.resize(static_cast<size_t>(got));
        }
    }
    file.close();
    preprocess();
}

void LuaSourceFile::preprocess() {
    lineTable.clear();
    markers.clear();
    luaDoc.classes.clear();
    luaDoc.functions.clear();
    latin1 = false;
    if (rawText.size() >= 3 && static_cast<unsigned char>(rawText[0]) == 0xEF &&
        static_cast<unsigned char>(rawText[1]) == 0xBB && static_cast<unsigned char>(rawText[2]) == 0xBF)
        rawText.erase(0, 3);
    else
        latin1 = StringUtil::validUtf8Length(rawText.c_str(), rawText.size()) != rawText.size();

    // One pass over the stored text: lines by line feed only, and each marker with the analysed
    // column it leaves behind, so a column maps back by the markers before it on its line only.
    analysedText.clear();
    analysedText.reserve(rawText.size());
    lineTable.push_back({});
    size_t i = 0;
    uint32_t lineStartInAnalysed = 0;
    uint32_t widened = 0;  // bytes an ISO-8859-1 text has gained in UTF-8 so far
    while (i < rawText.size()) {
        const char c = rawText[i];
        if (latin1 && static_cast<unsigned char>(c) >= 0x80) ++widened;
        if (c == '-' && i + 2 < rawText.size() && rawText[i + 1] == '-' && rawText[i + 2] == '#') {
            const std::string_view rest(rawText.data() + i, rawText.size() - i);
            size_t length = 0;
            if (rest.substr(0, debugMarker.size()) == debugMarker)
                length = debugMarker.size();
            else if (rest.substr(0, profileMarker.size()) == profileMarker)
                length = profileMarker.size();
            if (length) {
                LineEntry& line = lineTable.back();
                // Markers are appended in text order, so a line's markers lie side by side and the
                // index of the first with a count is enough to find them.
                if (line.markerCount == 0) line.firstMarker = static_cast<uint32_t>(markers.size());
                ++line.markerCount;
                line.removed += static_cast<uint32_t>(length);
                // For a--#debugb the analysed line is ab and the marker is stored as column 1,
                // length 8. Markers that touch share one column.
                markers.push_back({static_cast<uint32_t>(analysedText.size()) - lineStartInAnalysed,
                                   static_cast<uint32_t>(length)});
                i += length;
                continue;
            }
        }
        analysedText.push_back(c);
        ++i;
        if (c == '\n') {
            LineEntry next;
            next.start = static_cast<uint32_t>(i);
            next.editorStart = static_cast<uint32_t>(i) + widened;
            lineTable.push_back(next);
            lineStartInAnalysed = static_cast<uint32_t>(analysedText.size());
        }
    }
    LuaDoc::parse(rawText.data(), rawText.size(), luaDoc);
}

// With a--#debugb, column 1 of ab is the b: the marker's column is not greater, so 8 is added and
// the result is stored column 9. Marker columns never descend along a line, so the first one
// behind the column ends the loop.
uint32_t LuaSourceFile::storedColumn(uint32_t line, uint32_t column) const {
    if (line >= lineTable.size()) return column;
    const LineEntry& entry = lineTable[line];
    uint32_t stored = column;
    for (uint32_t k = 0; k < entry.markerCount; ++k) {
        const LineMarker& marker = markers[entry.firstMarker + k];
        if (column < marker.analysedColumn) break;
        stored += marker.length;
    }
    return stored;
}

// Differs from storedColumn only when the column equals a marker's: in a--#debugb a range over a
// alone ends at column 1, which stays 1 here where storedColumn gives 9.
uint32_t LuaSourceFile::storedEndColumn(uint32_t line, uint32_t column) const {
    if (line >= lineTable.size()) return column;
    const LineEntry& entry = lineTable[line];
    uint32_t stored = column;
    for (uint32_t k = 0; k < entry.markerCount; ++k) {
        const LineMarker& marker = markers[entry.firstMarker + k];
        if (column <= marker.analysedColumn) break;
        stored += marker.length;
    }
    return stored;
}

// editorStart covers the growth of earlier lines, so only the bytes of this line up to the column
// are counted. With editorStart 12, stored column 3 and one byte from 0x80 up among the three, the
// result is 12 + 3 + 1 = 16.
int32_t LuaSourceFile::editorOffset(uint32_t line, uint32_t column) const {
    if (line >= lineTable.size()) return 0;
    const LineEntry& entry = lineTable[line];
    const uint32_t stored = storedColumn(line, column);
    uint32_t widened = 0;
    if (latin1)
        for (size_t k = entry.start; k < size_t(entry.start) + stored && k < rawText.size(); ++k)
            if (static_cast<unsigned char>(rawText[k]) >= 0x80) ++widened;
    return static_cast<int32_t>(entry.editorStart + stored + widened);
}

int32_t LuaSourceFile::editorLength() const {
    if (!latin1) return static_cast<int32_t>(rawText.size());
    size_t length = rawText.size();
    for (char c : rawText)
        if (static_cast<unsigned char>(c) >= 0x80) ++length;
    return static_cast<int32_t>(length);
}

const LuaDocFunction* LuaSourceFile::findLuaDocFunction(const LuaSymbol& function) const {
    // Generated symbols carry position -1 and have no line to look up.
    if (function.position < 0) return nullptr;
    const uint32_t position = static_cast<uint32_t>(function.position);
    // 1-based line: the first entry (from index 1) that starts after the position.
    auto it = std::upper_bound(lineTable.begin() + (lineTable.empty() ? 0 : 1), lineTable.end(), position,
                               [](uint32_t p, const LineEntry& e) { return p < e.editorStart; });
    const uint32_t lineNumber =
        lineTable.empty() ? 1 : static_cast<uint32_t>(it == lineTable.end() ? lineTable.size() : it - lineTable.begin());
    for (const LuaDocFunction& doc : luaDoc.functions)
        if (doc.lineNumber == lineNumber) return &doc;
    for (const LuaDocClass& cls : luaDoc.classes)
        for (const LuaDocFunction& doc : cls.functions)
            if (doc.lineNumber == lineNumber) return &doc;
    return nullptr;
}

std::optional<Luau::SourceCode> LuaFileResolver::readSource(const Luau::ModuleName& name) {
    Luau::SourceCode code;
    code.source = getSourceFile(name)->analysedText;
    code.type = Luau::SourceCode::Script;
    return code;
}

std::optional<Luau::ModuleInfo> LuaFileResolver::resolveModule(const Luau::ModuleInfo* /*context*/,
                                                               Luau::AstExpr* expr) {
    auto* text = expr ? expr->as<Luau::AstExprConstantString>() : nullptr;
    if (!text) return std::nullopt;
    Luau::ModuleInfo info;
    info.name = std::string(text->view()) + ".lua";
    info.optional = false;
    return info;
}

// A new record has stamp 0, so a file with any other time is loaded at first use. The pointer
// stays the same over later loads, while the texts and tables behind it are replaced.
LuaSourceFile* LuaFileResolver::getSourceFile(const std::string& path) {
    auto it = files.find(path);
    if (it == files.end()) it = files.emplace(path, std::make_unique<LuaSourceFile>(path)).first;
    LuaSourceFile* file = it->second.get();
    if (FileUtil::getModificationTimeNs(path) != file->modificationStamp) file->load();
    return file;
}

// The map is filled on the calling thread and only the loads are spread, since std::map cannot
// take insertions from several threads. The runner has to finish the tasks before it returns,
// because they refer to the local vector.
void LuaFileResolver::loadSourceFiles(const std::vector<std::string>& paths,
                                      const Luau::Frontend::ParallelRunner& parallel) {
    std::vector<LuaSourceFile*> stale;
    std::set<const LuaSourceFile*> seen;
    for (const std::string& path : paths) {
        auto it = files.find(path);
        if (it == files.end()) it = files.emplace(path, std::make_unique<LuaSourceFile>(path)).first;
        LuaSourceFile* file = it->second.get();
        // seen keeps a path listed twice from being loaded by two tasks at once.
        if (seen.insert(file).second && FileUtil::getModificationTimeNs(path) != file->modificationStamp)
            stale.push_back(file);
    }
    // Each load touches only its own record.
    parallel(stale.size(), [&](size_t i) { stale[i]->load(); });
}

LuaConfigResolver::LuaConfigResolver() {
    config.mode = Luau::Mode::Nonstrict;
    config.parseOptions = Luau::ParseOptions{};
    config.enabledLint.warningMask = ~0ull;
    config.fatalLint.warningMask = 0;
    config.lintErrors = false;
    config.typeErrors = true;
    config.globals.clear();
}

const Luau::Config& LuaConfigResolver::getConfig(const Luau::ModuleName& /*name*/) const { return config; }
