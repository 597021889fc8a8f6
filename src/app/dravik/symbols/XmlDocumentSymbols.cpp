// Symbols of XML documents (element trees with text positions, the schema they name) and of XML
// schemas (types, elements, attributes and allowed values for completion).
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Largest completion-value file read (a schema names it; it only feeds completion lists).
constexpr int64_t maxValueFileSize = 64 << 20;

// Text is passed with its length, so the view needs no terminating zero. The library reports empty
// text as an error, so it counts as a failed parse here.
bool parseText(XMLDocument& document, std::string_view text) {
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

size_t findFrom(std::string_view text, std::string_view what, size_t from) {
    return from > text.size() ? std::string_view::npos : text.find(what, from);
}

// The offset of name in the first tag "<name" at or after from that the name ends.
size_t findTag(std::string_view text, std::string_view name, size_t from) {
    // The character after the name decides the match: in "<items><item>" a search for "item"
    // passes over offset 0, where 's' follows, and returns 8, the offset of the name and not of
    // its '<'.
    const std::string tag = std::string("<").append(name);
    for (size_t at = findFrom(text, tag, from); at != std::string_view::npos; at = findFrom(text, tag, at + 1)) {
        // strchr also finds the terminating zero of its list, so a zero byte in the text has to be
        // ruled out first or it would count as the end of a tag name.
        const size_t after = at + tag.size();
        if (after == text.size() || (text[after] != '\0' && std::strchr(" \t\r\n/>", text[after]))) return at + 1;
    }
    return std::string_view::npos;
}

std::string cleaned(std::string_view path) {
    std::string out;
    PathUtil::getCleanPath(path, out);
    return out;
}

std::string normalized(std::string_view path) {
    std::string out;
    PathUtil::normalizePath(path, out);
    return out;
}

// True when path (after lexical normalisation) lies inside folder.
bool liesInside(std::string_view folder, std::string_view path) {
    std::string base = normalized(folder);
    const std::string candidate = normalized(path);
    // A folder that normalises to "." gives no prefix to compare with. A relative path lies inside
    // it unless it climbs out with "..".
    if (base == ".") return !candidate.starts_with("../") && candidate != ".." && !PathUtil::isAbsolute(candidate);
    // The closing slash keeps "/src2/a" from counting as inside "/src".
    if (!base.ends_with('/')) base += '/';
    return candidate.starts_with(base);
}

// Looks for the word anywhere in the tag name, so the namespace prefix does not matter:
// "xs:element" and "xsd:element" both match "element".
bool nameHas(const XMLElement& element, const char* word) { return std::strstr(element.Name(), word) != nullptr; }

const char* textOf(const XMLElement* element) { return element ? element->GetText() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Documents

void SymbolDatabase::updateXmlFile(std::string_view path, std::string_view text) {
    // The new tree and the shader symbols are read before the lock is taken, so the slow parsing
    // holds up nobody. The result of the read is ignored: text that does not parse leaves the new
    // root without children, and that root still replaces the previous tree.
    auto* newRoot = new XmlSymbol(std::string_view(), XmlSymbol::XML_ROOT);
    ShaderSymbol shaderRoot;
    std::string schemaLocation;
    bool isCustomShader = false;
    // The filter tree is built at start-up and never changed afterwards: read without the lock.
    (void)readXmlDocument(path, text, *symbolFilter, *newRoot, schemaLocation, isCustomShader, shaderRoot);

    // The replaced tree is unreachable once swapped out under the lock: it is freed after the
    // lock is released, so that readers are not held up by the freeing.
    XmlSymbol* oldRoot = nullptr;
    // Must be declared before the guard: locals are destroyed in reverse order, so the lock is
    // released first and the old tree freed after it. It holds a reference to oldRoot because the
    // pointer is filled in only later, under the lock.
    struct ReleaseAfterUnlock {
        XmlSymbol*& root;
        ~ReleaseAfterUnlock() {
            if (root) root->release();
        }
    } releaseOld{oldRoot};
    std::lock_guard<CriticalSection> guard(databaseLock);
    // The same suffix that loadSchema adds to its location, so that this key finds the schema's
    // record.
    if (!schemaLocation.empty()) schemaLocation += "_schema";
    dropTreeReferences();
    XmlSymbolFile* record = getXmlFile(path);
    record->schemaKey = schemaLocation;
    oldRoot = record->root;
    record->root = newRoot;
    if (isCustomShader) {
        ShaderSymbolFile* shaderFile = getShaderFile(path);
        record->shaderFile = shaderFile;
        // The file's earlier symbols go first, otherwise each update would add another set to
        // them.
        shaderFile->root.clearChildren();
        std::vector<ShaderSymbol*> moved;
        // The symbols leave the local root before they are handed over, so that it no longer lists
        // them when it goes out of scope.
        moved.swap(shaderRoot.children);
        for (ShaderSymbol* symbol : moved) shaderFile->root.addChild(symbol);
        parseCodeInjections(*shaderFile, text);
        linkInsertPoints(*shaderFile, text);
    }
    // The state kept for the current file belongs to the tree just replaced, so it is reset and
    // the outline is requested anew.
    if (record == currentXmlFile) {
        currentSchemaFile = record->schemaKey.empty() ? nullptr : getXmlFile(record->schemaKey);
        xmlNodes.clear();
        currentXmlNode = nullptr;
        queueOutlineRequest();
    }
}

// Fills only the objects passed in, which lets updateXmlFile call it without the lock. Returns
// false only when the text does not parse; a document without a root element is a success that
// adds no nodes.
bool SymbolDatabase::readXmlDocument(std::string_view path, std::string_view text, const XmlSymbol& filterRoot,
                                     XmlSymbol& newRoot, std::string& schemaLocation, bool& isCustomShader,
                                     ShaderSymbol& shaderRoot) {
    isCustomShader = false;
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!parseText(document, text)) return false;

    // Offset of the first character of each line, with line n at index n - 1: "a\nb" gives 0 and
    // 2. The parser reports an element's line but not its offset, so readDocumentNode starts its
    // text search from here.
    std::vector<int32_t> lineStarts{0};
    const auto findNewline = [&](size_t from) {
        // The search is bounded by the remaining length because the view may lack a terminating
        // zero.
        return from < text.size() ? static_cast<const char*>(std::memchr(text.data() + from, '\n', text.size() - from))
                                  : nullptr;
    };
    for (const char* at = findNewline(0); at;) {
        size_t next = size_t(at - text.data()) + 1;
        if (next < text.size() && text[next] == '\r') ++next;
        lineStarts.push_back(static_cast<int32_t>(next));
        at = findNewline(next);
    }

    const XMLElement* rootElement = document.RootElement();
    if (!rootElement) return true;

    if (const char* location = rootElement->Attribute("xsi:noNamespaceSchemaLocation")) {
        std::string_view value(location);
        // A web location is kept as written, since it serves as a key. Other locations are taken
        // relative to the document's own folder.
        if (value.starts_with("http")) {
            schemaLocation = value;
        } else {
            std::string folder;
            PathUtil::getDirectory(path, folder);
            schemaLocation = cleaned(PathUtil::join(folder, value));
        }
    }

    // Without a filter for the root element the new tree stays empty. The shader test below does
    // not depend on this, so a custom shader is read either way.
    if (const XmlSymbol* filter = filterRoot.findChildOrWildcard(rootElement->Name()))
        newRoot.addChild(readDocumentNode(*rootElement, filter, nullptr, lineStarts, text), false);

    if (std::strcmp(rootElement->Name(), "CustomShader") == 0) {
        isCustomShader = true;
        readCustomShader(path, *rootElement, shaderRoot);
    }
    return true;
}

// Builds the node for one element and, by recursion, its subtree. The node joins its parent only
// after this returns, so the parent is passed separately and the last entry in its children is the
// previous sibling. Both must already have their positions, which makes document order essential.
XmlSymbol* SymbolDatabase::readDocumentNode(const XMLElement& element, const XmlSymbol* filter, const XmlSymbol* parent,
                                            const std::vector<int32_t>& lineStarts, std::string_view text) {
    const std::string_view name(element.Name());
    auto* node = new XmlSymbol(name, XmlSymbol::XML_ELEMENT);

    const int line = element.GetLineNum();
    // Line numbers count from 1. A number outside the table falls back to the start of the text.
    size_t start = line >= 1 && size_t(line) <= lineStarts.size() ? size_t(lineStarts[size_t(line) - 1]) : 0;
    // A child on its parent's line is searched after the parent's name, not inside it.
    if (parent && parent->position >= 0 && size_t(parent->position) > start)
        start = size_t(parent->position) + parent->name.size();
    // Siblings on one line: each is searched after the one before it, not at the first.
    if (parent && !parent->children.empty()) {
        const XmlSymbol* previous = parent->children.back();
        const size_t previousName = size_t(std::max(previous->position, 0)) + previous->name.size();
        if (previousName > start) start = previousName;
    }
    // The element's tag, so that the name inside an attribute value or inside a longer tag name
    // is passed over; the first occurrence of the name when no tag is found.
    // An element whose name is not found after its parent's stays inside the text.
    start = std::min(start, text.size());
    size_t found = findTag(text, name, start);
    if (found == std::string_view::npos) found = findFrom(text, name, start);
    node->position = static_cast<int32_t>(found == std::string_view::npos ? start : found);

    if (filter) {
        // The filter's documentation field holds the name of an attribute whose value labels the
        // element. With the filter part "*:id", an element with id="door" gets the documentation
        // "door".
        node->filterFlags = static_cast<uint16_t>(filter->filterFlags | XmlSymbol::FILTER_LISTED);
        if (!filter->documentation.empty())
            if (const char* label = element.Attribute(filter->documentation.c_str())) node->documentation = label;
    }

    // One walk over the children (each step visits a node of the parsed tree); most elements
    // with children have only a few.
    const XMLElement* firstChild = element.FirstChildElement();
    if (firstChild) node->children.reserve(4);
    for (const XMLElement* child = firstChild; child; child = child->NextSiblingElement()) {
        // Once an element has no filter, none of its descendants gets one. They still become nodes
        // with positions, but without the listed flag.
        const XmlSymbol* childFilter = filter ? filter->findChildOrWildcard(child->Name()) : nullptr;
        node->addChild(readDocumentNode(*child, childFilter, node, lineStarts, text), true);
    }

    // The length runs from the first character of the name, not from the '<'. For "<a/>" the
    // position is 1 and "/>" is found at 2, so the end is 3 and the length 2. With neither a
    // closing tag nor "/>" only the name is covered.
    const size_t position = size_t(node->position);
    size_t end;
    if (node->children.empty()) {
        const size_t e = position + name.size();
        // Only a closing tag before the next "/>" matters: the search stops there, so that
        // self-closing elements without any closing tag of their name do not scan to the end.
        const size_t selfClosing = findFrom(text, "/>", e);
        const std::string_view before =
            text.substr(0, selfClosing == std::string_view::npos ? text.size() : selfClosing);
        const size_t closing = findFrom(before, std::string("</").append(name), e);
        if (closing != std::string_view::npos)
            end = closing + name.size();
        else if (selfClosing != std::string_view::npos)
            end = selfClosing + 1;
        else
            end = e;
    } else {
        // The end builds on that of the last child, so the children have to be complete before
        // this point.
        const XmlSymbol* last = node->children.back();
        const size_t c = size_t(last->position) + size_t(std::max(last->length, 0));
        const size_t closing = findFrom(text, name, c);
        end = closing == std::string_view::npos ? c : closing + name.size();
    }
    node->length = static_cast<int32_t>(end - position);
    return node;
}

// ---------------------------------------------------------------------------------------------
// Schemas

void SymbolDatabase::loadSchema(std::string_view location, std::string_view schemaText) {
    // Works in three steps: copy the folders under the lock, read the schema without it, then
    // install the tree under it again. Schema text that does not parse installs a root without
    // children.
    auto* newRoot = new XmlSymbol(std::string_view(), XmlSymbol::XML_ROOT);
    std::vector<std::string> folders;
    {
        std::lock_guard<CriticalSection> guard(databaseLock);
        folders = projectSourceFolders;
    }
    std::string locationFolder;
    PathUtil::getDirectory(location, locationFolder);
    // The schema's own folder comes last, so a value file in a project folder is preferred to one
    // next to the schema.
    if (!locationFolder.empty()) folders.push_back(locationFolder);
    (void)readSchema(schemaText, folders, *newRoot);

    std::lock_guard<CriticalSection> guard(databaseLock);
    // Has to come before the old tree is released below, under the same lock.
    dropTreeReferences();
    XmlSymbolFile* record = getXmlFile(std::string(location) + "_schema");
    if (record->root) record->root->release();
    record->root = newRoot;
}

// Walks the schema with an explicit stack of elements, each paired with the symbol that receives
// its content. Elements that create no symbol, such as a sequence, pass that symbol on to their
// children. Type names are only collected on the way and are resolved at the end.
bool SymbolDatabase::readSchema(std::string_view schemaText, const std::vector<std::string>& searchFolders,
                                XmlSymbol& root) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!parseText(document, schemaText)) return false;
    const XMLElement* schema = document.FirstChildElement();
    if (!schema) return true;

    std::map<std::string, XmlSymbol*, std::less<>> namedTypes;
    std::vector<std::pair<XmlSymbol*, std::string>> pendingTypes;
    std::vector<std::pair<const XMLElement*, XmlSymbol*>> work{{schema, &root}};
    while (!work.empty()) {
        // The entry is copied, so removing it from the stack does not affect the names bound here.
        // The last child pushed is handled first, so sibling symbols are added in reverse document
        // order.
        auto [element, context] = work.back();
        work.pop_back();
        XmlSymbol* current = context;
        if (nameHas(*element, "simpleType") || nameHas(*element, "complexType")) {
            if (const char* typeName = element->Attribute("name")) {
                auto* type = new XmlSymbol(typeName, XmlSymbol::XML_TYPE);
                readSchemaAnnotation(*type, *element, searchFolders);
                // Named types go directly under the root, however deeply they are declared, and
                // the root owns them.
                root.addChild(type, false);
                // The key is the name attribute, because an annotation may already have given the
                // symbol another display name. For a repeated name the type reached first stays in
                // the map.
                namedTypes.emplace(typeName, type);
                current = type;
            } else if (context != &root) {
                // An unnamed type gets no symbol of its own: its annotation, allowed values and
                // content go to the element or attribute around it.
                readSchemaAnnotation(*context, *element, searchFolders);
            }
        }
        if (nameHas(*element, "element")) {
            const char* elementName = element->Attribute("name");
            auto* symbol = new XmlSymbol(elementName ? elementName : "", XmlSymbol::XML_ELEMENT);
            // The type may not have been reached yet, so only its name is noted here.
            if (const char* type = element->Attribute("type")) pendingTypes.emplace_back(symbol, type);
            readSchemaAnnotation(*symbol, *element, searchFolders);
            current->addChild(symbol, false);
            current = symbol;
        }
        if (nameHas(*element, "attribute")) {
            const char* attributeName = element->Attribute("name");
            auto* symbol = new XmlSymbol(attributeName ? attributeName : "", XmlSymbol::XML_ATTRIBUTE);
            if (const char* type = element->Attribute("type")) pendingTypes.emplace_back(symbol, type);
            const char* use = element->Attribute("use");
            // Added to the attribute bit rather than replacing it: 0x08 with 0x10 gives 0x18.
            // Tests of the kind must therefore look at single bits.
            if (use && std::strcmp(use, "required") == 0) symbol->kind |= XmlSymbol::XML_REQUIRED;
            if (const char* defaultValue = element->Attribute("default")) symbol->defaultValue = defaultValue;
            readSchemaAnnotation(*symbol, *element, searchFolders);
            current->addChild(symbol, false);
            current = symbol;
        }
        // The base becomes the type definition of the surrounding symbol, so a derived type leads
        // to its base type.
        if (nameHas(*element, "extension"))
            if (const char* base = element->Attribute("base")) pendingTypes.emplace_back(current, base);
        for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            work.emplace_back(child, current);
    }
    // All types are known now, so a reference may come before its declaration. A name not declared
    // in this schema, such as "xs:string", leaves the pointer null. The link is only borrowed,
    // since the root owns the type and ownsTypeDefinition stays false.
    for (auto& [symbol, typeName] : pendingTypes) {
        auto it = namedTypes.find(typeName);
        if (it != namedTypes.end()) symbol->typeDefinition = it->second;
    }
    return true;
}

