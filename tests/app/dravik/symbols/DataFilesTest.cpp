// Readers of the data files and the loading of the built-ins and the engine API.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/TempDir.h"

using S = LuaSymbol;

namespace {

// The value ends in a slash, so file names are appended directly, and the bare string names the
// folder itself, which one test below passes as a path that cannot be read.
const std::string dataDir = DRAVIK_TEST_DATA_DIR "/";

// Names come back in stored order with duplicates kept, so comparing the result with a list checks
// order, count and names in one step.
std::vector<std::string> childNames(const LuaSymbol& symbol) {
    std::vector<std::string> names;
    for (const LuaSymbol* child : symbol.children) names.push_back(child->name);
    return names;
}

// Binary mode keeps line endings as they are on disk. Opening is not checked: a missing file gives
// an empty text, for which countOf then returns 0 for a tag.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". Callers pass a tag's opening with its trailing space, so that a longer tag name
// starting the same way is not counted.
size_t countOf(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(ScriptBindingFile, FunctionsTablesAndEnums) {
    LuaSymbol root("", S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    ASSERT_TRUE(SymbolDatabase::loadScriptBindingFile(dataDir + "binding.xml", root));
    // The order is pinned because the checks below reach the symbols by index. Two enums of the
    // same name stay two symbols instead of being merged: index 6 holds RED and GREEN, index 7
    // holds BLUE.
    EXPECT_EQ(childNames(root),
              (std::vector<std::string>{"T", "log", "swapped", "noted", "A", "Vehicle", "Color", "Color", "Nothing"}));

    const LuaSymbol* t = root.children[0];
    EXPECT_EQ(t->typeBits, S::TYPE_TABLE);
    EXPECT_EQ(t->flags, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING);
    EXPECT_EQ(t->category, "First");  // from the function that created it
    // A fatal check is needed before indexing, since a plain EXPECT would let the test go on and
    // read past the end of the vector.
    ASSERT_EQ(t->children.size(), 2u);
    const LuaSymbol* f = t->children[0];
    const LuaSymbol* g = t->children[1];
    EXPECT_EQ(f->name, "f");
    EXPECT_EQ(f->lowerName, "f");
    EXPECT_EQ(f->flags, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING | S::SYMBOL_STATIC);
    // The separator follows the static flag: f has it and is joined to its table with a dot, while
    // g lacks it and is joined with a colon.
    EXPECT_EQ(f->getFullName(), "T.f");
    EXPECT_EQ(f->description, "Static <f>");  // entities decoded twice
    EXPECT_EQ(f->category, "First");
    EXPECT_EQ(f->position, -1);
    ASSERT_EQ(f->children.size(), 3u);
    EXPECT_EQ(f->children[0]->name, "count");
    EXPECT_EQ(f->children[0]->flags, S::SYMBOL_PARAMETER);
    EXPECT_EQ(f->children[0]->typeBits, S::TYPE_INTEGER);
    // The expected text still contains an entity. Decoding it a second time, as is done for
    // function descriptions, would turn it into a bare ampersand and break this check.
    EXPECT_EQ(f->children[0]->description, "How many &amp; more");  // parameters are decoded once
    EXPECT_EQ(f->children[1]->getTypeString(), "(any|Vehicle)");
    EXPECT_EQ(f->children[2]->flags, S::SYMBOL_RETURN);
    EXPECT_EQ(g->name, "g");
    EXPECT_EQ(g->flags, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING);
    EXPECT_EQ(g->getFullName(), "T:g");
    // Each function keeps its own category, while the table they share stays with that of the
    // first one, so a later function must not overwrite "First".
    EXPECT_EQ(g->category, "Second");
    ASSERT_EQ(g->children.size(), 1u);
    EXPECT_EQ(g->children[0]->flags, S::SYMBOL_RETURN);  // an output "..." makes nothing variadic

    const LuaSymbol* log = root.children[1];
    // An input "..." marks both the function and the parameter itself as variadic, in contrast to
    // the output of g above.
    EXPECT_EQ(log->flags, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING | S::SYMBOL_VARIADIC);
    ASSERT_EQ(log->children.size(), 2u);
    EXPECT_EQ(log->children[1]->flags, S::SYMBOL_PARAMETER | S::SYMBOL_VARIADIC);

    const LuaSymbol* swapped = root.children[2];
    ASSERT_EQ(swapped->children.size(), 1u);
    EXPECT_EQ(swapped->children[0]->name, "r");
    EXPECT_TRUE(root.children[3]->children.empty());  // first child neither input nor output

    const LuaSymbol* a = root.children[4];
    ASSERT_EQ(a->children.size(), 1u);
    // The colon stays inside the member's name and opens no further level below A, and the member
    // counts as static just like T.f.
    EXPECT_EQ(a->children[0]->name, "b:c");
    EXPECT_TRUE(a->children[0]->flags & S::SYMBOL_STATIC);

    const LuaSymbol* color = root.children[6];
    EXPECT_EQ(childNames(*color), (std::vector<std::string>{"RED", "GREEN"}));
    // The number is kept as text in its hexadecimal form, not converted to decimal, while the type
    // is still integer.
    EXPECT_EQ(color->children[0]->description, "0xff0000");
    EXPECT_EQ(color->children[0]->flags, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC | S::SYMBOL_BINDING);
    EXPECT_EQ(color->children[0]->typeBits, S::TYPE_INTEGER);
    EXPECT_EQ(childNames(*root.children[7]), std::vector<std::string>{"BLUE"});
    // A table with a member can be a class table, but the empty "Nothing" cannot. The class map
    // checked in the engine API test follows the same distinction.
    EXPECT_TRUE(root.children[5]->isClassTable());
    EXPECT_FALSE(root.children[8]->isClassTable());
}

// Runs the readers over paths that must be refused and checks that the target stays empty as well
// as the result being false, so a reader may not leave half of its symbols behind.
TEST(DataFileReaders, FailuresAddNothing) {
    // The last entry is the folder itself: on some platforms a folder can be opened like a file
    // and fails only on reading, so it is a case apart from the missing file.
    const std::string files[] = {dataDir + "broken.xml", dataDir + "wrongroot.xml", dataDir + "missing.xml", dataDir};
    for (const std::string& path : files) {
        // The same assertions run for four paths, and the trace adds the current path to a failure
        // message.
        SCOPED_TRACE(path);
        // The targets are created anew in each round, so that what one path adds cannot show up in
        // the checks of the next.
        LuaSymbol root;
        ShaderSymbol shaders;
        std::vector<Snippet> snippets;
        XmlSymbol filter("", 0);
        EXPECT_FALSE(SymbolDatabase::loadScriptBindingFile(path, root));
        EXPECT_FALSE(SymbolDatabase::loadShaderExports(path, shaders));
        EXPECT_FALSE(SymbolDatabase::loadXmlSymbolFilter(path, filter));
        EXPECT_TRUE(root.children.empty());
        EXPECT_TRUE(shaders.children.empty());
        EXPECT_TRUE(filter.children.empty());
        // The snippet reader is not held to failure on this one file. Its case of a well-formed
        // document of another kind is binding.xml after the loop, which the binding reader
        // accepts.
        if (path != dataDir + "wrongroot.xml") {
            EXPECT_FALSE(SymbolDatabase::loadSnippets(path, snippets));
            EXPECT_TRUE(snippets.empty());
        }
    }
    std::vector<Snippet> snippets;
    EXPECT_FALSE(SymbolDatabase::loadSnippets(dataDir + "binding.xml", snippets));
    EXPECT_TRUE(snippets.empty());
}

TEST(DataFileReaders, ShaderExportsSnippetsAndFilter) {
    ShaderSymbol root;
    ASSERT_TRUE(SymbolDatabase::loadShaderExports(dataDir + "shaderExports.xml", root));
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0]->kind, ShaderSymbol::SHADER_EXPORTED);
    // Kinds are bits that combine, so one symbol can be exported and an insert point at once.
    EXPECT_EQ(root.children[1]->kind, ShaderSymbol::SHADER_EXPORTED | ShaderSymbol::SHADER_INSERT_POINT);
    const ShaderSymbol* blend = root.children[2];
    // The plain number pins the stored bit values themselves, which a comparison with the named
    // constants would not do.
    EXPECT_EQ(blend->kind, 0x11);
    EXPECT_EQ(blend->description, "Blends <two> colours");
    EXPECT_EQ(blend->returnDescription, "The mix");
    ASSERT_EQ(blend->children.size(), 4u);  // the member without a type is skipped
    EXPECT_EQ(blend->children[0]->kind, ShaderSymbol::SHADER_INPUT);
    EXPECT_EQ(blend->children[0]->description, "First");
    EXPECT_EQ(blend->children[1]->kind, ShaderSymbol::SHADER_INPUT);
    EXPECT_EQ(blend->children[2]->kind, ShaderSymbol::SHADER_OUTPUT);
    EXPECT_EQ(blend->children[3]->name, "weight");
    // A member that is neither input nor output is still kept, with no bits set; only a missing
    // type makes the reader skip it.
    EXPECT_EQ(blend->children[3]->kind, 0);
    EXPECT_EQ(root.findChild("blend", ShaderSymbol::SHADER_FUNCTION), blend);

    std::vector<Snippet> snippets;
    ASSERT_TRUE(SymbolDatabase::loadSnippets(dataDir + "snippets.xml", snippets));
    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_EQ(snippets[0].prefix, "fori");
    EXPECT_EQ(snippets[0].scope, "lua");
    // The body holds real line breaks and a tab, while the placeholders ${1:n} and $0 stay
    // unexpanded for whoever inserts the snippet.
    EXPECT_EQ(snippets[0].body, "for i = 1, ${1:n} do\n\t$0\nend");
    EXPECT_EQ(snippets[1].prefix, "text");
    EXPECT_EQ(snippets[1].scope, "");
    // The expected body is six characters: a, backslash, q, b, tab, c. The unknown escape keeps
    // its backslash instead of being dropped or refused.
    EXPECT_EQ(snippets[1].body, "a\\qb\tc");

    XmlSymbol filter("", 0);
    // This entry is added first and yet ends up last, at index 2, because later paths are placed
    // in front of the ones already there.
    XmlSymbol::addFilterPath(filter, "*.*", false);
    ASSERT_TRUE(SymbolDatabase::loadXmlSymbolFilter(dataDir + "program/xmlSymbolFilter.xml", filter));
    ASSERT_EQ(filter.children.size(), 3u);
    EXPECT_EQ(filter.children[0]->name, "Scene");
    EXPECT_EQ(filter.children[1]->name, "E");
    EXPECT_EQ(filter.children[1]->filterFlags, XmlSymbol::FILTER_COLLAPSED);
    // On these leaf nodes the documentation names the attribute by which an element is shown: A
    // for E, and name for Scene.
    EXPECT_EQ(filter.children[1]->children[0]->documentation, "A");
    EXPECT_EQ(filter.children[0]->children[0]->documentation, "name");
    EXPECT_EQ(filter.children[2]->name, "*");
}

TEST(BuiltinLoading, ProgramAndProfileFolders) {
    // The profile is a temporary folder because loading creates symbolCache inside it, which
    // should not happen among the test data.
    TempDir profile;
    profile.write("xmlSymbolFilter.xml", readText(dataDir + "profile/xmlSymbolFilter.xml"));
    SymbolDatabase db;
    db.loadBuiltins(dataDir + "program/", profile.path());
    EXPECT_EQ(db.cacheFolder, profile.path() + "symbolCache");
    EXPECT_TRUE(profile.isFolder("symbolCache"));
    EXPECT_EQ(db.luaSnippets.size(), 2u);
    ASSERT_EQ(db.xmlSnippets.size(), 1u);
    // Both tags use placeholder number 1, so an editor that links equal numbers changes the
    // closing tag along with the opening one.
    EXPECT_EQ(db.xmlSnippets[0].body, "<${1:name}>$0</${1:name}>");
    EXPECT_EQ(db.shaderExports.children.size(), 3u);
    ASSERT_EQ(db.shaderBuiltins.children.size(), 1u);
    EXPECT_EQ(db.shaderBuiltins.children[0]->name, "saturate");

    const LuaSymbol& builtins = *db.builtinsFile.globals;
    EXPECT_EQ(childNames(builtins), (std::vector<std::string>{"print", "math", "Builtin"}));
    const LuaSymbol* math = builtins.children[1];
    // The constants pi and huge follow the function floor as members of the existing math table.
    // The next test shows that no math table is made for them when the program folder is empty.
    EXPECT_EQ(childNames(*math), (std::vector<std::string>{"floor", "pi", "huge"}));
    EXPECT_EQ(math->children[1]->typeBits, S::TYPE_FLOAT);
    EXPECT_EQ(math->children[1]->flags, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING);
    EXPECT_TRUE(db.classMap.empty());  // built-in classes are not mapped

    // The user's filter extends the program's: "*", E, Scene from the program, User from the profile.
    std::vector<std::string> filterNames;
    for (const XmlSymbol* node : db.symbolFilter->children) filterNames.push_back(node->name);
    // Newest entries stand first: "*" alone, then E before it, then Scene, and the profile's User
    // at the very front.
    EXPECT_EQ(filterNames, (std::vector<std::string>{"User", "Scene", "E", "*"}));
}

TEST(BuiltinLoading, EmptyProgramFolderGivesNoPiOrHuge) {
    TempDir program;
    TempDir profile;
    SymbolDatabase db;
    // Neither nested nor deeper exists yet, so loading has to create the whole chain of folders
    // down to symbolCache. The absent data files are no reason to stop.
    db.loadBuiltins(program.path(), profile.path() + "nested/deeper/");
    EXPECT_TRUE(db.builtinsFile.globals->children.empty());
    EXPECT_TRUE(db.luaSnippets.empty());
    EXPECT_TRUE(profile.isFolder("nested/deeper/symbolCache"));
    ASSERT_EQ(db.symbolFilter->children.size(), 1u);  // only the "*.*" of the constructor
    EXPECT_EQ(db.symbolFilter->children[0]->name, "*");
}

TEST(EngineApi, BindingPlusTwelveGlobalsOnce) {
    // The order matters: the type checks below use index 0 for an integer, 7 (CV_PRODUCT_ID) for a
    // string and 8 (CV_IS_MAC_APP_STORE_VERSION) for a boolean.
    const std::vector<std::string> globals{
        "CV_PLATFORM_TYPE",        "CV_PLATFORM_TYPE_PC",  "CV_PLATFORM_TYPE_PS4",
        "CV_PLATFORM_TYPE_XBOX",   "CV_PLATFORM_TYPE_IOS", "CV_PLATFORM_TYPE_ANDROID",
        "CV_PLATFORM_TYPE_SWITCH", "CV_PRODUCT_ID",        "CV_IS_MAC_APP_STORE_VERSION",
        "CV_IS_STEAM_VERSION",     "CV_IS_EPIC_VERSION",   "CV_IS_MSSTORE_VERSION"};
    SymbolDatabase db;
    // The globals do not depend on the binding file: even when it cannot be read, all twelve are
    // present and nothing else is.
    db.loadScriptBinding(dataDir + "missing.xml");
    EXPECT_EQ(childNames(*db.engineApiFile.globals), globals);
    for (const LuaSymbol* g : db.engineApiFile.globals->children) EXPECT_EQ(g->flags, 0x84);
    EXPECT_EQ(db.engineApiFile.globals->children[7]->typeBits, S::TYPE_STRING);
    EXPECT_EQ(db.engineApiFile.globals->children[8]->typeBits, S::TYPE_BOOLEAN);
    EXPECT_EQ(db.engineApiFile.globals->children[0]->typeBits, S::TYPE_INTEGER);

    // Clearing and loading are repeated on one database to show that a load replaces the engine
    // symbols. Appending would leave more than the 9 from the file plus 12 globals, 21 in all.
    db.clearProjectSymbols();
    db.loadScriptBinding(dataDir + "binding.xml");
    db.clearProjectSymbols();
    db.loadScriptBinding(dataDir + "binding.xml");
    std::vector<std::string> names = childNames(*db.engineApiFile.globals);
    ASSERT_EQ(names.size(), 9u + 12u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 9, names.end()), globals);
    EXPECT_EQ(db.engineApiFile.globals->flags, S::SYMBOL_ROOT);
    // "Vehicle" (one member) is a class; the empty enum "Nothing" is not; "T" neither (upper
    // case, two members: it is one).
    EXPECT_EQ(db.classMap.count("Vehicle"), 1u);
    EXPECT_EQ(db.classMap.count("T"), 1u);
    EXPECT_EQ(db.classMap.count("Nothing"), 0u);
    // The map stores pointers into the engine's symbol tree, so after a reload the entry must lead
    // to the symbol of the current tree and not to one from an earlier load.
    EXPECT_EQ(db.classMap.at("Vehicle"), db.engineApiFile.globals->children[5]);
    // The engine's classes survive the clearing that comes before a cache load.
    db.clearProjectSymbols();
    EXPECT_EQ(db.classMap.at("Vehicle"), db.engineApiFile.globals->children[5]);
}

