/*
 * Fills the store of editor styles, hands styles out by file type and writes the user's choices
 * back as XML. load records both paths, lets setDefaults fill fileTypes from the template or the
 * built-in tables, then merges the user's copy, which can only alter entries already there.
 * loadFile serves both passes: replace mode builds entries with their word lists, merge mode
 * touches nothing but styles. Version 1 documents are rewritten in memory by upgradeVersion1
 * before they are read. save leaves the words out, so they keep coming from the template, the
 * built-in tables or updateScriptBindingWords.
 */
#include "app/dravik/editor/SyntaxHighlightConfig.h"

#include "app/dravik/editor/EditorFileUtil.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/StringUtil.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// The lists are blank-separated, the form KeywordBlock keeps, so they go in without
// convertWordList. Where a list spans several literals, each piece but the last ends in a blank;
// adjacent literals join with nothing between them, and two words would otherwise fuse.
const char* const luaListA =
    "and break do else elseif end false for function if in local nil not or repeat return self then true until while";
const char* const luaListB =
    "_VERSION assert collectgarbage dofile error gcinfo loadfile loadstring print tonumber tostring type unpack _ALERT "
    "_ERRORMESSAGE _INPUT _PROMPT _OUTPUT _STDERR _STDIN _STDOUT call dostring foreach foreachi getn globals newtype "
    "rawget rawset require sort tinsert tremove _G getfenv getmetatable ipairs loadlib next pairs pcall rawegal rawget "
    "rawset require setfenv setmetatable xpcall string table math coroutine io os debug";
const char* const luaListC =
    "abs acos asin atan atan2 ceil cos deg exp floor format frexp gsub ldexp log log10 max min mod rad random "
    "randomseed sin sqrt strbyte strchar strfind strlen strlower strrep strsub strupper tan string.byte string.char "
    "string.dump string.find string.len string.lower string.rep string.sub string.upper string.format string.gfind "
    "string.gsub table.concat table.foreach table.foreachi table.getn table.sort table.insert table.remove table.setn "
    "math.abs math.acos math.asin math.atan math.atan2 math.ceil math.cos math.deg math.exp math.floor math.frexp "
    "math.ldexp math.log math.log10 math.max math.min math.mod math.pi math.rad math.random math.randomseed math.sin "
    "math.sqrt math.tan";
const char* const luaListD =
    "openfile closefile readfrom writeto appendto remove rename flush seek tmpfile tmpname read write clock date "
    "difftime execute exit getenv setlocale time coroutine.create coroutine.resume coroutine.status coroutine.wrap "
    "coroutine.yield io.close io.flush io.input io.lines io.open io.output io.read io.tmpfile io.type io.write io.stdin "
    "io.stdout io.stderr os.clock os.date os.difftime os.execute os.exit os.getenv os.remove os.rename os.setlocale "
    "os.time os.tmpname";

// Joins a fixed list with generated vector and matrix names. Neighbouring pieces of the literal
// need a blank at the end of one or the start of the next, because joining adds none.
std::string shaderKeywords() {
    std::string words =
        "const static autoclear uniform nointerp nopersp centroid groupshared"
        " break continue do for while if else in out inout void string true false discard return register "
        "globallycoherent struct AnyType AnyFloatN impure inline redefine assimilated"
        " asm class union enum typedef template this packed goto switch default noinline volatile public extern "
        "external interface long short double unsigned sizeof cast namespace using"
        " sampler texture1D texture2D texture3D textureCUBE textureBuffer structBuffer"
        " texture1D_RW texture2D_RW texture3D_RW textureCUBE_RW textureBuffer_RW structBuffer_RW";
    for (const char* base : {"int", "uint", "float", "bool", "int16_t", "uint16_t", "half"}) {
        words += ' ';
        words += base;
        char word[32];
        // Each base gives 12 more words: row 1 makes the vectors, float2 to float4, and rows 2 to
        // 4 the matrices, float2x2 to float4x4. Sizes with a 1, such as float4x1, are not
        // produced. The longest word, uint16_t4x4, takes 12 bytes with its terminator and so fits
        // the buffer.
        for (unsigned row = 1; row <= 4; ++row) {
            for (unsigned column = 2; column <= 4; ++column) {
                if (row == 1)
                    std::snprintf(word, sizeof word, "%s%u", base, column);
                else
                    std::snprintf(word, sizeof word, "%s%ux%u", base, row, column);
                words += ' ';
                words += word;
            }
        }
    }
    return words;
}

