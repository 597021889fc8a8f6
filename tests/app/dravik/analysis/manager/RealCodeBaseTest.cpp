// The analysis on real Lua code that nobody here wrote, opened as a project of its own: the
// errors a user meets next to luac5.1 -p and luacheck, the outline next to universal-ctags.
// The committed copy (data/prosody: a few files of Debian's prosody package, see its README)
// runs always; DRAVIK_LUA_PACKAGE=<folder> runs the same survey over a whole unpacked package
// (scripts/compare-lua-package.sh) and prints its figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "OpenedCodeBase.h"
#include "OutlineLandings.h"
#include "lang/luau/Frontend.h"
#include "support/RunProgram.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int lineOf(const std::string& text, int32_t position) {
    if (position < 0) return -1;
    const size_t end = std::min(text.size(), static_cast<size_t>(position));
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// The last name of a dotted path such as a.b:c.
std::string lastName(const std::string& path) {
    const size_t cut = path.find_last_of(".:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The called name written where a call starts (a, a.b or a:b), from its line and column.
std::string calleeAt(const std::vector<std::string>& lines, const Diagnostic& d) {
    if (d.line < 0 || static_cast<size_t>(d.line) >= lines.size()) return {};
    const std::string& line = lines[static_cast<size_t>(d.line)];
    std::string out;
    for (size_t i = static_cast<size_t>(d.column); i < line.size(); ++i) {
        const char c = line[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':')) break;
        out += c;
    }
    return out;
}

struct Tag {
    std::string name;  // as universal-ctags prints it: a.b, a:b, f
    int line = 0;
};

// universal-ctags' function tags of the files, by file.
std::map<std::string, std::vector<Tag>> ctagsFunctions(const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {"ctags", "-x", "--languages=Lua", "--_xformat=%N\t%n\t%F"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string output;
    std::map<std::string, std::vector<Tag>> tags;
    if (testsupport::runProgram(arguments, output, false) != 0) return tags;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        tags[line.substr(b + 1)].push_back({line.substr(0, a), std::atoi(line.c_str() + a + 1)});
    }
    return tags;
}

// luac5.1 -p's verdict: 0 for a file it compiles, else the line of its first error (-1 when it
// did not run).
int luacFirstErrorLine(const std::string& file) {
    std::string output;
    const int rc = testsupport::runProgram({"luac5.1", "-p", file}, output, true);
    if (rc == 0) return 0;
    static const std::regex where(R"(:(\d+): )");
    std::smatch m;
    if (rc > 0 && std::regex_search(output, m, where)) return std::stoi(m[1]);
    return -1;
}

struct CompiledFunction {
    int parameters = 0;  // self included, "_" left out (the extraction records no local of that name)
    bool variadic = false;
};

// luac5.1's functions (its listing with locals) by the line they start on.
std::multimap<int, CompiledFunction> luacFunctions(const std::string& file) {
    std::string output;
    std::multimap<int, CompiledFunction> functions;
    if (testsupport::runProgram({"luac5.1", "-l", "-l", "-o", "/dev/null", file}, output, false) != 0) return functions;
    static const std::regex header(R"(^(main|function) <.*:(\d+),\d+> .* at (0x[0-9a-f]+)\))");
    static const std::regex counts(R"(^(\d+)(\+?) params?,)");
    static const std::regex localsOf(R"(^locals \((\d+)\) for (0x[0-9a-f]+):)");
    static const std::regex local(R"(^\t(\d+)\t(\S+)\t)");
    struct Listed {
        int line = 0, parameters = 0;
        bool variadic = false;
        std::vector<std::string> names;
    };
    std::map<std::string, Listed> byAddress;
    std::istringstream lines(output);
    std::string current, localsAddress;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            current = m[3];
            byAddress[current].line = m[1] == "main" ? 0 : std::stoi(m[2]);
            localsAddress.clear();
        } else if (!current.empty() && std::regex_search(line, m, counts)) {
            byAddress[current].parameters = std::stoi(m[1]);
            byAddress[current].variadic = m[2] == "+";
            current.clear();
        } else if (std::regex_search(line, m, localsOf)) {
            localsAddress = m[2];
        } else if (!localsAddress.empty() && std::regex_search(line, m, local)) {
            byAddress[localsAddress].names.push_back(m[2]);
        } else {
            localsAddress.clear();
        }
    }
    for (const auto& [address, listed] : byAddress) {
        if (listed.line == 0) continue;
        CompiledFunction function{0, listed.variadic};
        for (int i = 0; i < listed.parameters && size_t(i) < listed.names.size(); ++i)
            if (listed.names[size_t(i)] != "_") ++function.parameters;
        functions.emplace(listed.line, function);
    }
    return functions;
}

