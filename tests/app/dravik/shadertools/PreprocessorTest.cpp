/*
 * Feeds short shader sources to a preprocessor and compares the output text, the success flag and
 * the logged messages with exact expectations. Table-driven tests make a new runner for each
 * input, so macros and conditions can't leak from one case to the next, and set up a LogCapture
 * before the run to collect its messages. Runs that must succeed silently go through
 * expectOutputs, while failing runs must end their output with a fixed text. Tests of single
 * operations skip the runner's run() and call setInput on its preprocessor with an output built
 * over a chunk list, then define macros, match patterns or run.
 */
#include "app/dravik/shadertools/Preprocessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/io/MemoryBufferedFile.h"
#include "support/LogCapture.h"
#include "support/ShaderTestSyntax.h"

namespace {

using Keeping = ShaderPreprocessorRunner::LineKeeping;

// An array and not a pointer, so that sizeof(failedText) - 1 gives the text's length without the
// final null.
const char failedText[] = "Preprocessor failed, check log";

// Binary mode keeps line ends as they are in the file. A file that can't be opened gives an empty
// string, not an error, so callers must check for that themselves.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* input;
    const char* output;
};

// A case passes only if the output matches, the run succeeds and nothing at all is logged. The
// flag starts as false, so a run that never sets it fails the case.
void expectOutputs(const std::vector<Case>& cases, Keeping keeping = Keeping::None) {
    for (const Case& c : cases) {
        ShaderPreprocessorRunner runner(keeping);
        LogCapture log;
        bool ok = false;
        EXPECT_EQ(c.output, runner.run(c.input, &ok)) << c.input;
        EXPECT_TRUE(ok) << c.input;
        EXPECT_EQ("", log.lines) << c.input;
    }
}

// With Keeping::None, directive lines in a row leave a single newline: the two #define lines
// before A give "\n2", not "\n\n2". H shows that a macro with an empty parameter list is also
// expanded when it is named without brackets.
TEST(PreprocessorTest, Macros) {
    expectOutputs({
        {"#define X 1\nX + X", "\n1 + 1"},
        // No positional reference and no parameter list: an argument list stays behind the value.
        {"#define A x\nA(1)", "\nx(1)"},
        {"#define F $1+$2\nF(a,b)", "\na+b"},
        {"#define F [$1$3]\nF(a)", "\n[a]"},  // a reference beyond the arguments vanishes
        {"#define G(p, q) q-p\nG(1,2)", "\n2-1"},
        {"#define H() hh\nH() H", "\nhh hh"},
        {"#define F [$1]\n#define A 5\nF(A)", "\n[5]"},   // arguments are expanded first
        {"#define F [$1]\nF((a,b),[c,d])", "\n[(a,b)]"},  // brackets nest inside arguments
        {"#define E()\nx E(1) y", "\nx  y"},              // an empty value: the call vanishes
        {"a\\Xb \\\\", "aXb \\"},                         // the quote character
        {"#define A 1\n#define A 2\nA", "\n2"},           // define replaces without a warning
    });
}

// Only the comment itself goes; the space before it and the newline after it stay, so "a // c"
// gives "a " and the value of X in the last case is "1 " with its space. In a call argument <%
// does not protect the comma, so F(<%a,b%>) has two arguments and $1 is "<%a".
TEST(PreprocessorTest, CommentsAndStrings) {
    expectOutputs({
        {"a // c\nb /* x */ c", "a \nb  c"},
        {"#define X 1\n\"X\" X", "\n\"X\" 1"},  // a string is written as it is
        {"#define X 1\n<%X + X%>", "\n1 + 1"},  // expanded inside, delimiters dropped
        {"#define F [$1]\nF(\"a,b\")", "\n[\"a,b\"]"},
        {"#define F [$1]\nF(<%a,b%>)", "\n[<%a]"},  // not recognised in call arguments
        {"#define X 1 // one\nX", "\n1 "},
    });
    // The same input as the first case above, which now has to come back unchanged.
    ShaderPreprocessorRunner runner;
    runner.preprocessor.setKeepComments(true);
    EXPECT_EQ("a // c\nb /* x */ c", runner.run("a // c\nb /* x */ c"));
}