// Accepts null, so the result of FirstChildElement can be passed unchecked. Only the root name
// ignores case; loadFile compares "block", "style" and "words" exactly.
bool isRootName(const tinyxml2::XMLElement* element) {
    return element && StringUtil::equalsNoCase(element->Name(), "syntaxHighlight");
}

// Joins all direct text nodes, because a comment or CDATA section inside the list splits the text
// into several. Text within nested elements is not collected.
std::string elementText(const tinyxml2::XMLElement* element) {
    std::string text;
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling())
        if (const tinyxml2::XMLText* fragment = node->ToText()) text += fragment->Value();
    return text;
}

}  // namespace

void SyntaxStyle::writeAttributes(tinyxml2::XMLElement* element) const {
    char colour[32];
    std::snprintf(colour, sizeof colour, "%u,%u,%u", unsigned(red), unsigned(green), unsigned(blue));
    element->SetAttribute("color", colour);
    if (underline) element->SetAttribute("underline", "true");
    if (italic) element->SetAttribute("italic", "true");
    if (bold) element->SetAttribute("bold", "true");
}

// Overwrites all six fields, whatever the style held before. In a merge, an element that lacks
// "bold" therefore turns bold off instead of keeping the template's value, which fits
// writeAttributes leaving out flags that are not set.
void SyntaxStyle::readAttributes(const tinyxml2::XMLElement* element) {
    int r = 0, g = 0, b = 0;
    const char* colour = element->Attribute("color");
    if (colour && std::sscanf(colour, "%d,%d,%d", &r, &g, &b) == 3) {
        // The mask keeps the low eight bits, so "300,0,-1" is read as 44,0,255 rather than being
        // clamped or rejected.
        red = uint8_t(r & 0xFF);
        green = uint8_t(g & 0xFF);
        blue = uint8_t(b & 0xFF);
    } else {
        red = 255, green = 0, blue = 255;
    }
    bool flag = false;
    bold = element->QueryBoolAttribute("bold", &flag) == tinyxml2::XML_SUCCESS && flag;
    flag = false;
    italic = element->QueryBoolAttribute("italic", &flag) == tinyxml2::XML_SUCCESS && flag;
    flag = false;
    underline = element->QueryBoolAttribute("underline", &flag) == tinyxml2::XML_SUCCESS && flag;
}

// Built on first use and empty until load or one of the default setters fills it.
SyntaxHighlightConfig& SyntaxHighlightConfig::instance() {
    static SyntaxHighlightConfig store;
    return store;
}

// The paths come first because setDefaults reads programFilePath, and the defaults come before the
// merge because merging adds no entries. False only means the user's copy was not applied; the
// defaults stay in place and usable.
bool SyntaxHighlightConfig::load(const std::string& profileFolder, const std::string& programFolder) {
    profileFilePath = profileFolder + fileName;
    programFilePath = programFolder + fileName;
    setDefaults();
    return loadFile(profileFilePath, true);
}

// A template counts as loaded once its root is right, even if it lists no file types. After a
// failed attempt the store may already be empty, which does no harm since setBuiltinDefaults
// rebuilds it from nothing.
void SyntaxHighlightConfig::setDefaults() {
    if (!programFilePath.empty() && loadFile(programFilePath, false)) return;
    setBuiltinDefaults();
}