// luacheck's accesses of undefined globals (W113), by file: (line, name). A global that the file
// sets itself counts as defined, as every global the project defines does for the analysis.
std::map<std::string, std::set<std::pair<int, std::string>>> luacheckUnknownGlobals(const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {"luacheck", "--no-cache", "--no-config", "--std", "lua51", "--allow-defined",
                                          "--only", "113", "--codes", "--formatter", "plain", "--"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string output;
    std::map<std::string, std::set<std::pair<int, std::string>>> found;
    if (testsupport::runProgram(arguments, output, false) < 0) return found;
    std::istringstream lines(output);
    static const std::regex finding(R"(^(.*):(\d+):\d+: \(W113\) accessing undefined variable '?([^']*)'?$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, finding)) found[m[1]].insert({std::stoi(m[2]), m[3]});
    }
    return found;
}

// What a user of the opened code base meets, next to the reference tools.
struct Survey {
    size_t files = 0, lines = 0;
    size_t syntaxSame = 0, syntaxDifferent = 0;
    size_t errors = 0, unknownGlobals = 0, luacheckUnknownGlobals = 0, luacheckOnly = 0;
    size_t selfErrors = 0, count = 0, fewerArguments = 0;
    size_t parametersSame = 0;
    size_t outlineNodes = 0, ctagsFunctions = 0, outlineAtCtagsLine = 0, outlineNowhere = 0;
    // The faults themselves, one line each: file:line and what.
    std::vector<std::string> falseSelf, otherSelf, falseCount, otherCount, syntaxDifferences, luacheckMissing, parameters;

    void print(const char* title) const {
        std::printf("%s: %zu files, %zu lines\n", title, files, lines);
        std::printf("  syntax verdict and first error line as luac5.1 -p: %zu same, %zu different\n", syntaxSame,
                    syntaxDifferent);
        std::printf("  errors: %zu; unknown globals %zu (luacheck W113: %zu, of them missing in ours: %zu)\n", errors,
                    unknownGlobals, luacheckUnknownGlobals, luacheckOnly);
        std::printf("  \"must be called with self\": %zu, on functions defined without ':': %zu\n", selfErrors,
                    falseSelf.size());
        std::printf("  argument count errors: %zu, fewer arguments than parameters: %zu, of them on project "
                    "functions: %zu\n",
                    count, fewerArguments, falseCount.size());
        std::printf("  functions whose parameters are luac5.1 -l's (one function on the line): %zu same, %zu "
                    "different\n",
                    parametersSame, parameters.size());
        std::printf("  outline: %zu nodes (ctags: %zu functions); at ctags' line of the name: %zu; leading "
                    "nowhere: %zu\n",
                    outlineNodes, ctagsFunctions, outlineAtCtagsLine, outlineNowhere);
        auto list = [](const char* what, const std::vector<std::string>& items) {
            for (size_t i = 0; i < items.size() && i < 40; ++i) std::printf("    %s %s\n", what, items[i].c_str());
        };
        list("self:", falseSelf);
        list("self, a method of that name exists:", otherSelf);
        list("count:", falseCount);
        list("count, other:", otherCount);
        list("syntax:", syntaxDifferences);
        list("parameters:", parameters);
        list("luacheck only:", luacheckMissing);
    }
};

Survey survey(const testsupport::OpenedCodeBase& base) {
    Survey s;
    const auto tags = ctagsFunctions(base.files);
    const auto luacheck = luacheckUnknownGlobals(base.files);
    // What the code base defines, as ctags names it: plain and dotted names, member names of
    // functions defined with '.' or ':', and those defined with ':'.
    std::set<std::string> definedNames, memberNames, methodNames;
    for (const auto& [file, list] : tags)
        for (const Tag& tag : list) {
            definedNames.insert(tag.name);
            if (tag.name.find_first_of(".:") != std::string::npos) memberNames.insert(lastName(tag.name));
            if (tag.name.find(':') != std::string::npos) methodNames.insert(lastName(tag.name));
        }
    // A call of a function the code base defines: its name as written, or for a member call on a
    // local alias, a member of that name.
    auto projectFunction = [&](const std::string& callee) {
        return definedNames.count(callee) ||
               (callee.find_first_of(".:") != std::string::npos && memberNames.count(lastName(callee)));
    };
    static const std::regex counts(R"(expects (at least )?(\d+).* but (none|\d+))");
    for (const std::string& file : base.files) {
        const std::string text = readFile(file);
        const std::vector<std::string> lines = splitLines(text);
        ++s.files;
        s.lines += lines.size();

        const Luau::SourceModule parsed = Luau::parseSourceModule(text, Luau::ParseOptions{});
        const int ours = parsed.parseErrors.empty() ? 0 : int(parsed.parseErrors.front().getLocation().begin.line) + 1;
        const int theirs = luacFirstErrorLine(file);
        if (ours == theirs) {
            ++s.syntaxSame;
        } else {
            ++s.syntaxDifferent;
            s.syntaxDifferences.push_back(file + ": ours " + std::to_string(ours) + ", luac " + std::to_string(theirs));
        }

        std::set<std::pair<int, std::string>> unknown;
        auto found = base.diagnostics.find(file);
        if (found != base.diagnostics.end())
            for (const Diagnostic& d : found->second) {
                if (d.kind != DiagnosticKind::Error) continue;
                ++s.errors;
                const std::string where = file + ":" + std::to_string(d.line + 1) + " ";
                static const std::regex unknownGlobal("^Unknown global '(.*)'$");
                std::smatch m;
                if (std::regex_match(d.message, m, unknownGlobal)) {
                    ++s.unknownGlobals;
                    unknown.insert({d.line + 1, m[1]});
                } else if (d.message.find("must be called with self") != std::string::npos) {
                    ++s.selfErrors;
                    const std::string callee = calleeAt(lines, d);
                    // A plain name or a member that nothing defines with ':'.
                    if (callee.find('.') == std::string::npos || !methodNames.count(lastName(callee)))
                        s.falseSelf.push_back(where + callee);
                    else
                        s.otherSelf.push_back(where + callee);
                } else if (std::regex_search(d.message, m, counts)) {
                    ++s.count;
                    const int actual = m[3] == "none" ? 0 : std::stoi(m[3]);
                    const std::string callee = calleeAt(lines, d);
                    if (actual < std::stoi(m[2])) {
                        ++s.fewerArguments;
                        if (projectFunction(callee)) {
                            s.falseCount.push_back(where + callee + ": " + d.message);
                            continue;
                        }
                    }
                    s.otherCount.push_back(where + callee + ": " + d.message);
                }
            }
        auto theirUnknown = luacheck.find(file);
        if (theirUnknown != luacheck.end())
            for (const auto& finding : theirUnknown->second) {
                ++s.luacheckUnknownGlobals;
                if (!unknown.count(finding)) {
                    ++s.luacheckOnly;
                    s.luacheckMissing.push_back(file + ":" + std::to_string(finding.first) + " " + finding.second);
                }
            }

        // The parameters of every function extracted from the file, next to the compiler's.
        const std::multimap<int, CompiledFunction> compiled = luacFunctions(file);
        {
            SymbolDatabase& database = SymbolDatabase::instance();
            std::lock_guard<CriticalSection> guard(database.databaseLock);
            auto walk = [&](auto& self, const LuaSymbol& symbol) -> void {
                for (const LuaSymbol* child : symbol.children) {
                    self(self, *child);
                    if (!(child->typeBits & LuaSymbol::TYPE_FUNCTION) || child->position < 0 ||
                        (child->flags & LuaSymbol::SYMBOL_GENERATED))
                        continue;
                    const int line = lineOf(text, child->position);
                    if (compiled.count(line) != 1) continue;
                    const CompiledFunction& compiledOne = compiled.find(line)->second;
                    CompiledFunction extracted;
                    if (child->position > 0 && text[size_t(child->position) - 1] == ':') ++extracted.parameters;
                    for (const LuaSymbol* p : child->children)
                        if (p->flags & LuaSymbol::SYMBOL_PARAMETER) {
                            if (p->flags & LuaSymbol::SYMBOL_VARIADIC)
                                extracted.variadic = true;
                            else
                                ++extracted.parameters;
                        }
                    if (extracted.parameters == compiledOne.parameters && extracted.variadic == compiledOne.variadic)
                        ++s.parametersSame;
                    else
                        s.parameters.push_back(file + ":" + std::to_string(line) + " " + child->name + ": ours " +
                                               std::to_string(extracted.parameters) + (extracted.variadic ? "+" : "") +
                                               ", luac " + std::to_string(compiledOne.parameters) +
                                               (compiledOne.variadic ? "+" : ""));
                }
            };
            if (const SymbolFile* stored = database.getLuaFile(file)) walk(walk, *stored->globals);
        }

        auto fileTags = tags.find(file);
        if (fileTags != tags.end()) s.ctagsFunctions += fileTags->second.size();
        for (const auto& entry : base.outline(file)) {
            ++s.outlineNodes;
            if (entry.position < 0) {
                ++s.outlineNowhere;
                continue;
            }
            const int line = lineOf(text, entry.position);
            if (fileTags != tags.end() &&
                std::any_of(fileTags->second.begin(), fileTags->second.end(),
                            [&](const Tag& t) { return t.line == line && lastName(t.name) == entry.text; }))
                ++s.outlineAtCtagsLine;
        }
    }
    return s;
}

void expectEveryNodeLands(const testsupport::OpenedCodeBase& base, size_t atLeast) {
    const testsupport::OutlineLandings landings = testsupport::checkOutlineLandings(base);
    EXPECT_EQ(landings.refused, 0u) << "luac5.1 (Debian package lua5.1) refused a file or did not run";
    EXPECT_GT(landings.nodes, atLeast);
    EXPECT_EQ(landings.right, landings.nodes);
    EXPECT_EQ(landings.wrong, std::vector<std::string>{});
}

class RealCodeBaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(base.open(DRAVIK_TEST_DATA_DIR "/prosody")); }
    testsupport::OpenedCodeBase base;
};

}  // namespace