// Takes the description, default text and completion values from the annotation, then the allowed
// values from a restriction. The annotation counts only as the element's first child, and only its
// own first child is examined, so it supplies either documentation or application data.
void SymbolDatabase::readSchemaAnnotation(XmlSymbol& node, const XMLElement& element,
                                          const std::vector<std::string>& searchFolders) {
    // A type without an annotation still lists its allowed values.
    const XMLElement* annotation = element.FirstChildElement();
    if (annotation && !nameHas(*annotation, "annotation")) annotation = nullptr;
    if (const XMLElement* first = annotation ? annotation->FirstChildElement() : nullptr) {
        if (nameHas(*first, "documentation")) {
            if (const char* text = first->GetText()) node.documentation = text;
        } else if (nameHas(*first, "appinfo")) {
            // Only types take their display name from here; elements and attributes must keep the
            // name used in documents.
            if (node.kind & XmlSymbol::XML_TYPE)
                if (const char* typeText = textOf(first->FirstChildElement("typeStr"))) node.name = typeText;
            if (const char* defaultText = textOf(first->FirstChildElement("defaultStr")))
                node.defaultText = defaultText;
            if (const XMLElement* values = first->FirstChildElement("corvaneAutoCompletion")) {
                std::string_view sourceFile = values->Attribute("sourceFile") ? values->Attribute("sourceFile") : "";
                // The marker is not part of the path: "$data/a.xml" is looked up as "data/a.xml".
                if (sourceFile.starts_with('$')) sourceFile.remove_prefix(1);
                const char* prefix = values->Attribute("prefix");
                std::vector<std::string> paths;
                for (const XMLElement* path = values->FirstChildElement("path"); path;
                     path = path->NextSiblingElement("path"))
                    paths.emplace_back(path->GetText() ? path->GetText() : "");
                const std::string resolved = resolveCompletionSource(sourceFile, searchFolders);
                // Nothing is loaded unless the file was found and at least one path says where its
                // values are.
                if (!resolved.empty() && !paths.empty())
                    loadCompletionValues(node, resolved, prefix ? prefix : "", paths);
            }
        }
    }
    if (const XMLElement* restriction = element.FirstChildElement("xs:restriction"))
        for (const XMLElement* value = restriction->FirstChildElement("xs:enumeration"); value;
             value = value->NextSiblingElement("xs:enumeration"))
            if (const char* text = value->Attribute("value"))
                node.addChild(new XmlSymbol(text, XmlSymbol::XML_VALUE), false);
}