void SyntaxHighlightConfig::setBuiltinDefaults() {
    fileTypes.clear();
    auto codeStyles = [](FileTypeSyntax& syntax) {
        syntax.styles["comment"] = SyntaxStyle(0, 128, 0, false);
        syntax.styles["default"] = SyntaxStyle(0, 0, 0, false);
        syntax.styles["number"] = SyntaxStyle(128, 128, 0, false);
        syntax.styles["operator"] = SyntaxStyle(0, 0, 128, false);
        syntax.styles["string"] = SyntaxStyle(128, 128, 128, false);
    };
    FileTypeSyntax lua;
    lua.key = "lua";
    codeStyles(lua);
    lua.blocks = {{"block 1", SyntaxStyle(0, 0, 255, true), luaListA},
                  {"block 1", SyntaxStyle(0, 128, 192, true), luaListB},
                  {"block 1", SyntaxStyle(128, 0, 255, true), luaListC},
                  {"block 1", SyntaxStyle(0, 0, 160, true), luaListD}};
    fileTypes.push_back(lua);

    FileTypeSyntax xml;
    xml.key = "xml";
    xml.styles["attribute"] = SyntaxStyle(255, 0, 0, false);
    xml.styles["cdata"] = SyntaxStyle(255, 127, 39, false);
    xml.styles["comment"] = SyntaxStyle(0, 128, 0, false);
    xml.styles["default"] = SyntaxStyle(255, 0, 255, true);
    xml.styles["number"] = SyntaxStyle(180, 0, 180, false);
    xml.styles["string"] = SyntaxStyle(180, 0, 180, true);
    xml.styles["tag"] = SyntaxStyle(0, 0, 255, false);
    fileTypes.push_back(xml);
    // push_back copied the entry, so changing the key and pushing again gives "scena" its own set
    // of the same styles, which can then be edited apart from those of "xml".
    xml.key = "scena";
    fileTypes.push_back(xml);

    FileTypeSyntax vsl;
    vsl.key = "vsl";
    codeStyles(vsl);
    vsl.blocks = {{"vslKeywords", SyntaxStyle(0, 0, 255, true), shaderKeywords()},
                  {"vslFunctions", SyntaxStyle(0, 128, 192, true), luaListB}};
    fileTypes.push_back(vsl);
}

// Only ';' separates words. "and; break;\n do" becomes "and break do", whereas "and break" without
// a semicolon becomes "andbreak". White space can thus be used freely to lay out the XML, even in
// the middle of a word.
std::string SyntaxHighlightConfig::convertWordList(const std::string& text) {
    std::string words;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        words += c == ';' ? ' ' : c;
    }
    return words;
}

