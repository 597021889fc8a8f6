// The conditional directives against GCC's preprocessor (cpp -P) on generated programs of
// #define, #undef, #ifdef, #ifndef, #else and #endif nested up to 40 levels, whose text lines
// use words that are never macro names: both must keep the same text lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/LogCapture.h"
#include "support/ShaderTestSyntax.h"

namespace {

// The seed is fixed and pick() takes a plain remainder of the mt19937 output instead of a library
// distribution, so the programs are the same on every standard library. The random state runs on
// between calls to program(), which is why successive programs differ although the text is
// cleared.
class ProgramGenerator {
public:
    explicit ProgramGenerator(uint32_t seed) : random(seed) {}

    // A program whose conditionals reach maxDepth along one branch; a size budget keeps the
    // other branches small.
    std::string program(int maxDepth) {
        text.clear();
        block(0, maxDepth, true);
        return text;
    }

private:
    int pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    std::string name() { return "M" + std::to_string(pick(6)); }

    // Writes one to four items and closes each conditional it opens before returning, so a program
    // is balanced at whatever depth it stops. One item of a spine block is forced to be a
    // conditional and carries the spine on; at maxDepth there is no such item and the recursion
    // ends.
    void block(int depth, int maxDepth, bool spine) {
        const int items = 1 + pick(4);
        const int spineItem = spine && depth < maxDepth ? pick(items) : -1;
        for (int i = 0; i < items; ++i) {
            const bool nestingAllowed = depth < maxDepth && text.size() < 6000;
            // A pick of 3 or 4 lands in the default case, so a free item is a conditional two
            // times in five. The spine item gets 3 without a look at the size budget, otherwise a
            // long text could end the spine before it reached maxDepth.
            switch (i == spineItem ? 3 : pick(nestingAllowed ? 5 : 3)) {
                case 0: {
                    std::string line;
                    for (int w = 0, words = 1 + pick(3); w < words; ++w)
                        line += (w ? " w" : "w") + std::to_string(pick(50));
                    text += line + "\n";
                    break;
                }
                case 1: text += "#define " + name() + "\n"; break;
                case 2: text += "#undef " + name() + "\n"; break;
                default:
                    text += (pick(2) ? "#ifdef " : "#ifndef ") + name() + "\n";
                    block(depth + 1, maxDepth, i == spineItem);
                    if (pick(2)) {
                        text += "#else\n";
                        block(depth + 1, maxDepth, false);
                    }
                    text += "#endif\n";
                    break;
            }
        }
    }

    std::mt19937 random;
    std::string text;
};

// Trims spaces and tabs and drops blank lines, because the two preprocessors need not agree on the
// empty lines left by directives. "  w1 w2 " becomes "w1 w2".
std::vector<std::string> textLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
        if (b != std::string::npos) lines.push_back(line.substr(b, e - b + 1));
    }
    return lines;
}

// Standard error is merged into the output, so after a failed run the caller can print cpp's own
// message. The pipe is read to its end before pclose() so that cpp can finish writing, and the
// temporary file is removed on each path once it exists.
bool runCpp(const std::string& program, std::string& output) {
    char path[] = "/tmp/dravik_cpp_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    bool written = write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
    close(fd);
    FILE* pipe = written ? popen(("cpp -P " + std::string(path) + " 2>&1").c_str(), "r") : nullptr;
    if (pipe == nullptr) {
        unlink(path);
        return false;
    }
    char buffer[4096];
    size_t n;
    output.clear();
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    unlink(path);
    return status == 0;
}

TEST(PreprocessorDifferentialTest, ConditionalsMatchGccsPreprocessor) {
    std::string probe;
    ASSERT_TRUE(runCpp("x\n", probe)) << "cpp (GCC's preprocessor) is needed: " << probe;
    ProgramGenerator generator(20261217);
    int deepest = 0;
    for (int i = 0; i < 150; ++i) {
        // Programs 0, 10, 20 and so on, 15 of the 150, take the deep spine.
        const std::string program = generator.program(i % 10 == 0 ? 40 : 8);
        std::string expected;
        ASSERT_TRUE(runCpp(program, expected)) << expected;
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = false;
        const std::string output = runner.run(program, &ok);
        ASSERT_TRUE(ok) << program << log.lines;
        EXPECT_EQ(textLines(expected), textLines(output)) << program;
        EXPECT_EQ(0u, runner.preprocessor.getConditionDepth());
        int depth = 0;
        std::istringstream lines(program);
        for (std::string line; std::getline(lines, line);) {
            // The prefix "#if" covers both #ifdef and #ifndef.
            if (line.rfind("#if", 0) == 0) deepest = std::max(deepest, ++depth);
            if (line == "#endif") --depth;
        }
    }
    EXPECT_EQ(40, deepest);  // the generator did produce programs 40 levels deep
}

// Level 0 defines M0 and tests #ifndef M0, so w0 is skipped and v0 in its #else is kept. Level 1
// removes M1 and tests #ifdef M1 without an #else, which skips all deeper levels. Only v0, z38 and
// z39 remain, so the skipped #if and #endif lines must still be counted for the last two to
// appear.
TEST(PreprocessorDifferentialTest, FortyLevelsDeep) {
    std::string program;
    for (int i = 0; i < 40; ++i) {
        program += (i % 3 == 0 ? "#define M" : "#undef M") + std::to_string(i % 5) + "\n";
        program += (i % 2 ? "#ifdef M" : "#ifndef M") + std::to_string(i % 5) + "\nw" + std::to_string(i) + "\n";
        if (i % 4 == 0) program += "#else\nv" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 40; ++i) program += "#endif\nz" + std::to_string(i) + "\n";
    std::string expected;
    ASSERT_TRUE(runCpp(program, expected)) << expected;
    ShaderPreprocessorRunner runner;
    bool ok = false;
    const std::string output = runner.run(program, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(textLines(expected), textLines(output));
    EXPECT_FALSE(textLines(expected).empty());
}

}  // namespace