// Tries the folders in order and returns the first match, or an empty string. Each folder is tried
// twice: with the source below it, and with the source below the part of the folder that precedes
// the source's first folder.
std::string SymbolDatabase::resolveCompletionSource(std::string_view sourceFile,
                                                    const std::vector<std::string>& searchFolders) {
    // The schema comes with the project: its value files stay inside the folders searched.
    const std::string cleanSource = cleaned(sourceFile);
    if (cleanSource.empty() || PathUtil::isAbsolute(cleanSource) || cleanSource.starts_with("../") ||
        cleanSource == "..")
        return {};
    // Normalising again exposes a climb that starts behind a folder: "a/../../b" becomes "../b".
    const std::string normalSource = normalized(cleanSource);
    if (normalSource.starts_with("../") || normalSource == "..") return {};
    for (const std::string& folder : searchFolders) {
        const std::string candidate = PathUtil::join(folder, sourceFile);
        if (FileUtil::getPathType(candidate) == 1 && liesInside(folder, candidate)) return cleaned(candidate);
        const size_t slash = cleanSource.find('/');
        if (slash == std::string::npos) continue;
        // Covers a search folder that already lies inside the source's first folder. With
        // "/proj/data/xml" and "data/values/a.xml" the match for "/data" is at 5, the root becomes
        // "/proj" and the result "/proj/data/values/a.xml".
        const std::string firstFolder = "/" + cleanSource.substr(0, slash);
        const size_t match = folder.find(firstFolder);
        if (match == std::string::npos) continue;
        // A folder that begins with the match is rooted at the file system's root.
        const std::string rootFolder = match == 0 ? std::string("/") : folder.substr(0, match);
        const std::string rooted = PathUtil::join(rootFolder, cleanSource);
        if (FileUtil::getPathType(rooted) == 1 && liesInside(rootFolder, rooted)) return rooted;
    }
    return {};
}