bool SyntaxHighlightConfig::loadFile(const std::string& path, bool merge) {
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(path.c_str(), &data, &size, 1)) {
        // A missing file is normal (no template, no user copy yet); one that is there is not.
        if (FileUtil::getPathType(path) != 0) LOG_ERROR("Error: Cannot read the syntax styles '%s'.\n", path.c_str());
        return false;
    }
    // Takes over the buffer readFile handed out, so that each return below frees it.
    std::unique_ptr<char[]> owner(data);
    tinyxml2::XMLDocument document;
    // An empty file takes the same path as malformed XML: it is logged and refused before the
    // store is touched.
    if (size == 0 || document.Parse(data, size) != tinyxml2::XML_SUCCESS) {
        LOG_ERROR("Error: The syntax styles '%s' are not valid XML.\n", path.c_str());
        return false;
    }

    tinyxml2::XMLElement* root = document.FirstChildElement();
    int version = 1;
    // A missing or unreadable version counts as 1. A number above 2 also reaches upgradeVersion1,
    // which returns at once for anything but 1, so such a file is read as if it were version 2.
    if (!root || root->QueryIntAttribute("version", &version) != tinyxml2::XML_SUCCESS) version = 1;
    if (version != 2) upgradeVersion1(document, version);

    // Clearing waits until the document has parsed, so an unreadable template leaves the store as
    // it was. A wrong root is found only after this, and replace mode then returns false with an
    // empty store; setDefaults answers that with the built-in tables.
    if (!merge) fileTypes.clear();
    if (!isRootName(root)) {
        LOG_ERROR("Error: The syntax styles '%s' have no \"syntaxHighlight\" root.\n", path.c_str());
        return false;
    }

    for (tinyxml2::XMLElement* file = root->FirstChildElement(); file; file = file->NextSiblingElement()) {
        const char* extension = file->Attribute("extension");
        if (!extension) continue;
        FileTypeSyntax* target = nullptr;
        // A merge looks the file type up and skips unknown ones, so a user's copy cannot add a
        // file type to the store.
        if (merge) {
            for (FileTypeSyntax& syntax : fileTypes)
                if (syntax.key == extension) target = &syntax;
            if (!target) continue;
        } else {
            fileTypes.push_back(FileTypeSyntax{extension, {}, {}});
            // The pointer into the vector stays good for this entry's children, since the next
            // push_back comes only with the next file element.
            target = &fileTypes.back();
        }

        int blockCount = 0;
        for (tinyxml2::XMLElement* child = file->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (std::strcmp(child->Name(), "block") == 0) {
                // Surplus blocks are passed over with continue, not break, because a "style"
                // element may still follow them.
                if (blockCount >= maxBlocks) continue;
                const char* id = child->Attribute("id");
                if (merge) {
                    // Position is the fallback for a block whose id is missing or unknown: the
                    // third block of the file then goes to index 2, and is ignored if the entry
                    // has only two blocks. A known id overrides the position, so blocks may be
                    // reordered in the template without mixing up the user's colours.
                    size_t index = size_t(blockCount);
                    if (id) {
                        for (size_t i = 0; i < target->blocks.size(); ++i) {
                            if (target->blocks[i].id == id) {
                                index = i;
                                break;
                            }
                        }
                    }
                    if (index < target->blocks.size()) target->blocks[index].style.readAttributes(child);
                } else {
                    KeywordBlock block;
                    block.id = id ? id : "";
                    block.style.readAttributes(child);
                    // Words are taken only when "words" is the block's first child element;
                    // otherwise the list stays empty.
                    tinyxml2::XMLElement* words = child->FirstChildElement();
                    if (words && std::strcmp(words->Name(), "words") == 0)
                        block.words = convertWordList(elementText(words));
                    target->blocks.push_back(std::move(block));
                }
                ++blockCount;
            } else if (std::strcmp(child->Name(), "style") == 0) {
                for (tinyxml2::XMLElement* style = child->FirstChildElement(); style;
                     style = style->NextSiblingElement()) {
                    // Merging drops style names the entry lacks. In replace mode the first element
                    // of a given name wins and later duplicates are ignored.
                    if (merge) {
                        auto found = target->styles.find(style->Name());
                        if (found != target->styles.end()) found->second.readAttributes(style);
                    } else if (!target->styles.count(style->Name())) {
                        target->styles[style->Name()].readAttributes(style);
                    }
                }
            }
        }
    }
    return true;
}

// Collects the "v" attributes of a block's children into one semicolon list, the form
// convertWordList expects. Children with v="and" and v="do" give "and;do;", then "and;do" once the
// last semicolon is cut, and end up in the store as "and do". Only the parsed document changes,
// not the file on disk.
void SyntaxHighlightConfig::upgradeVersion1(tinyxml2::XMLDocument& document, int version) {
    tinyxml2::XMLElement* root = document.FirstChildElement();
    if (version != 1 || !isRootName(root)) return;
    for (tinyxml2::XMLElement* file = root->FirstChildElement(); file; file = file->NextSiblingElement()) {
        for (tinyxml2::XMLElement* block = file->FirstChildElement("block"); block;
             block = block->NextSiblingElement("block")) {
            std::string words;
            for (tinyxml2::XMLElement* word = block->FirstChildElement(); word; word = word->NextSiblingElement()) {
                if (const char* v = word->Attribute("v")) {
                    words += v;
                    words += ';';
                }
            }
            // A block without any "v" is left as it is, which keeps a "words" element it may
            // already have. The test also guards pop_back, which must not be called on an empty
            // string.
            if (words.empty()) continue;
            words.pop_back();
            // The old children may go now because their values have been copied into the string.
            // The block itself survives, so the loop can still step to its sibling.
            block->DeleteChildren();
            tinyxml2::XMLElement* element = document.NewElement("words");
            element->SetText(words.c_str());
            block->InsertEndChild(element);
        }
    }
}

