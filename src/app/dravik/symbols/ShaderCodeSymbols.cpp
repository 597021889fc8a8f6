// Symbols of the shading-language code that CustomShader documents inject: the predefined
// variables with the members the injections declare, the object parameters, the library
// functions (with their "//@" documentation and included files) and the CDATA sections.
#include <tinyxml2.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

namespace {

using tinyxml2::XMLElement;

// One row per variable that readCustomShader creates. Rows are matched by position and not by
// name, since "In" occurs twice: once for VS_INPUT and once for FS_INPUT.
struct PredefinedVariable {
    const char* name;
    const char* typeText;
    const char* position;  // the injection position whose members it receives, or null
};

// In this order in every CustomShader document.
constexpr PredefinedVariable predefinedVariables[] = {
    {"vertexAttributes", "VS_VERTEX_ATTRIBUTES", nullptr},
    {"defaultGeometry", "DefaultGeometryParameters", nullptr},
    {"particle", "ParticleParameters", nullptr},
    {"smp", "StandardMaterialParams", nullptr},
    {"instance", "PerInstanceParameters", nullptr},
    {"vtpix", "VirtualTexturePixel", nullptr},
    {"vti", "VirtualTextureIndex", nullptr},
    {"vta", "VirtualTextureAccessor", nullptr},
    {"shadingAngles", "ShadingAngles", nullptr},
    {"object", "ObjectParameters", "VS_VERTEX_ATTRIBUTES"},
    {"In", "VS_INPUT", "VS_INPUT"},
    {"Out", "VS_OUTPUT", "VS_OUTPUT"},
    {"In", "FS_INPUT", "FS_INPUT"},
    {"globals", "FS_GLOBALS", "FS_GLOBALS"},
    {"material", "FS_MATERIAL", "FS_MATERIAL"},
};
// Index of the "object" row above, which receives the document's parameters; it must follow any
// reordering of the table.
constexpr size_t objectVariable = 9;

// Wider than an identifier: signs such as '&' and '*' count as part of a word, while '(', ',', ':'
// and ';' end one. strchr also finds the terminating null, so '\0' passes here and readWord has to
// exclude it.
bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-^_`|~", c) != nullptr;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipSpace(std::string_view code, size_t& at) {
    while (at < code.size() && isSpace(code[at])) ++at;
}

void skipBlanks(std::string_view code, size_t& at) {
    while (at < code.size() && isBlank(code[at])) ++at;
}

std::string_view readWord(std::string_view code, size_t& at) {
    const size_t start = at;
    while (at < code.size() && code[at] != '\0' && isTokenChar(code[at])) ++at;
    return code.substr(start, at - start);
}

size_t lineEnd(std::string_view code, size_t at) {
    while (at < code.size() && code[at] != '\r' && code[at] != '\n') ++at;
    return at;
}

// To the end of the line and past its line break.
void skipLine(std::string_view code, size_t& at) {
    // Takes "\r\n" as one break, and a lone '\r' or '\n' as well.
    at = lineEnd(code, at);
    if (at < code.size() && code[at] == '\r') ++at;
    if (at < code.size() && code[at] == '\n') ++at;
}

// The bound comes first because substr throws when the start lies beyond the end.
bool startsAt(std::string_view code, size_t at, std::string_view what) {
    return at <= code.size() && code.substr(at).starts_with(what);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// cannot loop.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Canonical form of an include, so that one file reached by two spellings is one link of the chain.
std::string includeIdentity(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// Declared ahead because reading code and reading an include call each other.
void readLibraryCodeChain(std::string_view baseFolder, std::string_view code, ShaderSymbol& shaderRoot,
                          std::vector<std::string>& chain);

// chain is the stack of files being read at this moment. If a.inc includes b.inc and that includes
// a.inc again, the second a.inc is skipped, whereas two includes of b.inc one after the other are
// both read.
void readInclude(std::string_view baseFolder, std::string name, ShaderSymbol& shaderRoot,
                 std::vector<std::string>& chain) {
    // On success name has been replaced by the path that was found; the checks below work on that
    // path.
    if (!SymbolDatabase::resolveIncludePath(baseFolder, name)) return;
    // Includes come from project documents and may name anything: only regular files of a
    // bounded size are read, and a file already on the chain is not read again.
    if (FileUtil::getPathType(name) != 1) return;
    const int64_t size = FileUtil::getFileSize(name);
    if (size < 0 || size > SymbolDatabase::maxIncludeSize) return;
    std::string identity = includeIdentity(name);
    for (const std::string& open : chain)
        if (open == identity) return;
    char* data = nullptr;
    uint32_t length = 0;
    if (!FileUtil::readFile(name.c_str(), &data, &length)) return;
    // Frees the buffer on return, and keeps it alive during the recursion, which reads it through
    // a view.
    std::unique_ptr<char[]> owned(data);
    chain.push_back(std::move(identity));
    // An included file gets no base folder, so a '$' at the start of its own includes is not
    // searched for upwards: that path is tried exactly as written.
    readLibraryCodeChain(std::string_view(), std::string_view(data, length), shaderRoot, chain);
    chain.pop_back();
}

// Walks the code one construct at a time. pending gathers the documentation tags until the next
// function definition takes them; it is local, so documentation never passes from a file to one it
// includes or back.
void readLibraryCodeChain(std::string_view baseFolder, std::string_view code, ShaderSymbol& shaderRoot,
                          std::vector<std::string>& chain) {
    ShaderSymbol pending;
    size_t at = 0;
    while (true) {
        skipSpace(code, at);
        if (at >= code.size()) return;
        // Must be tested before the plain "//", which would match the tag as well and drop it.
        if (startsAt(code, at, "//@")) {
            at += 3;
            SymbolDatabase::readDocTag(code, at, pending);
        } else if (startsAt(code, at, "//")) {
            skipLine(code, at);
        } else if (startsAt(code, at, "/*")) {
            const size_t close = code.find("*/", at + 2);
            // An unclosed comment swallows the rest, so the scan ends; the functions found before
            // it stay.
            if (close == std::string_view::npos) return;
            at = close + 2;
        } else if (startsAt(code, at, "#include")) {
            const size_t open = code.find('"', at);
            const size_t close = open == std::string_view::npos ? open : code.find('"', open + 1);
            if (close == std::string_view::npos) {
                skipLine(code, at);
                continue;
            }
            // The included functions join shaderRoot at this point, ahead of those that follow in
            // the including code.
            readInclude(baseFolder, std::string(code.substr(open + 1, close - open - 1)), shaderRoot, chain);
            at = close + 1;
        } else if (code[at] == '#') {
            skipLine(code, at);
        } else {
            // readFunctionDefinition moves its cursor even when it fails. Working on a copy keeps
            // at on the current line, so a failure skips just that line and the next one gets its
            // own try.
            size_t cursor = at;
            if (SymbolDatabase::readFunctionDefinition(code, cursor, shaderRoot, pending)) {
                at = cursor;
                skipLine(code, at);
            } else {
                skipLine(code, at);
            }
        }
    }
}

}  // namespace

// Creates the variables first, since the parameters and injections below add members to them.
// variables keeps the pointers in table order for that purpose, while the symbols themselves are
// handed to shaderRoot.
void SymbolDatabase::readCustomShader(std::string_view path, const XMLElement& rootElement, ShaderSymbol& shaderRoot) {
    ShaderSymbol* variables[std::size(predefinedVariables)];
    for (size_t i = 0; i < std::size(predefinedVariables); ++i) {
        variables[i] = new ShaderSymbol(predefinedVariables[i].name, predefinedVariables[i].typeText,
                                        ShaderSymbol::SHADER_VARIABLE);
        shaderRoot.addChild(variables[i]);
    }

    if (const XMLElement* parameters = rootElement.FirstChildElement("Parameters"))
        for (const XMLElement* parameter = parameters->FirstChildElement(); parameter;
             parameter = parameter->NextSiblingElement()) {
            const char* name = parameter->Attribute("name");
            const char* type = parameter->Attribute("type");
            // Both attributes are required; the description may be absent and becomes empty.
            if (!name || !type) continue;
            const char* description = parameter->Attribute("description");
            // Added before the injections are read, so a document parameter wins over an injected
            // struct member of the same name.
            variables[objectVariable]->addChild(new ShaderSymbol(name, type, description ? description : ""));
        }

    std::string folder;
    PathUtil::getDirectory(path, folder);
    for (const XMLElement* level = rootElement.FirstChildElement("LodLevel"); level;
         level = level->NextSiblingElement()) {
        const XMLElement* injections = level->FirstChildElement("CodeInjections");
        if (!injections) continue;
        for (const XMLElement* injection = injections->FirstChildElement("CodeInjection"); injection;
             injection = injection->NextSiblingElement("CodeInjection")) {
            const tinyxml2::XMLNode* first = injection->FirstChild();
            // Only the first child node of an injection is read; an injection without content is
            // skipped.
            if (!first || !first->Value()) continue;
            const char* position = injection->Attribute("position");
            if (!position) continue;
            const std::string_view where(position);
            ShaderSymbol* variable = nullptr;
            for (size_t i = 0; i < std::size(predefinedVariables); ++i)
                if (predefinedVariables[i].position && where == predefinedVariables[i].position)
                    variable = variables[i];
            if (variable) {
                // The unescaped text is a temporary that lives until the call returns, long enough
                // for the view the callee reads.
                readStructMembers(StringUtil::unescapeControlChars(first->Value()), *variable);
            } else if (where == "LIB_FUNCTION" || where == "LIB_FUNCTION_VS" || where == "LIB_FUNCTION_FS") {
                readLibraryCode(folder, StringUtil::unescapeControlChars(first->Value()), shaderRoot);
            }
        }
    }
}

// Takes at most one member from a line: "float3 normal : NORMAL;" gives type "float3" and name
// "normal", and the rest of the line is dropped. A line that does not begin with two words, such
// as a lone brace, adds nothing.
void SymbolDatabase::readStructMembers(std::string_view code, ShaderSymbol& variable) {
    size_t at = 0;
    while (true) {
        skipSpace(code, at);
        if (at >= code.size()) return;
        if (startsAt(code, at, "//") || code[at] == '#') {
            skipLine(code, at);
            continue;
        }
        if (startsAt(code, at, "/*")) {
            const size_t close = code.find("*/", at + 2);
            if (close == std::string_view::npos) return;
            at = close + 2;
            continue;
        }
        const std::string_view type = readWord(code, at);
        // Blanks only, so that a type standing alone does not take its name from the next line.
        skipBlanks(code, at);
        const std::string_view name = readWord(code, at);
        if (!type.empty() && !name.empty()) {
            // The first declaration of a name stays. Several levels may inject into the same
            // variable, and repeats must not list a member twice.
            bool known = false;
            for (const ShaderSymbol* member : variable.children) known = known || member->name == name;
            if (!known) variable.addChild(new ShaderSymbol(name, type, uint16_t(0)));
        }
        skipLine(code, at);
    }
}

void SymbolDatabase::readLibraryCode(std::string_view baseFolder, std::string_view code, ShaderSymbol& shaderRoot) {
    // Starts empty: the document's own code is not a file on the chain, only what it includes.
    std::vector<std::string> chain;
    readLibraryCodeChain(baseFolder, code, shaderRoot, chain);
}

// Expects at just behind "//@" and leaves it at the end of the last line used, before the line
// break, which the caller skips as white space. The result is collected in pending.
void SymbolDatabase::readDocTag(std::string_view code, size_t& at, ShaderSymbol& pending) {
    auto restOfLine = [&]() {
        const size_t end = lineEnd(code, at);
        std::string text = StringUtil::trim(code.substr(at, end - at));
        at = end;
        return text;
    };
    if (startsAt(code, at, "description")) {
        at += std::strlen("description");
        pending.description = restOfLine();
        // Plain "//" lines continue the description: "Blends" followed by "// two colors" becomes
        // "Blends two colors". Blank lines between them do not end it; a new "//@" tag or code
        // does. next looks ahead on its own, so at moves only past lines that were really taken.
        while (true) {
            size_t next = at;
            skipSpace(code, next);
            if (!startsAt(code, next, "//") || startsAt(code, next, "//@")) break;
            next += 2;
            const size_t end = lineEnd(code, next);
            pending.description += ' ';
            pending.description += StringUtil::trim(code.substr(next, end - next));
            at = end;
        }
        // Turns a written backslash and 'n' into a real line break, after the joining, so
        // continuation lines are covered too.
        replaceAll(pending.description, "\\n", "\n");
        return;
    }
    // None of these tags is the start of another, so their order does not matter. Which of them
    // was used is not recorded.
    for (const char* tag : {"inParam", "outParam", "inOutParam"}) {
        if (!startsAt(code, at, tag)) continue;
        at += std::strlen(tag);
        skipBlanks(code, at);
        const std::string_view type = readWord(code, at);
        skipBlanks(code, at);
        const std::string_view name = readWord(code, at);
        std::string description = restOfLine();
        // The tag reads "type name description", as a parameter is declared.
        if (!type.empty() && !name.empty()) pending.addChild(new ShaderSymbol(name, type, description));
        return;
    }
    if (startsAt(code, at, "return")) {
        at += std::strlen("return");
        skipSpace(code, at);
        pending.returnDescription = restOfLine();
        return;
    }
    // An unknown tag is passed over and leaves pending as it was.
    at = lineEnd(code, at);
}

// Accepts "type name(parameters) {" and nothing else. Until the opening brace is seen neither
// shaderRoot nor pending is changed, so after false the documentation still waits for a later
// definition; at, however, may have moved.
bool SymbolDatabase::readFunctionDefinition(std::string_view code, size_t& at, ShaderSymbol& shaderRoot,
                                            ShaderSymbol& pending) {
    const std::string_view returnType = readWord(code, at);
    if (returnType.empty()) return false;
    skipSpace(code, at);
    const std::string_view name = readWord(code, at);
    if (name.empty()) return false;
    skipSpace(code, at);
    if (at >= code.size() || code[at] != '(') return false;
    ++at;
    skipSpace(code, at);
    const size_t close = code.find(')', at);
    if (close == std::string_view::npos) return false;
    const std::string_view parameters = code.substr(at, close - at);
    at = close + 1;
    // A prototype is refused, which leaves its documentation to the definition that follows.
    if (at < code.size() && code[at] == ';') return false;
    skipSpace(code, at);
    if (at >= code.size() || code[at] != '{') return false;

    auto* function = new ShaderSymbol(name, returnType, ShaderSymbol::SHADER_FUNCTION);
    function->description = pending.description;
    function->returnDescription = pending.returnDescription;
    shaderRoot.addChild(function);

    size_t p = 0;
    // Stops at the first parameter it cannot read; the function stays, with the parameters found
    // so far.
    while (p < parameters.size()) {
        skipSpace(parameters, p);
        std::string_view type = readWord(parameters, p);
        if (type.empty()) break;
        uint16_t kind = ShaderSymbol::SHADER_INPUT;
        // '&' is a word character: one ending the type word marks a parameter passed by reference.
        if (type.size() > 1 && type.back() == '&') {
            // "float3& color" gives type "float3" with both direction bits, "float3 color" keeps
            // input alone.
            type.remove_suffix(1);
            kind = ShaderSymbol::SHADER_INPUT | ShaderSymbol::SHADER_OUTPUT;
        }
        skipSpace(parameters, p);
        const std::string_view parameterName = readWord(parameters, p);
        if (parameterName.empty()) break;
        ShaderSymbol* parameter = nullptr;
        // A documented parameter is moved over with its description. It has to leave pending
        // before it joins the function, or clearing pending below would destroy a symbol the
        // function holds. The loop ends at once because erase invalidates the iterator.
        for (auto it = pending.children.begin(); it != pending.children.end(); ++it)
            if ((*it)->name == parameterName) {
                parameter = *it;
                pending.children.erase(it);
                break;
            }
        if (!parameter) parameter = new ShaderSymbol(parameterName, type, uint16_t(0));
        // The code has the last word: type and direction from the definition replace what the tag
        // said.
        parameter->typeText = type;
        parameter->kind = kind;
        function->addChild(parameter);
        // Whatever stands between the name and the next comma is ignored.
        const size_t comma = parameters.find(',', p);
        if (comma == std::string_view::npos) break;
        p = comma + 1;
    }

    // Counts from the opening brace at the cursor. In "{ if (x) { y; } }" the depth runs 1, 2, 1,
    // 0, and the cursor ends behind the last brace. An unclosed body runs to the end of the code,
    // and the function still counts as read.
    int depth = 1;
    ++at;
    while (at < code.size() && depth >= 1) {
        if (code[at] == '{') ++depth;
        if (code[at] == '}') --depth;
        ++at;
    }

    // Tags that matched no parameter are dropped here, so the next function starts without
    // documentation.
    pending.clearChildren();
    pending.description.clear();
    pending.returnDescription.clear();
    pending.typeText.clear();
    pending.kind = 0;
    return true;
}

// Changes path only when a "$" search succeeds. With the base folder "/a/b", "$c/x.inc" is tried
// as "/a/b/c/x.inc" and then "/a/c/x.inc"; cutting "/a" at its slash leaves an empty folder, which
// ends the search.
bool SymbolDatabase::resolveIncludePath(std::string_view baseFolder, std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '$' && !baseFolder.empty()) {
        const std::string name = path.substr(1);
        std::string folder(baseFolder);
        while (!folder.empty()) {
            std::string candidate = PathUtil::join(folder, name);
            if (FileUtil::getPathType(candidate) == 1) {
                path = std::move(candidate);
                return true;
            }
            const size_t slash = folder.rfind('/');
            folder.resize(slash == std::string::npos ? 0 : slash);
        }
        return false;
    }
    return FileUtil::getPathType(path) == 1;
}

// Records where each section's content lies, without its markers: with "<![CDATA[" at 100 and
// "]]>" at 150, position is 109 and length 41. The list is rebuilt from scratch, so
// linkInsertPoints has to run afterwards.
void SymbolDatabase::parseCodeInjections(ShaderSymbolFile& shaderFile, std::string_view text) {
    shaderFile.blocks.clear();
    size_t at = text.find("<![CDATA[");
    while (at != std::string_view::npos) {
        const size_t start = at + 9;
        const size_t end = text.find("]]>", start);
        // A section without its end is not recorded, and nothing can follow it.
        if (end == std::string_view::npos) break;
        CodeInjectionBlock block;
        block.position = static_cast<int32_t>(start);
        block.length = static_cast<int32_t>(end - start);
        shaderFile.blocks.push_back(block);
        at = text.find("<![CDATA[", end + 3);
    }
}

// cdata is the offset of "<![CDATA[" itself. The result is a view into text, taken as written, and
// is empty whenever the section does not directly follow a well-formed CodeInjection start tag.
std::string_view SymbolDatabase::injectionPositionOf(std::string_view text, size_t cdata) {
    constexpr std::string_view tag = "<CodeInjection";
    if (cdata > text.size()) return {};
    // The start tag's '>' comes right before the section, past white space only.
    size_t close = cdata;
    while (close > 0 && isSpace(text[close - 1])) --close;
    // The length test leaves room for the tag before the '>', so the subtraction below cannot wrap
    // around.
    if (close == 0 || text[close - 1] != '>' || close < tag.size() + 1) return {};
    --close;
    const size_t start = text.rfind(tag, close - tag.size());
    if (start == std::string_view::npos) return {};
    // Read the tag forward, so that a '>' inside an attribute value is not taken for its end.
    size_t at = start + tag.size();
    // The search text also fits the start of "<CodeInjections>"; the character after it tells the
    // two apart.
    if (at >= text.size() || !(isSpace(text[at]) || text[at] == '>')) return {};
    std::string_view position;
    while (true) {
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size()) return {};
        if (text[at] == '>') break;
        const size_t nameStart = at;
        while (at < text.size() && !isSpace(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
            ++at;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        // A '/' ends the name at once, so a self-closed tag is refused here.
        if (name.empty()) return {};
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '=') return {};
        ++at;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {};
        // Looks for the same kind of quote that opened the value, so the other kind may occur
        // inside it.
        const size_t valueEnd = text.find(text[at], at + 1);
        if (valueEnd == std::string_view::npos) return {};
        if (name == "position") position = text.substr(at + 1, valueEnd - at - 1);
        at = valueEnd + 1;
    }
    // The '>' reached by reading forward must be the one found from the section backwards. With
    // another element's tag in between, at stops earlier than close and the position is not used.
    return at == close ? position : std::string_view();
}

// text must be the one the blocks were parsed from, since their offsets are used on it. The links
// point at symbols held by shaderExports and become stale if those are replaced.
void SymbolDatabase::linkInsertPoints(ShaderSymbolFile& shaderFile, std::string_view text) {
    for (CodeInjectionBlock& block : shaderFile.blocks) {
        // Cleared first, so a block whose position no longer matches does not keep an old link.
        block.insertPoint = nullptr;
        // Steps back over the nine characters of "<![CDATA[" that parseCodeInjections added.
        const std::string_view position = injectionPositionOf(text, size_t(block.position) - 9);
        if (position.empty()) continue;
        for (ShaderSymbol* symbol : shaderExports.children)
            if ((symbol->kind & ShaderSymbol::SHADER_INSERT_POINT) && symbol->name == position) {
                block.insertPoint = symbol;
                break;
            }
    }
}