// Adds the values that each path selects as children of the node. A path starts with the root
// element's name, '.' steps to child elements, and a final '#' reads an attribute. Any failure to
// read the file leaves the node without these values.
void SymbolDatabase::loadCompletionValues(XmlSymbol& node, const std::string& filePath, std::string_view prefix,
                                          const std::vector<std::string>& valuePaths) {
    if (FileUtil::getPathType(filePath) != 1) return;
    const int64_t size = FileUtil::getFileSize(filePath);
    // The limit is checked before loading, because the parser reads the whole document into
    // memory. 64 << 20 is 67108864 bytes.
    if (size < 0 || size > maxValueFileSize) return;
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.LoadFile(filePath.c_str()) != tinyxml2::XML_SUCCESS) return;
    const XMLElement* root = document.RootElement();
    if (!root) return;
    for (const std::string& valuePath : valuePaths) {
        size_t at = valuePath.find_first_of(".#");
        // A path without a separator names no value, and one for another root element does not
        // apply to this file.
        if (at == std::string::npos || valuePath.substr(0, at) != root->Name()) continue;
        std::vector<const XMLElement*> set{root};
        // The set holds the elements reached so far. For "Items.Item#Id" the first round has '.'
        // at 5 and '#' at 10 and collects each "Item" child; the second finds no further separator
        // and reads the attribute "Id" of each.
        while (at != std::string::npos) {
            const char separator = valuePath[at];
            const size_t next = valuePath.find_first_of(".#", at + 1);
            const std::string name =
                valuePath.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (next != std::string::npos) {
                // An attribute has nothing below it, so a '#' before the last part ends the path
                // without values.
                if (separator == '#') {
                    set.clear();
                    break;
                }
                std::vector<const XMLElement*> children;
                for (const XMLElement* element : set)
                    for (const XMLElement* child = element->FirstChildElement(name.c_str()); child;
                         child = child->NextSiblingElement(name.c_str()))
                        children.push_back(child);
                set = std::move(children);
                if (set.empty()) break;
            } else {
                for (const XMLElement* element : set) {
                    if (separator == '.') {
                        for (const XMLElement* child = element->FirstChildElement(name.c_str()); child;
                             child = child->NextSiblingElement(name.c_str())) {
                            // An element without text offers nothing to complete and is passed
                            // over.
                            if (!child->GetText()) continue;
                            auto* value = new XmlSymbol(child->GetText(), XmlSymbol::XML_VALUE);
                            // For completion values this field carries the prefix, while the name
                            // stays the plain value from the file.
                            value->defaultValue = prefix;
                            node.addChild(value, false);
                        }
                    } else if (const char* attribute = element->Attribute(name.c_str())) {
                        auto* value = new XmlSymbol(attribute, XmlSymbol::XML_VALUE);
                        value->defaultValue = prefix;
                        node.addChild(value, false);
                    }
                }
            }
            at = next;
        }
    }
}
