// The data files of the symbol database (script bindings, shader exports, snippets, the XML
// symbol filter) and the loading of the built-ins and the engine API.
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// A missing attribute and an empty one both give an empty string; callers that must tell them
// apart ask the element itself.
std::string attributeText(const XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? std::string(value) : std::string();
}

// The parser has already resolved entities once, so this second pass is for descriptions that were
// escaped twice in the file.
std::string unescapedAttribute(const XMLElement* element, const char* name) {
    std::string text = attributeText(element, name);
    StringUtil::unescapeXml(text);
    return text;
}

// False for a missing attribute and also for text that tinyxml2 cannot read as a boolean.
bool attributeBool(const XMLElement* element, const char* name) {
    bool value = false;
    const char* text = element->Attribute(name);
    if (!text || !tinyxml2::XMLUtil::ToBool(text, &value)) return false;
    return value;
}

// The document's first element when it has the expected name.
const XMLElement* parseRoot(XMLDocument& document, const char* text, size_t size, const char* rootName) {
    // The document owns the returned element: it must outlive every use of the root and of the
    // strings taken from it.
    if (!text || document.Parse(text, size) != tinyxml2::XML_SUCCESS) return nullptr;
    const XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), rootName) != 0) return nullptr;
    return root;
}

// Whole file with a terminating zero byte.
struct FileText {
    char* data = nullptr;
    uint32_t size = 0;
    // readFile allocates the buffer and this object frees it, so parsed results must not keep
    // pointers into data once the loader returns.
    ~FileText() { delete[] data; }
    bool read(const std::string& path) {
        // size does not count the terminator: the last argument asks for one spare byte, and
        // data[size] is that byte.
        if (!FileUtil::readFile(path.c_str(), &data, &size, 1)) return false;
        data[size] = '\0';
        return true;
    }
};

// Adds each child element of an input or output list to the function, in file order and whatever
// the element is called. The caller's flags tell parameters from return values.
void addBindingValues(const XMLElement* list, LuaSymbol& function, uint16_t flags, bool variadicRule) {
    for (const XMLElement* item = list->FirstChildElement(); item; item = item->NextSiblingElement()) {
        std::string name = attributeText(item, "name");
        auto* value =
            new LuaSymbol(name, attributeText(item, "type"), attributeText(item, "desc"), std::string_view(), flags);
        // Both the value and the function get the flag, so a variadic function can be recognised
        // without a walk over its parameters. Return values named "..." are left unmarked, since
        // the caller passes false for them.
        if (variadicRule && name == "...") {
            value->flags |= LuaSymbol::SYMBOL_VARIADIC;
            function.flags |= LuaSymbol::SYMBOL_VARIADIC;
        }
        function.addChild(value);
    }
}

// Reads by position: input has to be the first child element and output the one right after it, or
// the first when there is no input. With output before input, only the output is read.
void addBindingFunction(const XMLElement* element, LuaSymbol& root) {
    std::string name = attributeText(element, "name");
    std::string category = attributeText(element, "category");
    auto* function = new LuaSymbol(name, unescapedAttribute(element, "desc"), category);
    const XMLElement* next = element->FirstChildElement();
    if (next && std::strcmp(next->Name(), "input") == 0) {
        addBindingValues(next, *function, LuaSymbol::SYMBOL_PARAMETER, true);
        next = next->NextSiblingElement();
    }
    if (next && std::strcmp(next->Name(), "output") == 0)
        addBindingValues(next, *function, LuaSymbol::SYMBOL_RETURN, false);

    // Only the first separator splits the name: "string.format" becomes the static member "format"
    // of the table "string", "file:read" the non-static member "read" of "file", and "a.b.c" the
    // member "b.c" of "a". A name without a separator is a global function.
    size_t separator = name.find_first_of(".:");
    if (separator == std::string::npos) {
        root.addChild(function);
        return;
    }
    std::string tableName = name.substr(0, separator);
    if (name[separator] == '.') function->flags |= LuaSymbol::SYMBOL_STATIC;
    function->name = name.substr(separator + 1);
    // The constructor derived lowerName from the full name, so it is made again for the short one.
    // Both must be set before addChild, because the parent indexes the child by name.
    function->lowerName = LuaSymbol::toLowerName(function->name);
    // Functions with the same prefix share one table. The first of them creates it and gives it
    // its category; later ones leave that category as it is.
    LuaSymbol* table = root.findChild(tableName);
    if (!table) {
        table =
            new LuaSymbol(tableName, LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_BINDING, 0);
        table->category = category;
        root.addChild(table);
    }
    table->addChild(function);
}

