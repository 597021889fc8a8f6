// Real Lua code, extracted the way a project's files are: every node of every file's outline
// lands where a click on it takes the editor (the outline's own path look-up) on the function's
// name in the statement that defines it. Checked against luac5.1's listing, which knows where
// each function begins and ends, and the file's own text.
//
// DRAVIK_OUTLINE_FOLDER names another folder to check (a whole unpacked package, say); the
// figures are printed either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "base/StringUtil.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

struct Landing {
    std::string place;  // file:line of the position, or the file alone
    std::string path;   // the node's path
    std::string why;    // empty when it landed right
};

// The text as the editor holds it: UTF-8, an ISO-8859-1 file converted, no byte-order mark.
std::string editorText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string text = bytes.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return text.substr(3);
    if (StringUtil::validUtf8Length(text.c_str(), text.size()) == text.size()) return text;
    std::string utf8;
    StringUtil::latin1ToUtf8(text.c_str(), utf8);
    return utf8;
}

// (first line, last line) of every function luac5.1 compiles in the file; false when it refuses
// the file (syntax of a later Lua).
bool luacFunctions(const std::string& path, std::set<std::pair<int, int>>& functions) {
    std::string output;
    if (testsupport::runProgram({"luac5.1", "-p", "-l", path}, output, false) != 0) return false;
    static const std::regex header(R"(^function <.*:(\d+),(\d+)> )");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, header)) functions.emplace(std::stoi(m[1]), std::stoi(m[2]));
    }
    return true;
}

int lineOf(const std::string& text, size_t position) {
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(position, text.size())), '\n'));
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line of a function value assigned to the name that ends there (t["a"] =\n function ...),
// where luac5.1 starts the function; 0 when no function value follows.
int valueLine(const std::string& text, size_t nameEnd) {
    size_t i = nameEnd;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' ||
                               text[i] == '\'' || text[i] == ']' || text[i] == '='))
        ++i;
    return text.compare(i, 8, "function") == 0 ? lineOf(text, i) : 0;
}

struct Figures {
    size_t files = 0, refused = 0, nodes = 0, right = 0;
    std::vector<Landing> wrong;
};

// Extracts the files as one project update, then checks every outline node of each file.
Figures checkOutlines(const std::vector<std::string>& files) {
    Figures figures;
    SymbolDatabase& db = SymbolDatabase::instance();
    db.clearProjectSymbols();
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    struct Waiter : wxEvtHandler {
        size_t updates = 0;
        Waiter() {
            Bind(EVT_LUA_SYMBOL_UPDATE, [this](wxCommandEvent&) { ++updates; });
        }
    } waiter;
    manager.requestSymbolUpdate(files, &waiter);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return waiter.updates == 1 && manager.isIdle(); },
                                       std::chrono::minutes(5)));

    for (const std::string& file : files) {
        std::set<std::pair<int, int>> functions;
        ++figures.files;
        if (!luacFunctions(file, functions)) {
            ++figures.refused;
            continue;
        }
        const std::string text = editorText(file);
        db.setCurrentDocument(file, 0);
        DocumentOutlineNode outline;
        std::string document;
        db.buildDocumentOutline(outline, document);
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        auto visit = [&](auto& self, const DocumentOutlineNode& node) -> void {
            for (const DocumentOutlineNode& child : node.children) {
                ++figures.nodes;
                Landing landing{file, child.path.toString(), {}};
                // As the outline's click does: the node's path looked up in the document.
                const LuaSymbol* symbol = db.currentLuaFile->resolvePath(child.path, db.classMap, nullptr);
                if (!symbol || symbol == db.currentLuaFile->globals || symbol->position < 0) {
                    landing.why = "goes nowhere";
                } else {
                    const size_t at = size_t(symbol->position);
                    const size_t end = at + size_t(std::max(symbol->length, 1)) - 1;
                    const int line = lineOf(text, at);
                    landing.place = file + ":" + std::to_string(line);
                    // The name itself (a string key's name just inside its quote).
                    size_t name = at;
                    if (name < text.size() && (text[name] == '"' || text[name] == '\'')) ++name;
                    const bool onName = text.compare(name, child.text.size(), child.text) == 0 &&
                                        (name + child.text.size() >= text.size() ||
                                         !isNameChar(text[name + child.text.size()]));
                    if (!onName)
                        landing.why = "lands on \"" + text.substr(at, std::min<size_t>(30, text.size() - at)) + "\"";
                    else if (!functions.count({line, lineOf(text, end)}) &&
                             !functions.count({valueLine(text, name + child.text.size()), lineOf(text, end)}))
                        landing.why = "no function of lines " + std::to_string(line) + "-" +
                                      std::to_string(lineOf(text, end)) + " in luac5.1's listing";
                }
                if (landing.why.empty())
                    ++figures.right;
                else
                    figures.wrong.push_back(landing);
                self(self, child);
            }
        };
        visit(visit, outline);
    }
    return figures;
}

std::vector<std::string> luaFilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".lua") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(OutlinePositions, EveryNodeOfRealCodeLandsOnItsFunctionsName) {
    std::string output;
    if (testsupport::runProgram({"luac5.1", "-v"}, output) != 0) GTEST_SKIP() << "luac5.1 (package lua5.1) is missing";
    const char* folder = std::getenv("DRAVIK_OUTLINE_FOLDER");
    const bool fixture = !folder || !*folder;
    // A few files of a real package: the functions declared ahead, methods whose fields are
    // cleared later, tables a function builds and returns, a global two modules define, and one
    // file in ISO-8859-1.
    const std::vector<std::string> files =
        luaFilesUnder(fixture ? std::string(DRAVIK_TEST_DATA_DIR) + "/outline" : std::string(folder));
    ASSERT_FALSE(files.empty());
    const Figures figures = checkOutlines(files);
    std::cout << "outline check: " << figures.files << " files (" << figures.refused << " refused by luac5.1), "
              << figures.nodes << " nodes, " << figures.right << " landed right\n";
    for (const Landing& wrong : figures.wrong) ADD_FAILURE() << wrong.place << " " << wrong.path << ": " << wrong.why;
    EXPECT_GT(figures.nodes, 0u);
    if (fixture) {
        EXPECT_EQ(figures.refused, 0u);
    }
}