// The errors of the committed copy next to the reference tools.
TEST_F(RealCodeBaseTest, ErrorsNextToLuacAndLuacheck) {
    ASSERT_EQ(base.files.size(), 4u);
    const Survey s = survey(base);
    s.print("committed copy");
    ASSERT_GT(s.ctagsFunctions, 0u) << "universal-ctags did not run (Debian package universal-ctags)";
    EXPECT_EQ(s.syntaxSame, base.files.size()) << "luac5.1 (Debian package lua5.1) disagrees or did not run";
    EXPECT_GT(s.luacheckUnknownGlobals, 0u) << "luacheck (Debian package lua-check) did not run";
    EXPECT_EQ(s.luacheckMissing, std::vector<std::string>{});
    // No call of a function defined without ':' wants self; no call of one of the code base's own
    // functions is short of arguments (Lua fills them with nil).
    EXPECT_EQ(s.falseSelf, std::vector<std::string>{});
    EXPECT_EQ(s.falseCount, std::vector<std::string>{});
    // Every function's parameters as the compiler counts them: a closure that a function builds
    // and returns lends it none of its own.
    EXPECT_GT(s.parametersSame, 50u);
    EXPECT_EQ(s.parameters, std::vector<std::string>{});
}

// Every outline node of the committed copy leads to its function's name in the statement that
// defines it, over the lines luac5.1 gives that function.
TEST_F(RealCodeBaseTest, EveryOutlineNodeLandsOnItsFunctionsName) { expectEveryNodeLands(base, 50); }