// Turns an enum into a global table whose integer members are named by the text of the child
// elements. Unlike for functions, root is not searched first for a table of that name.
void addBindingEnum(const XMLElement* element, LuaSymbol& root) {
    auto* table = new LuaSymbol(attributeText(element, "name"), LuaSymbol::TYPE_TABLE,
                                LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_BINDING, 0);
    for (const XMLElement* item = element->FirstChildElement(); item; item = item->NextSiblingElement()) {
        const char* text = item->GetText();
        // An item without text has no name to offer and is skipped; the rest of the enum is still
        // read.
        if (!text) continue;
        auto* value = new LuaSymbol(text, LuaSymbol::TYPE_INTEGER,
                                    LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC | LuaSymbol::SYMBOL_BINDING, 0);
        if (const char* hint = item->Attribute("valueHint")) value->description = hint;
        table->addChild(value);
    }
    root.addChild(table);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Readers

bool SymbolDatabase::parseScriptBinding(const char* text, size_t size, LuaSymbol& root) {
    // The text is parsed completely before root is touched, so a malformed file or a wrong root
    // element returns false and adds nothing. On success the entries are appended to what root
    // already holds.
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = parseRoot(document, text, size, "scriptBinding");
    if (!top) return false;
    for (const XMLElement* element = top->FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (std::strcmp(element->Name(), "function") == 0)
            addBindingFunction(element, root);
        else if (std::strcmp(element->Name(), "enum") == 0)
            addBindingEnum(element, root);
    }
    return true;
}

bool SymbolDatabase::parseShaderExports(const char* text, size_t size, ShaderSymbol& root) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = parseRoot(document, text, size, "shaderExport");
    if (!top) return false;
    for (const XMLElement* element = top->FirstChildElement("function"); element;
         element = element->NextSiblingElement("function")) {
        std::string type = attributeText(element, "type");
        // Gives 0x12 for type "insertPoint", 0x11 for any other type, and 0x10 alone when the type
        // is missing or empty.
        uint16_t kind = ShaderSymbol::SHADER_EXPORTED;
        if (type == "insertPoint")
            kind |= ShaderSymbol::SHADER_INSERT_POINT;
        else if (!type.empty())
            kind |= ShaderSymbol::SHADER_FUNCTION;
        auto* function = new ShaderSymbol(attributeText(element, "name"), type, kind);
        function->description = unescapedAttribute(element, "desc");
        function->returnDescription = unescapedAttribute(element, "returnDesc");
        for (const XMLElement* member = element->FirstChildElement(); member; member = member->NextSiblingElement()) {
            const char* memberName = member->Attribute("name");
            const char* memberType = member->Attribute("type");
            // A member needs both name and type, though either may be empty; an incomplete one is
            // dropped while its function is kept.
            if (!memberName || !memberType) continue;
            auto* parameter = new ShaderSymbol(memberName, memberType, unescapedAttribute(member, "desc"));
            // The two flags are independent: a parameter that is both has kind 0x0C, and one with
            // neither keeps kind 0, which findChild does not match under any mask.
            if (attributeBool(member, "isInput")) parameter->kind |= ShaderSymbol::SHADER_INPUT;
            if (attributeBool(member, "isOutput")) parameter->kind |= ShaderSymbol::SHADER_OUTPUT;
            function->addChild(parameter);
        }
        root.addChild(function);
    }
    return true;
}