// The text is placed inside an XML comment, where two hyphens in a row are not allowed, so no line
// may contain them. The limit of 8 blocks is plain text here and has to be kept equal to maxBlocks
// by hand.
std::string SyntaxHighlightConfig::saveComment() {
    static const char* const lines[] = {
        "xml structure:<syntaxHighlight>    <file extension=\"_value_\" version=>",
        "        <style>",
        "            <_category_ bold=\"_value_\" italic=\"_value_\" underline=\"_value_\" color=\"_r_,_g_,_b_\" />",
        "        </style>",
        "        <block id=\"_value_\" bold=\"_value_\" italic=\"_value_\" underline=\"_value_\" color=\"_r_,_g_,_b_\">",
        "            <words>_value_</words>",
        "        </block>",
        "        ... (max 8 blocks)",
        "    </file>",
        "    ...",
        "</syntaxHighlight>",
        "",
        "parameters:",
        "- file",
        "  - extension: lua|xml|scena|vsl",
        "- block",
        "  - id: string",
        "  - bold/italic/underline: true|false (default=false)",
        "  - color: numbers between 0 and 255",
        "-style",
        "  - category (as a tag name): default|comment|number|string|operator|tag|cdata",
    };
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool SyntaxHighlightConfig::save() const {
    // Without a profile folder both paths are the template's, which must keep its word lists.
    if (profileFilePath.empty() || profileFilePath == programFilePath) {
        LOG_WARNING("Warning: The syntax styles are not saved over the template '%s'.\n", programFilePath.c_str());
        return false;
    }
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewComment(saveComment().c_str()));
    tinyxml2::XMLElement* root = document.NewElement("syntaxHighlight");
    // Marks the file as current, so loadFile will not treat it as the version 1 form.
    root->SetAttribute("version", "2");
    document.InsertEndChild(root);
    for (const FileTypeSyntax& syntax : fileTypes) {
        tinyxml2::XMLElement* file = document.NewElement("file");
        file->SetAttribute("extension", syntax.key.c_str());
        root->InsertEndChild(file);
        tinyxml2::XMLElement* styles = document.NewElement("style");
        file->InsertEndChild(styles);
        for (const auto& [name, style] : syntax.styles) {
            tinyxml2::XMLElement* element = document.NewElement(name.c_str());
            style.writeAttributes(element);
            styles->InsertEndChild(element);
        }
        // Blocks are written in store order, and an empty id is left out. Both matter to the
        // merge, which then has only the position to match such a block by.
        for (const KeywordBlock& block : syntax.blocks) {
            tinyxml2::XMLElement* element = document.NewElement("block");
            if (!block.id.empty()) element->SetAttribute("id", block.id.c_str());
            block.style.writeAttributes(element);
            file->InsertEndChild(element);
        }
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    std::string error;
    // CStrSize counts the terminating null, which must not end up in the file.
    if (!EditorFileUtil::replaceContents(profileFilePath, printer.CStr(), size_t(printer.CStrSize() - 1), &error)) {
        LOG_ERROR("Error: Cannot save the syntax styles: %s.\n", error.c_str());
        return false;
    }
    return true;
}

// The pointer goes into fileTypes and is no longer valid once the store is reloaded or reset.
FileTypeSyntax* SyntaxHighlightConfig::find(const std::string& key) {
    for (FileTypeSyntax& syntax : fileTypes)
        if (syntax.key == key) return &syntax;
    return nullptr;
}

// Takes null, so the result of find can be passed straight in, and returns a copy that outlives
// changes to the store.
SyntaxStyle SyntaxHighlightConfig::getStyle(const FileTypeSyntax* syntax, const std::string& name) {
    if (syntax) {
        auto found = syntax->styles.find(name);
        if (found != syntax->styles.end()) return found->second;
    }
    return SyntaxStyle();
}

// The names are collected only when there is a block to receive them, and they replace its former
// words as a whole. They live in the store alone: save does not write them, and refilling the
// store from the template drops them until the next call.
void SyntaxHighlightConfig::updateScriptBindingWords(IScriptBindingSymbols& symbols) {
    FileTypeSyntax* lua = find("lua");
    if (!lua) return;
    KeywordBlock* block = nullptr;
    for (KeywordBlock& candidate : lua->blocks)
        if (candidate.id == "scriptBinding") block = &candidate;
    if (!block) return;
    std::vector<std::string> names;
    symbols.collectFunctionNames(names);
    std::string words;
    for (const std::string& name : names) {
        words += name;
        words += ' ';
    }
    block->words = std::move(words);
}