// The same over more of the package, each file chosen for a way it defines functions: ahead
// declared locals given their functions later (core/hostmanager.lua, util/datamanager.lua),
// methods whose fields are cleared elsewhere (net/server_epoll.lua), a global two modules both
// define (modules/mod_pep.lua, modules/mod_pubsub/mod_pubsub.lua), a file in ISO-8859-1, and
// luacheck's parser, whose handlers are functions under keys that are no names (t["("]).
TEST(RealCodeBaseOutline, DefinitionsOfEveryKindLandOnTheirNames) {
    testsupport::OpenedCodeBase base;
    ASSERT_TRUE(base.open(DRAVIK_TEST_DATA_DIR "/outline"));
    ASSERT_EQ(base.files.size(), 7u);
    expectEveryNodeLands(base, 90);
}

// The whole comparison over an unpacked package, run by hand: its figures and the faults found.
TEST(RealCodeBaseComparison, WholePackage) {
    const char* folder = std::getenv("DRAVIK_LUA_PACKAGE");
    if (!folder || !*folder) GTEST_SKIP() << "DRAVIK_LUA_PACKAGE names no folder (scripts/compare-lua-package.sh)";
    testsupport::OpenedCodeBase base;
    ASSERT_TRUE(base.open(folder));
    const Survey s = survey(base);
    s.print(folder);
    const testsupport::OutlineLandings landings = testsupport::checkOutlineLandings(base);
    std::printf("  outline nodes on their function's name over luac5.1's lines: %zu of %zu (%zu files refused by "
                "luac5.1)\n",
                landings.right, landings.nodes, landings.refused);
    for (size_t i = 0; i < landings.wrong.size() && i < 40; ++i) std::printf("    outline: %s\n", landings.wrong[i].c_str());
    EXPECT_EQ(landings.wrong, std::vector<std::string>{});
    EXPECT_EQ(s.syntaxDifferent, 0u);
    EXPECT_EQ(s.luacheckMissing, std::vector<std::string>{});
    EXPECT_EQ(s.falseSelf, std::vector<std::string>{});
    EXPECT_EQ(s.falseCount, std::vector<std::string>{});
}