bool SymbolDatabase::parseSnippets(const char* text, size_t size, std::vector<Snippet>& out) {
    // Preserved whitespace matters for the snippet bodies, whose indentation and line breaks would
    // otherwise be at risk of being collapsed.
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = parseRoot(document, text, size, "snippets");
    if (!top) return false;
    for (const XMLElement* element = top->FirstChildElement(); element; element = element->NextSiblingElement()) {
        const char* prefix = element->Attribute("prefix");
        const char* desc = element->Attribute("desc");
        const XMLNode* first = element->FirstChild();
        // Prefix, description and a first child node are required, or the snippet is skipped;
        // scope is optional and stays empty when absent.
        if (!prefix || !desc || !first || !first->Value()) continue;
        Snippet snippet;
        snippet.prefix = prefix;
        snippet.description = desc;
        // The value of the first child node is the body, so plain text and a CDATA section work
        // alike. Further nodes are ignored.
        snippet.body = StringUtil::unescapeControlChars(first->Value());
        snippet.scope = attributeText(element, "scope");
        out.push_back(std::move(snippet));
    }
    return true;
}

bool SymbolDatabase::parseXmlSymbolFilter(const char* text, size_t size, XmlSymbol& filterRoot) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* top = parseRoot(document, text, size, "xmlSymbolFilter");
    if (!top) return false;
    for (const XMLElement* element = top->FirstChildElement(); element; element = element->NextSiblingElement()) {
        const char* path = element->GetText();
        if (!path) continue;
        // A missing collapsed attribute counts as false. Paths are added in file order to whatever
        // filterRoot already contains.
        XmlSymbol::addFilterPath(filterRoot, path, attributeBool(element, "collapsed"));
    }
    return true;
}

// False when the file cannot be read or its root element is not the expected one. The buffer lives
// until the parser has returned, which is long enough because the symbols hold their own strings.
bool SymbolDatabase::loadScriptBindingFile(const std::string& path, LuaSymbol& root) {
    FileText file;
    return file.read(path) && parseScriptBinding(file.data, file.size, root);
}

bool SymbolDatabase::loadShaderExports(const std::string& path, ShaderSymbol& root) {
    FileText file;
    return file.read(path) && parseShaderExports(file.data, file.size, root);
}

bool SymbolDatabase::loadSnippets(const std::string& path, std::vector<Snippet>& out) {
    FileText file;
    return file.read(path) && parseSnippets(file.data, file.size, out);
}

bool SymbolDatabase::loadXmlSymbolFilter(const std::string& path, XmlSymbol& filterRoot) {
    FileText file;
    return file.read(path) && parseXmlSymbolFilter(file.data, file.size, filterRoot);
}

// ---------------------------------------------------------------------------------------------
// Built-ins and engine API

