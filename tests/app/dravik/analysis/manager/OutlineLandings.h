#pragma once
// Where each outline node of an opened code base leads, checked without our code: on the
// function's name in the statement that defines it (the file's text as the editor holds it) and
// over the lines that luac5.1's listing gives that function.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OpenedCodeBase.h"
#include "base/StringUtil.h"
#include "support/RunProgram.h"

namespace testsupport {

struct OutlineLandings {
    size_t files = 0, refused = 0, nodes = 0, right = 0;
    std::vector<std::string> wrong;  // file:line path: what
};

namespace outlinelandings {

// UTF-8 without a byte-order mark; an ISO-8859-1 file converted, as the editor shows it.
inline std::string editorText(const std::string& path) {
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

// (first line, last line) of every function luac5.1 compiles; false when it refuses the file.
inline bool luacFunctions(const std::string& path, std::set<std::pair<int, int>>& functions) {
    std::string output;
    if (runProgram({"luac5.1", "-p", "-l", path}, output, false) != 0) return false;
    static const std::regex header(R"(^function <.*:(\d+),(\d+)> )");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, header)) functions.emplace(std::stoi(m[1]), std::stoi(m[2]));
    }
    return true;
}

inline int lineAt(const std::string& text, size_t position) {
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(position, text.size())), '\n'));
}

inline bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line where luac5.1 starts a function value assigned to the name ending there
// (t["a"] =\n function ...); 0 when no function value follows.
inline int valueLine(const std::string& text, size_t nameEnd) {
    size_t i = nameEnd;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' ||
                               text[i] == '\'' || text[i] == ']' || text[i] == '='))
        ++i;
    return text.compare(i, 8, "function") == 0 ? lineAt(text, i) : 0;
}

}  // namespace outlinelandings

inline OutlineLandings checkOutlineLandings(const OpenedCodeBase& base) {
    using namespace outlinelandings;
    OutlineLandings result;
    for (const std::string& file : base.files) {
        ++result.files;
        std::set<std::pair<int, int>> functions;
        if (!luacFunctions(file, functions)) {
            ++result.refused;
            continue;
        }
        const std::string text = editorText(file);
        for (const auto& entry : base.outline(file)) {
            ++result.nodes;
            std::string why;
            int line = 0;
            if (entry.position < 0) {
                why = "leads nowhere";
            } else {
                const size_t at = size_t(entry.position);
                const size_t end = at + size_t(std::max(entry.length, 1)) - 1;
                line = lineAt(text, at);
                size_t name = at;  // a string key's name starts just inside its quote
                if (name < text.size() && (text[name] == '"' || text[name] == '\'')) ++name;
                const size_t nameEnd = name + entry.text.size();
                const bool onName = text.compare(name, entry.text.size(), entry.text) == 0 &&
                                    (nameEnd >= text.size() || !isNameChar(text[nameEnd]));
                const int lastLine = lineAt(text, end);
                if (!onName)
                    why = "lands on \"" + text.substr(at, std::min<size_t>(30, text.size() - at)) + "\"";
                else if (!functions.count({line, lastLine}) && !functions.count({valueLine(text, nameEnd), lastLine}))
                    why = "spans lines " + std::to_string(line) + "-" + std::to_string(lastLine) +
                          ", no function of luac5.1's listing";
            }
            if (why.empty())
                ++result.right;
            else
                result.wrong.push_back(file + ":" + std::to_string(line) + " " + entry.path + ": " + why);
        }
    }
    return result;
}

}  // namespace testsupport