TEST(ShippedDataFiles, BuiltinsDescribeTheStandardLibrary) {
    const std::string path = DRAVIK_SOURCE_DIR "/src/app/dravik/data/ScriptBindingBuiltins.xml";
    LuaSymbol root("", S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    ASSERT_TRUE(SymbolDatabase::loadScriptBindingFile(path, root));
    // Every function element of the file (counted in its text) is one function symbol.
    size_t functions = 0;
    for (const LuaSymbol* child : root.children) {
        if (child->typeBits == S::TYPE_FUNCTION) ++functions;
        // A function's children are its parameters and results, and these may have the function
        // type too. The binding flag separates real member functions from such parameters, which
        // would otherwise inflate the count.
        for (const LuaSymbol* member : child->children)
            if (member->typeBits == S::TYPE_FUNCTION && (member->flags & S::SYMBOL_BINDING)) ++functions;
    }
    // Counting the tags in the raw text is independent of the reader, so an element it silently
    // drops or merges shows up as a difference.
    EXPECT_EQ(functions, countOf(readText(path), "<function "));
    for (const char* library : {"string", "table", "math", "io", "os", "coroutine", "debug"}) {
        const LuaSymbol* table = root.findChild(library);
        ASSERT_NE(table, nullptr) << library;
        EXPECT_EQ(table->typeBits, S::TYPE_TABLE);
    }
    EXPECT_NE(root.findChild("string")->findChild("format"), nullptr);
    EXPECT_TRUE(root.findChild("print")->flags & S::SYMBOL_VARIADIC);
    // Every type text in the file is a valid LuaDoc type.
    std::string text = readText(path);
    // The pattern is seven characters long, so the value starts at + 7 and runs to the next quote:
    // for "integer" found at 10, it starts at 17, ends at 24 and has length 7. The leading space
    // keeps out attributes whose names merely end in "type".
    for (size_t at = text.find(" type=\""); at != std::string::npos; at = text.find(" type=\"", at + 1)) {
        size_t end = text.find('"', at + 7);
        std::string type = text.substr(at + 7, end - at - 7);
        EXPECT_TRUE(LuaSymbol::isValidTypeString(type)) << type;
    }

    std::vector<Snippet> snippets;
    ASSERT_TRUE(SymbolDatabase::loadSnippets(DRAVIK_SOURCE_DIR "/src/app/dravik/data/snippetsLua.xml", snippets));
    EXPECT_EQ(snippets.size(),
              countOf(readText(DRAVIK_SOURCE_DIR "/src/app/dravik/data/snippetsLua.xml"), "<snippet "));
    // The search is for a backslash followed by the letter n, not a line break. Finding one would
    // mean that an escape was left undecoded in the body.
    for (const Snippet& s : snippets) EXPECT_EQ(s.body.find("\\n"), std::string::npos) << s.prefix;
}

TEST(ShippedDataFiles, XmlSnippetsFilterAndShaderFilesBesideTheProgram) {
    // The files as the build put them beside the program, loaded the way the program loads them.
    const std::string programFolder = DRAVIK_BINARY_DIR "/bin";
    // The source files are read only for counting tags. The symbols come from the copies in the
    // binary folder, so a missing or outdated copy makes the counts differ.
    const std::string sourceFolder = DRAVIK_SOURCE_DIR "/src/app/dravik/data/";
    TempDir profile;
    SymbolDatabase db;
    // The program folder is given without a trailing slash here and with one in the earlier test,
    // so loading has to accept both forms.
    db.loadBuiltins(programFolder, profile.path());

    EXPECT_EQ(db.xmlSnippets.size(), countOf(readText(sourceFolder + "snippetsXml.xml"), "<snippet "));
    for (const Snippet& s : db.xmlSnippets) {
        EXPECT_EQ(s.body.find("\\n"), std::string::npos) << s.prefix;
        EXPECT_FALSE(s.body.empty()) << s.prefix;
    }
    const auto snippet = std::find_if(db.xmlSnippets.begin(), db.xmlSnippets.end(),
                                      [](const Snippet& s) { return s.prefix == "inject"; });
    // The iterator is dereferenced below, so the test must stop here if no snippet has this
    // prefix.
    ASSERT_NE(snippet, db.xmlSnippets.end());
    EXPECT_EQ(snippet->scope, "CodeInjections");
    EXPECT_NE(snippet->body.find("<![CDATA[\n$0\n]]>"), std::string::npos);

    // The filter lists a CustomShader's parameters by name and its injections by position.
    const XmlSymbol* shader = db.symbolFilter->findChildOrWildcard("CustomShader");
    ASSERT_NE(shader, nullptr);
    // The lookup falls back to a wildcard node, so a non-null result alone does not prove that the
    // filter has an entry for CustomShader. The name does.
    EXPECT_EQ(shader->name, "CustomShader");
    const XmlSymbol* parameters = shader->findChildOrWildcard("Parameters");
    ASSERT_NE(parameters, nullptr);
    ASSERT_NE(parameters->findChildOrWildcard("Vector"), nullptr);
    EXPECT_EQ(parameters->findChildOrWildcard("Vector")->documentation, "name");
    const XmlSymbol* injections = shader->findChildOrWildcard("LodLevel")->findChildOrWildcard("CodeInjections");
    EXPECT_EQ(injections->filterFlags, XmlSymbol::FILTER_COLLAPSED);
    EXPECT_EQ(injections->findChildOrWildcard("CodeInjection")->documentation, "position");
    // Other documents: their elements three and four levels deep are shown by their names.
    const XmlSymbol* third =
        db.symbolFilter->findChildOrWildcard("level")->findChildOrWildcard("entity")->findChildOrWildcard("light");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->documentation, "name");
    ASSERT_NE(third->findChildOrWildcard("color"), nullptr);
    EXPECT_EQ(third->findChildOrWildcard("color")->documentation, "name");

    // The insert points, and the built-in functions and types with their parameters.
    EXPECT_EQ(db.shaderExports.children.size(), countOf(readText(sourceFolder + "shaderExports.xml"), "<function "));
    ASSERT_NE(db.shaderExports.findChild("FS_INPUT", ShaderSymbol::SHADER_INSERT_POINT), nullptr);
    EXPECT_EQ(db.shaderBuiltins.children.size(), countOf(readText(sourceFolder + "shaderBuiltins.xml"), "<function "));
    const ShaderSymbol* lerp = db.shaderBuiltins.findChild("lerp", ShaderSymbol::SHADER_FUNCTION);
    ASSERT_NE(lerp, nullptr);
    // The size is asserted first because index 2 is read next; the order of the children is the
    // order of the parameters.
    ASSERT_EQ(lerp->children.size(), 3u);
    EXPECT_EQ(lerp->children[2]->name, "t");
    EXPECT_EQ(lerp->children[2]->kind, ShaderSymbol::SHADER_INPUT);
    const ShaderSymbol* sincos = db.shaderBuiltins.findChild("sincos", ShaderSymbol::SHADER_FUNCTION);
    ASSERT_NE(sincos, nullptr);
    // sincos hands its results back through parameters, so the second one must be marked as
    // output, unlike those of lerp.
    EXPECT_EQ(sincos->children[1]->kind, ShaderSymbol::SHADER_OUTPUT);
    // Types that can be called as constructors are stored with the function kind too, so one
    // lookup serves both float4 and lerp.
    EXPECT_NE(db.shaderBuiltins.findChild("float4", ShaderSymbol::SHADER_FUNCTION), nullptr);
    // Every name the code injections of the fixture call is known.
    for (const char* name : {"lerp", "saturate", "dot", "normalize", "mul", "float3"})
        EXPECT_NE(db.shaderBuiltins.findChild(name, ShaderSymbol::SHADER_FUNCTION), nullptr) << name;
}