void SymbolDatabase::loadBuiltins(const std::string& programFolder, const std::string& profileFolder) {
    // Runs once at start-up, before any reader; the lock only keeps a repeated call (a second
    // session in one process) from racing the worker. What an earlier call loaded is replaced.
    std::lock_guard<CriticalSection> guard(databaseLock);
    // Must come before the clearing below, which deletes nodes that other parts of the database
    // may still refer to.
    dropTreeReferences();
    ++luaTreesVersion;
    // The readers only append, so each target is emptied first; otherwise a repeated call would
    // list every built-in twice.
    builtinsFile.globals->clearChildren();
    luaSnippets.clear();
    xmlSnippets.clear();
    symbolFilter = std::make_unique<XmlSymbol>(std::string_view(), 0);
    // The general pattern goes in first, then the paths from the program folder and last those
    // from the profile folder.
    XmlSymbol::addFilterPath(*symbolFilter, "*.*", false);
    // Code-injection blocks point at exported insert points: none may outlive the exports.
    for (const auto& shaderFile : shaderFiles)
        for (CodeInjectionBlock& block : shaderFile->blocks) block.insertPoint = nullptr;
    shaderExports.clearChildren();
    shaderBuiltins.clearChildren();

    // saveCache and loadCache do nothing while this is empty, so setting it is what turns the
    // cache on.
    cacheFolder = PathUtil::join(profileFolder, "symbolCache");
    // A cache folder that cannot be made only means no cache: its saves fail and are logged.
    static_cast<void>(FileUtil::createDirectories(cacheFolder, false));
    (void)loadSnippets(PathUtil::join(programFolder, "snippetsLua.xml"), luaSnippets);
    (void)loadSnippets(PathUtil::join(programFolder, "snippetsXml.xml"), xmlSnippets);
    (void)loadScriptBindingFile(PathUtil::join(programFolder, "ScriptBindingBuiltins.xml"), *builtinsFile.globals);
    (void)loadXmlSymbolFilter(PathUtil::join(programFolder, "xmlSymbolFilter.xml"), *symbolFilter);
    (void)loadXmlSymbolFilter(PathUtil::join(profileFolder, "xmlSymbolFilter.xml"), *symbolFilter);
    (void)loadShaderExports(PathUtil::join(programFolder, "shaderExports.xml"), shaderExports);
    (void)loadShaderExports(PathUtil::join(programFolder, "shaderBuiltins.xml"), shaderBuiltins);
    // Has to follow the reading of the bindings, because the math table exists only if that file
    // defined it. Without the table both constants are left out.
    if (LuaSymbol* math = builtinsFile.globals->findChild("math")) {
        constexpr uint16_t flags = LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_BINDING;
        math->addChild(new LuaSymbol("pi", LuaSymbol::TYPE_FLOAT, flags, 0));
        math->addChild(new LuaSymbol("huge", LuaSymbol::TYPE_FLOAT, flags, 0));
    }
}

// Replaces the whole engine API tree with one read from path. The old tree goes even when the file
// cannot be read; the new one then holds just the globals listed here.
void SymbolDatabase::loadScriptBinding(const std::string& path) {
    struct EngineGlobal {
        const char* name;
        uint16_t type;
    };
    // Only name and type are known for these globals, so they are added with no value or
    // description.
    static constexpr EngineGlobal engineGlobals[] = {
        {"CV_PLATFORM_TYPE", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_PC", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_PS4", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_XBOX", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_IOS", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_ANDROID", LuaSymbol::TYPE_INTEGER},
        {"CV_PLATFORM_TYPE_SWITCH", LuaSymbol::TYPE_INTEGER},
        {"CV_PRODUCT_ID", LuaSymbol::TYPE_STRING},
        {"CV_IS_MAC_APP_STORE_VERSION", LuaSymbol::TYPE_BOOLEAN},
        {"CV_IS_STEAM_VERSION", LuaSymbol::TYPE_BOOLEAN},
        {"CV_IS_EPIC_VERSION", LuaSymbol::TYPE_BOOLEAN},
        {"CV_IS_MSSTORE_VERSION", LuaSymbol::TYPE_BOOLEAN},
    };
    // Read before taking the lock; the tree is swapped in whole.
    auto root = std::make_unique<LuaSymbol>(std::string_view(), LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    (void)loadScriptBindingFile(path, *root);
    // Added after the file's own entries and regardless of whether it loaded.
    for (const EngineGlobal& global : engineGlobals)
        root->addChild(
            new LuaSymbol(global.name, global.type, LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_BINDING, 0));

    std::lock_guard<CriticalSection> guard(databaseLock);
    // The order matters: references and class mappings into the old tree are removed while its
    // nodes still exist, then it is deleted, and the new tree is mapped once it is in place. The
    // lock covers all of it, so no other holder of the lock sees a state in between.
    dropTreeReferences();
    unmapClassesOf(engineApiFile.globals);
    ++luaTreesVersion;
    delete engineApiFile.globals;
    // Ownership passes from the unique_ptr to the raw pointer, which the next call deletes.
    engineApiFile.globals = root.release();
    mapClassesOf(engineApiFile.globals);
}
