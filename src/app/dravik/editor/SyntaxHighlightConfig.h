#pragma once
// The process-wide store of editor colours and fonts: per file type ("lua", "xml", "scena",
// "vsl") a set of named styles and up to eight keyword blocks. Built-in defaults, replaced by the
// template "syntaxHighlights.xml" in the program folder, then the user's copy in the profile
// folder merged over them (colours and font flags only). UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// A colour and the flags of the 10-point fixed-pitch font; the windows build the font.
struct SyntaxStyle {
    uint8_t red = 0, green = 0, blue = 0;
    bool bold = false, italic = false, underline = false;

    SyntaxStyle() = default;
    SyntaxStyle(uint8_t r, uint8_t g, uint8_t b, bool isBold) : red(r), green(g), blue(b), bold(isBold) {}
    SyntaxStyle(uint8_t r, uint8_t g, uint8_t b, bool isBold, bool isUnderline, bool isItalic)
        : red(r), green(g), blue(b), bold(isBold), italic(isItalic), underline(isUnderline) {}

    // "color" first, then "underline", "italic", "bold", each flag only when set.
    void writeAttributes(tinyxml2::XMLElement* element) const;
    // A missing or malformed "color" gives magenta; components are taken modulo 256.
    void readAttributes(const tinyxml2::XMLElement* element);
    bool operator==(const SyntaxStyle&) const = default;
};

struct KeywordBlock {
    std::string id;
    SyntaxStyle style;
    std::string words;  // separated by single blanks
};

struct FileTypeSyntax {
    std::string key;
    std::vector<KeywordBlock> blocks;
    std::map<std::string, SyntaxStyle> styles;  // byte-wise name order
};

// Where the "scriptBinding" Lua block gets its words: the global functions of the engine API,
// then those of every project file, read under the symbol database's lock.
class IScriptBindingSymbols {
public:
    virtual ~IScriptBindingSymbols() = default;
    virtual void collectFunctionNames(std::vector<std::string>& out) = 0;
};

class SyntaxHighlightConfig {
public:
    static constexpr int maxBlocks = 8;
    static constexpr const char* fileName = "syntaxHighlights.xml";

    static SyntaxHighlightConfig& instance();

    // Both folders end with '/'. True when the user's copy was read.
    [[nodiscard]] bool load(const std::string& profileFolder, const std::string& programFolder);
    // The template in replace mode, or the built-in tables when it cannot be used.
    void setDefaults();
    void setBuiltinDefaults();
    [[nodiscard]] bool loadFile(const std::string& path, bool merge);
    // Writes the store without word lists to the user's copy; a failure is logged.
    [[nodiscard]] bool save() const;
    FileTypeSyntax* find(const std::string& key);
    // A missing style (or entry) gives black, normal weight.
    static SyntaxStyle getStyle(const FileTypeSyntax* syntax, const std::string& name);
    // Refills the last Lua block with id "scriptBinding"; nothing when there is none.
    void updateScriptBindingWords(IScriptBindingSymbols& symbols);
    // Turns the one-word-per-child blocks of version 1 into a "words" element.
    static void upgradeVersion1(tinyxml2::XMLDocument& document, int version);
    static std::string saveComment();
    // The word list of a "words" element: white space dropped, ';' becomes one blank.
    static std::string convertWordList(const std::string& text);

    std::string programFilePath;
    std::string profileFilePath;
    std::vector<FileTypeSyntax> fileTypes;
};
