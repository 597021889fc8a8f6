#pragma once
// A Lua file as stored on disk and as the checker sees it: the engine's "--#debug" and
// "--#profile" markers are removed from the analysed text so that the code behind them is checked
// like any other. The line table maps the checker's (line, column) back to the stored text; the
// LuaDoc scan of the stored text travels with it. The resolvers hand these texts and the fixed
// checking options to every Luau frontend of the analysis.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dravik/symbols/LuaDoc.h"
#include "lang/luau/Frontend.h"

class LuaSymbol;

// One line of the stored text: where it starts and how many marker bytes the analysed line lacks.
struct LineEntry {
    uint32_t start = 0;
    uint32_t removed = 0;
    // This line's markers: markers[firstMarker .. firstMarker + markerCount) of the file.
    uint32_t firstMarker = 0;
    uint32_t markerCount = 0;
    // Where the line starts in the text as an editor holds it (UTF-8): for an ISO-8859-1 file,
    // start plus one for each byte from 0x80 up before it.
    uint32_t editorStart = 0;
};

// A marker removed from a line: where it was in the analysed line and how long it was.
struct LineMarker {
    uint32_t analysedColumn = 0;
    uint32_t length = 0;
};

class LuaSourceFile {
public:
    // Files larger than this read as empty scripts: nothing a person edits is that large.
    static constexpr int64_t maxFileBytes = 64ll * 1024 * 1024;

    explicit LuaSourceFile(std::string filePath) : path(std::move(filePath)) {}

    // Reads the file (regular files up to maxFileBytes only) and preprocesses it; a file that
    // cannot be read leaves empty texts, an empty line table and time 0.
    void load();
    // Drops a byte-order mark, builds the line table and the analysed text, scans the LuaDoc.
    void preprocess();

    // The stored column of a checker column: the lengths of the markers removed before it on
    // that line are added. Columns of a line the table does not know come back unchanged.
    [[nodiscard]] uint32_t storedColumn(uint32_t line, uint32_t column) const;
    // The same for the column just past a range: a marker right at it stays outside the range.
    [[nodiscard]] uint32_t storedEndColumn(uint32_t line, uint32_t column) const;
    // Byte offset of a checker position in the text as an editor holds it (UTF-8; the offset in
    // rawText unless the file is ISO-8859-1): symbol positions are editor positions. 0 for a line
    // the table does not know.
    [[nodiscard]] int32_t editorOffset(uint32_t line, uint32_t column) const;
    // The length of the text as an editor holds it.
    [[nodiscard]] int32_t editorLength() const;
    // The documentation block of a function symbol, by the line of its (editor) position; null
    // when none.
    [[nodiscard]] const LuaDocFunction* findLuaDocFunction(const LuaSymbol& function) const;

    std::string path;
    std::string analysedText;
    std::string rawText;
    // rawText is not UTF-8, so an editor shows it decoded from ISO-8859-1, two bytes for each
    // byte from 0x80 up (a text with a byte-order mark is UTF-8 whatever follows it).
    bool latin1 = false;
    int64_t modificationTime = 0;
    // The write time in nanoseconds: a file saved twice within one second is read again.
    int64_t modificationStamp = 0;
    std::vector<LineEntry> lineTable;
    std::vector<LineMarker> markers;
    LuaDocScan luaDoc;
};

// Reads modules for the checker from LuaSourceFile records, which it owns and caches by path.
class LuaFileResolver : public Luau::FileResolver {
public:
    ~LuaFileResolver() override = default;

    std::optional<Luau::SourceCode> readSource(const Luau::ModuleName& name) override;
    // A constant string argument of require names the module "<string>.lua"; nothing else resolves.
    std::optional<Luau::ModuleInfo> resolveModule(const Luau::ModuleInfo* context, Luau::AstExpr* expr) override;

    // The record of a path, made when missing and reloaded when the file's time changed. Callers
    // other than the analysis worker hold the analysis manager's work lock.
    [[nodiscard]] LuaSourceFile* getSourceFile(const std::string& path);
    // getSourceFile for each path, the reading of changed files spread by `parallel`.
    void loadSourceFiles(const std::vector<std::string>& paths, const Luau::Frontend::ParallelRunner& parallel);

private:
    std::map<std::string, std::unique_ptr<LuaSourceFile>> files;
};

// The one checking configuration of every module: nonstrict, every lint enabled (the frontend's
// options decide which run), type errors on.
class LuaConfigResolver : public Luau::ConfigResolver {
public:
    LuaConfigResolver();
    const Luau::Config& getConfig(const Luau::ModuleName& name) const override;

private:
    Luau::Config config;
};