// The #for body is repeated with the variable replaced: (i = 1, 5, 2) visits 1, 3 and 5 and gives
// "135", while a step that leads away from the end value gives no pass at all. #if -1 is skipped,
// so being nonzero is not enough for a condition. In #eval 2 * 3 / 2 the division goes first: 3 /
// 2 is 1 and the result is 2. #defeval expands its value at once, so B stays 1 after A is removed.
TEST(PreprocessorTest, Directives) {
    expectOutputs({
        // Nested ifdef inside a skipped branch: the inner endif closes only the inner level.
        {"#ifdef NOPE\n#ifdef ALSO\na\n#endif\nb\n#endif\nc", "\nc"},
        // The first true elif wins; the later elif and the else stay skipped.
        {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif\n", "\nb\n"},
        {"#if -1\na\n#endif\nb", "\nb"},
        {"#else\na", "\na"},  // at the top level: nothing, and nothing reported
        {"#ifndef A\nn\n#else\ny\n#endif\n", "\nn\n"},
        {"#define A\n#ifdef A\ny\n#endif\n#if defined(A) && !defined(B)\nz\n#endif\n", "\ny\nz\n"},
        {"#for (i=3,1,-1) [v i ]\n", "v 3 v 2 v 1 \n"},
        {"#for (i=1,3,-1) [v i ]\nx", "\nx"},
        {"#for (i = 1, 5, 2) [i]\n", "135\n"},
        {"#define U old\n#define E #undefeval\n#defeval U E\nU", "\nold"},  // keeps the old definition
        {"#define A 1\n#defeval B A\n#undef A\nB A", "\n1 A"},
        {"#eval 2 * 3 / 2\n", "2\n"},
        {"#eval 8 - 3 - 2\n", "3\n"},
        {"#define A x\n#eval A A\n", "x x\n"},  // not arithmetic: the expansion itself
        {"#line 40\nx\n", "\nx\n"},
    });
}

// Without the backslash the head would expand to "7=1,2" and the name would be lost. The loop
// variable takes the place of the macro i and is gone after the loop, so the last line keeps a
// plain "i" and not 7.
TEST(PreprocessorTest, ForLoopVariableReplacesAMacroForGood) {
    ShaderPreprocessorRunner runner;
    LogCapture log;
    bool ok = false;
    // The head is expanded first, so the quoted name reaches the loop as the macro's name.
    EXPECT_EQ("xx\ni", runner.run("#define i 7\n#for (\\i=1,2) [x]\ni", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ("Warning: test.vsl(2). #for loop variable already defined.\n", log.lines);
}

// In the third case the value after 2147483645 would be 2147483650, which wraps to a negative
// number that is still below the bound, and the loop would go on. The lower bound is written as
// -2147483647-1, so the head must also be evaluated as arithmetic.
TEST(PreprocessorTest, ForLoopEndsAtTheLimits) {
    // A bound at the largest or smallest value would wrap a 32-bit counter past it.
    expectOutputs({
        {"#for (i=2147483646,2147483647) [i ]\n", "2147483646 2147483647 \n"},
        {"#for (i=-2147483647,-2147483647-1,-1) [i ]\n", "-2147483647 -2147483648 \n"},
        {"#for (i=2147483640,2147483647,5) [i ]\n", "2147483640 2147483645 \n"},
    });
}

TEST(PreprocessorTest, LineKeeping) {
    const char input[] =
        "a\n#pushline\nb\n#line \"other.vsl\" 100\nc\n#popline\nd\n#define T (x\\\ny\nz)\nT\ne\n#include \"inc.h\"\nf\n";
    // The included text has one CRLF line end, which has to come out as a plain newline in both
    // modes.
    auto include = [](const std::string& path, bool, const char*, std::string& text) {
        text = "inc1\r\ninc2 " + path + "\n";
        return true;
    };
    ShaderPreprocessorRunner newlines(Keeping::Newlines);
    newlines.preprocessor.setIncludeCallback(include);
    EXPECT_EQ("a\n\nb\n\nc\n\nd\n\n\n\n(x\ny\nz)\ne\n\ninc1\ninc2 inc.h\n\nf\n", newlines.run(input));
    // Popline gives the next line the number pushed; a three-line macro value puts the output
    // ahead of the input, so returning to the file writes a "#line" line.
    ShaderPreprocessorRunner directives(Keeping::LineDirectives);
    directives.preprocessor.setIncludeCallback(include);
    EXPECT_EQ(
        "a\n\nb\n#line \"other.vsl\" 99\n\nc\n#line \"test.vsl\" 1\n\nd\n\n\n\n(x\ny\nz)\n#line \"test.vsl\" 6\n\ne\n\n"
        "#line \"inc.h\" 1\ninc1\ninc2 inc.h\n#line \"test.vsl\" 8\n\nf\n",
        directives.run(input));
}

TEST(PreprocessorTest, GoldenRun) {
    const std::string source = readFile(DRAVIK_TEST_DATA_DIR "/golden.vsl");
    // A missing data file would read as an empty string, and comparing empty with empty would
    // pass; this stops the test first.
    ASSERT_FALSE(source.empty());
    std::vector<std::string> includes;
    // Records how each include was asked for. Both runs add to the same list, so the one include
    // in the source shows up twice at the end.
    auto include = [&includes](const std::string& path, bool quoted, const char* from, std::string& text) {
        includes.push_back(path + (quoted ? " quoted from " : " from ") + from);
        text = "inc1\r\ninc2 " + path + "\n";
        return true;
    };
    const std::pair<Keeping, const char*> runs[] = {
        {Keeping::Newlines, "/golden_newlines.txt"},
        {Keeping::LineDirectives, "/golden_line_directives.txt"},
    };
    for (const auto& [keeping, expectedFile] : runs) {
        ShaderPreprocessorRunner runner(keeping);
        runner.preprocessor.setIncludeCallback(include);
        LogCapture log;
        bool ok = false;
        EXPECT_EQ(readFile(std::string(DRAVIK_TEST_DATA_DIR) + expectedFile), runner.run(source, &ok)) << expectedFile;
        EXPECT_TRUE(ok);
        EXPECT_EQ("", log.lines);
    }
    // The extra parentheses keep the commas in the braces from being taken as separators of macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"common.vsl from test.vsl", "common.vsl from test.vsl"}), includes);
}

// A name without quotes or angle brackets reaches the callback with quoted false, like the angle
// form. When the callback returns false the run stops at that line: "after" is never written, and
// the failure text follows "[q.h]" directly because the included text has no newline at its end.
TEST(PreprocessorTest, IncludeCallback) {
    ShaderPreprocessorRunner runner;
    std::vector<std::string> calls;
    runner.preprocessor.setIncludeCallback(
        [&calls](const std::string& path, bool quoted, const char* from, std::string& text) {
            calls.push_back(path + (quoted ? " q " : " a ") + from);
            if (path == "missing.h") return false;
            text = "[" + path + "]";
            return true;
        });
    LogCapture log;
    bool ok = true;
    std::string output = runner.run("#include <sys.h>\n#include \"q.h\"\n#include missing.h\nafter", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ("\n[sys.h]\n[q.h]Preprocessor failed, check log", output);
    EXPECT_EQ((std::vector<std::string>{"sys.h a test.vsl", "q.h q test.vsl", "missing.h a test.vsl"}), calls);
    EXPECT_EQ("Error: test.vsl(3). #include file not found: missing.h.\n", log.lines);

    // With no callback set, an #include fails with the same message as one whose callback finds
    // nothing.
    ShaderPreprocessorRunner without;
    LogCapture log2;
    EXPECT_EQ(failedText, without.run("#include \"x.h\"\n", &ok));
    EXPECT_EQ("Error: test.vsl(1). #include file not found: x.h.\n", log2.lines);
}

TEST(PreprocessorTest, ErrorsAndWarnings) {
    struct ErrorCase {
        const char* input;
        const char* log;
    };
    const ErrorCase cases[] = {
        {"#endif\n", "Error: test.vsl(1). #endif without #if.\n"},
        {"#elif 1\n", "Error: test.vsl(1). #elif without #if.\n"},
        {"#popline\n", "Error: test.vsl(1). #popline is mismatched.\n"},
        {"#if 1 +\nx\n#endif\n", "Error: test.vsl(1). failed to compute arithmetic evalulation: 1 +.\n"},
        {"#undef\n",
         "Error: test.vsl(1). missing argument in meta macro.\nError: test.vsl(1). #undef requires an identififier.\n"},
        {"#undef A B\n#ifdef A B\n#endif\n#ifndef +\n#endif\n",
         "Warning: test.vsl(1). extra argument to #undef ignored.\nWarning: test.vsl(2). extra argument to #ifdef ignored.\n"
         "Error: test.vsl(4). #ifndef requires an identififier.\n"},
        {"#ifdef +\n", "Error: test.vsl(1). #ifdef requires an identififier.\n"},
        {"#ifndef A B\n#endif\n#endif\n",
         "Warning: test.vsl(1). extra argument to #ifndef ignored.\nError: test.vsl(3). #endif without #if.\n"},
        {"#if 1\n#else x\n#endif y\n#endif\n",
         "Warning: test.vsl(2). extra argument to #else ignored.\nError: test.vsl(4). #endif without #if.\n"},
        {"/* abc", "Error: test.vsl(1). input ended while scanning a comment/string.\n"},
        {"#for x\n", "Error: test.vsl(1). #for needs 2 parameters.\n"},
        {"#for (i=1,3,0) x\n", "Error: test.vsl(1). #for invalid param format.\n"},
        {"#for (=1,3) x\n", "Error: test.vsl(1). #for invalid param format.\n"},
        {"#for (i=1) x\n", "Error: test.vsl(1). #for invalid param format.\n"},
        {"#for (i=1,q) x\n", "Error: test.vsl(1). #for invalid param format.\n"},
        // An open bracket runs to the end of the input; messages carry the furthest line looked at.
        {"#for (i=1,3 x\n",
         "Error: test.vsl(2). unfinished macro argument.\nError: test.vsl(2). #for needs 2 parameters.\n"},
        {"#define +\n", "Error: test.vsl(1). #define requires an identifier.\n"},
        {"#defeval +\n", "Error: test.vsl(1). #defeval requires an identifier.\n"},
        {"#define F(a b) x\n", "Error: test.vsl(1). #define with named args needs identifiers as arg names.\n"},
        {"#defeval F(a, +) x\n", "Error: test.vsl(1). #defeval with named args needs identifiers as arg names.\n"},
        {"#define G(a)+ x\n", "Error: test.vsl(1). #define/#defeval requires an identifier or a single macro call.\n"},
        {"#define A [x\n", "Error: test.vsl(2). unfinished macro.\n"},
        {"#ifdef [x\n",
         "Error: test.vsl(2). unfinished macro argument.\nError: test.vsl(2). #ifdef requires an identififier.\n"},
        {"\n\n#line 7\n#endif\n", "Error: test.vsl(7). #endif without #if.\n"},
        {"#line \"a.vsl\" 3\nx\n#endif\n", "Error: a.vsl(4). #endif without #if.\n"},
    };
    // The flag starts as true here, so false can only come from the run itself.
    for (const ErrorCase& c : cases) {
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = true;
        std::string output = runner.run(c.input, &ok);
        EXPECT_FALSE(ok) << c.input;
        EXPECT_EQ(c.log, log.lines) << c.input;
        // An assertion and not an expectation, because with a shorter output the unsigned
        // subtraction below would wrap and substr would throw.
        ASSERT_GE(output.size(), sizeof(failedText) - 1) << c.input;
        EXPECT_EQ(failedText, output.substr(output.size() - (sizeof(failedText) - 1))) << c.input;
        EXPECT_TRUE(runner.preprocessor.hasFailed());
    }

    // Warnings that leave the run going.
    const ErrorCase warnings[] = {
        {"\"abc\nx", "Warning: test.vsl(1). possible comment/string termination problem.\n"},
        {"#define defined 1\n#if 1\n#endif\n", "Warning: test.vsl(2). macro defined() already defined.\n"},
        {"#define F(a) x\n#define G x\n#defeval G F(1)\n", ""},
        {"#else x\n", "Warning: test.vsl(1). extra argument to #else ignored.\n"},
    };
    for (const ErrorCase& c : warnings) {
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = false;
        runner.run(c.input, &ok);
        EXPECT_TRUE(ok) << c.input;
        EXPECT_EQ(c.log, log.lines) << c.input;
    }
    // One input with two different warnings, an extra argument and an unclosed string; with
    // warnings disabled both must be silent and the run still succeeds.
    ShaderPreprocessorRunner quiet;
    quiet.preprocessor.setWarningsEnabled(false);
    LogCapture log;
    bool ok = false;
    quiet.run("#undef A B\n\"abc\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ("", log.lines);
}

// Unlike the #define directive, which replaces silently, defineMacro warns when the name is taken.
// The newer macro still wins, and findMacro returns the very object that was passed in, so the
// table holds the pointer and not a copy.
TEST(PreprocessorTest, MacroTableWarnsOnRedefinition) {
    ShaderPreprocessorRunner runner;
    LogCapture log;
    Macro* first = new Macro();
    first->name.assign("M");
    runner.preprocessor.defineMacro(first);
    Macro* second = new Macro();
    second->name.assign("M");
    second->value.assign("2");
    char chunk[64];
    OutputChunkList chunks(chunk, sizeof(chunk));
    PreprocessorOutput output(chunks);
    // Gives the preprocessor a current file and line before the second definition, so that the
    // warning can name table.vsl(1). The input itself is never run.
    runner.preprocessor.setInput("M", "table.vsl", output);
    runner.preprocessor.defineMacro(second);
    EXPECT_EQ("Warning: table.vsl(1). marco M already defined.\n", log.lines);
    EXPECT_EQ(second, runner.preprocessor.findMacro("M"));
    runner.preprocessor.undefineMacro("M");
    EXPECT_EQ(nullptr, runner.preprocessor.findMacro("M"));
}

// Each limit is tested on both sides: 49 open #ifs pass and the 50th fails on its own line, 100
// arguments pass and 101 fail.
TEST(PreprocessorTest, NestingLimits) {
    auto nestedIfs = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "#if 1\n";
        text += "deep\n";
        for (int i = 0; i < n; ++i) text += "#endif\n";
        return text;
    };
    {
        ShaderPreprocessorRunner runner;
        bool ok = false;
        EXPECT_EQ("\ndeep\n", runner.run(nestedIfs(49), &ok));
        EXPECT_TRUE(ok);
    }
    {
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = true;
        runner.run(nestedIfs(50), &ok);
        EXPECT_FALSE(ok);
        // Only the start of the log is compared, so messages after the first error don't matter.
        EXPECT_EQ(0u, log.lines.find("Error: test.vsl(50). too many nested #ifs.\n"));
    }
    // Builds F(a0,a1,...) with n arguments. $1 is a0 and $9 is a8, so the expected output stays
    // "[a0a8]" however long the list is.
    auto callWith = [](int n) {
        std::string text = "#define F [$1$9]\nF(";
        for (int i = 0; i < n; ++i) text += (i ? ",a" : "a") + std::to_string(i);
        return text + ")";
    };
    {
        ShaderPreprocessorRunner runner;
        bool ok = false;
        EXPECT_EQ("\n[a0a8]", runner.run(callWith(100), &ok));
        EXPECT_TRUE(ok);
    }
    {
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = true;
        runner.run(callWith(101), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ("Error: test.vsl(2). too many macro parameters.\n", log.lines);
    }
}

// A macro that names itself, two that name each other and one that calls itself with its parameter
// would all expand without end. No rule stops a macro from expanding inside its own value, so the
// limit on nested input is what ends them, and it has to end them with an error.
TEST(PreprocessorTest, SelfReferenceStopsAtTheFrameBound) {
    const char* inputs[] = {"#define R R R\nR\n", "#define P Q\n#define Q P\nP\n", "#define F(a) F(a)\nF(1)\n"};
    for (const char* input : inputs) {
        ShaderPreprocessorRunner runner;
        LogCapture log;
        bool ok = true;
        std::string output = runner.run(input, &ok);
        EXPECT_FALSE(ok) << input;
        EXPECT_NE(std::string::npos, log.lines.find("input nested deeper than 200 levels")) << log.lines;
        EXPECT_EQ(std::string(failedText), output.substr(output.size() - (sizeof(failedText) - 1))) << input;
    }
    ShaderPreprocessorRunner runner;
    int calls = 0;
    // The included text includes itself again on its second line, after some ordinary text, which
    // is why the error is placed at self.vsl(2).
    runner.preprocessor.setIncludeCallback([&calls](const std::string&, bool, const char*, std::string& text) {
        ++calls;
        text = "x\n#include \"self.vsl\"\n";
        return true;
    });
    LogCapture log;
    bool ok = true;
    runner.run("#include \"self.vsl\"\n", &ok);
    EXPECT_FALSE(ok);
    // The text is fetched before the depth is checked: MAX_FRAME_DEPTH nested includes are
    // accepted and the callback has already run for the next one when it is refused.
    EXPECT_EQ(static_cast<int>(Preprocessor::MAX_FRAME_DEPTH) + 1, calls);  // the last one is refused
    EXPECT_NE(std::string::npos, log.lines.find("Error: self.vsl(2). input nested deeper than 200 levels"));
}

// In the first case both uses of p become x although M is removed between them, and M(y)
// afterwards is plain text. In the second, F(y) after the call already uses the new value and
// gives "<y>".
TEST(PreprocessorTest, AMacroRemovedByItsOwnValueKeepsItsParameters) {
    // The value's #undef destroys the macro while its frame still reads parameter names.
    expectOutputs({{"#define M(p) (p\n#undef M\np)\nM(x) M(y)", "\n(x\nx) M(y)"},
                   // An argument redefines the macro being called: the call keeps the old value.
                   {"#define F(a) [a]\nF(\n#define F(b) <b>\nx) F(y)\n", "\n[\nx] <y>\n"}});
}

// Seven CRLF lines go in and seven lines with plain newlines come out, the three directive lines
// as empty ones. Input that comes from a file must give what the same text in memory would.
TEST(PreprocessorTest, StreamsFromAFile) {
    std::string text = "#define A 1\r\nA + A\r\n#if A\r\nyes\r\n#endif\r\n";
    text += std::string(300, 'z') + "\r\nA\r\n";
    MemoryBufferedFile file(text.data(), static_cast<uint32_t>(text.size()));
    ShaderPreprocessorRunner runner(Keeping::Newlines);
    char first[1024];
    OutputChunkList chunks(first, sizeof(first));
    PreprocessorOutput output(chunks);
    // This test calls the preprocessor directly and supplies its own output, so the newline mode
    // has to be set on that output by hand.
    output.syncByNewlines = true;
    runner.preprocessor.setInputFile(&file, "stream.vsl", output);
    ASSERT_TRUE(runner.preprocessor.run());
    EXPECT_EQ("\n1 + 1\n\nyes\n\n" + std::string(300, 'z') + "\n1\n", chunks.toString());
}

// Two separate refusals: a preprocessor that was given no input, and one that has input but runs
// on a thread without an arena.
TEST(PreprocessorTest, RunNeedsInputAndAnArena) {
    Preprocessor preprocessor;
    preprocessor.setSyntax(&cLikeShaderSyntax());
    EXPECT_FALSE(preprocessor.run());  // no frame
    char first[64];
    OutputChunkList chunks(first, sizeof(first));
    PreprocessorOutput output(chunks);
    // Starts as true so that a false afterwards proves that run() refused.
    bool ran = true;
    std::thread worker([&] {
        // No arena on this thread's stack: refused with an error, nothing grows.
        LogCapture log;
        Preprocessor p;
        p.setSyntax(&cLikeShaderSyntax());
        p.setInput("x", "a.vsl", output);
        ran = p.run();
        EXPECT_EQ("Error: The preprocessor needs an arena on the thread's arena stack.\n", log.lines);
    });
    // The worker writes ran and uses output by reference, so it has to finish before ran is read
    // and before those locals go away.
    worker.join();
    EXPECT_FALSE(ran);
}

// A range adds its dash as well as its characters, so "a-c" gives "-abc", and a reversed range
// adds just its two ends and the dash. A code that is not allowed ends the specification with a
// warning: the y after it is missing. The last case has a code that is skipped without a warning,
// and there y is added.
TEST(PreprocessorTest, CharSets) {
    struct SetCase {
        const char* spec;
        const char* members;
        const char* warning;
    };
    const SetCase cases[] = {
        {"a-c", "-abc", ""},
        {"\x07_", "0123456789_", ""},
        {"\x01\x0A", "\t\n ", ""},
        {"c-a", "-ac", ""},
        {"x\x02y", "x", "Warning: Special sequence not allowed in charset specifications.\n"},
        {"x\x81y", "x", "Warning: Negated special sequences not allowed in charset specifications.\n"},
        {"x\x0Dy", "xy", ""},
    };
    for (const SetCase& c : cases) {
        LogCapture log;
        CharSet set;
        buildCharSet(c.spec, set);
        std::string members;
        // The counter is an int because an unsigned char would never reach 256. Members are
        // collected in byte order, so the expected strings have to be sorted that way, with '-'
        // before the letters.
        for (int b = 0; b < 256; ++b) {
            if (set.contains(static_cast<unsigned char>(b))) members.push_back(static_cast<char>(b));
        }
        EXPECT_EQ(c.members, members) << c.spec;
        EXPECT_EQ(c.warning, log.lines) << c.spec;
    }
    EXPECT_TRUE(defaultOperatorChars().contains('|'));
    EXPECT_TRUE(defaultOperatorChars().contains('\\'));
    EXPECT_FALSE(defaultOperatorChars().contains('('));
    EXPECT_TRUE(defaultBracketChars().contains('}'));
    EXPECT_TRUE(defaultIdentifierChars().contains('_'));
    EXPECT_TRUE(defaultIdentifierChars().contains('Q'));
    EXPECT_FALSE(defaultIdentifierChars().contains('-'));
}

}  // namespace

namespace {

// A failed match leaves the position at 0 even when part of the pattern fitted, as with "xy"
// against "x\x0A", where the x had matched. A match can also succeed without consuming anything:
// \x0A accepts the start of a line and the end of the input, but takes a newline if one is there,
// so "x\n" ends at 2 and "x" at 1. Negated codes have the top bit set and need a character to
// reject, so they fail on empty input.
TEST(PreprocessorTest, PatternCodesAndNegation) {
    struct PatternCase {
        const char* text;
        const char* pattern;
        bool matches;
        uint32_t end;
    };
    const PatternCase cases[] = {
        {"  x", "\x01x", true, 3},
        {"x", "\x01x", false, 0},
        {"x", "\x02x", true, 1},
        {" \n\tx", "\x03x", true, 4},
        {"\nx", "\x01", false, 0},
        {"x", "\x04x", true, 1},
        {"a1", "\x05\x07", true, 2},
        {"1", "\x05", false, 0},
        {" a", "\x06\x06", true, 2},
        {"_", "\x08", true, 1},
        {"-", "\x08", false, 0},
        {"\t", "\x09", true, 1},
        {" ", "\x09", false, 0},
        {"\n", "\x0A", true, 1},
        {"x", "\x0A", true, 0},  // line start
        {"x", "x\x0A", true, 1},
        {"xy", "x\x0A", false, 0},
        {"x\n", "x\x0A", true, 2},
        {"+", "\x0B", true, 1},
        {"(", "\x0B", false, 0},
        {"(", "\x0C", true, 1},
        {"x", "\x0Dx", true, 1},
        {"\xC3", "\xC3", true, 1},
        {"ab", "ab", true, 2},
        // Negated single-character tests consume the character they reject.
        {"x", "\x81", true, 1},
        {" ", "\x81", false, 0},
        {"\n", "\x83", false, 0},
        {"a", "\x87", true, 1},
        {"5", "\x87", false, 0},
        {"x", "\x8A", true, 1},
        {"\n", "\x8A", false, 0},
        {"", "\x81", false, 0},
        // Negated zero-or-more and empty codes never match.
        {"x", "\x82", false, 0},
        {"x", "\x84", false, 0},
        {"x", "\x8D", false, 0},
    };
    for (const PatternCase& c : cases) {
        ShaderPreprocessorRunner runner;
        char chunk[64];
        OutputChunkList chunks(chunk, sizeof(chunk));
        PreprocessorOutput output(chunks);
        // match() reads from the current input, so the text has to be set first; the output is
        // needed only for this call.
        runner.preprocessor.setInput(c.text, "m.vsl", output);
        uint32_t position = 0;
        EXPECT_EQ(c.matches, runner.preprocessor.match(c.pattern, position)) << c.text << " / " << c.pattern;
        EXPECT_EQ(c.end, position) << c.text;
    }
}

}  // namespace
