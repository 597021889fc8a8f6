// Filling in a parsed code template without its window: preview text and placeholder places,
// generated text, parameter lists, mirrors, loop iterations added and removed, the caret offset
// and the date (checked against GNU date).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/dravik/editor/CodeTemplateInstance.h"
#include "app/dravik/editor/CodeTemplateParser.h"

namespace {

using Input = TemplateInstance::Input;

// The template of three lines whose loop repeats one argument line per parameter.
const std::string functionTemplate =
    "function <<name>>(<<paramPrint args>>)\n<<beginLoop args>>-- arg <<arg>>\n<<endLoop>>end";

struct Filled {
    CodeTemplateParser parser;
    TemplateInstanceTree tree;
    std::vector<TemplateInstance*> created;
    std::vector<TemplateInstance*> discarded;

    explicit Filled(const std::string& text) {
        const CodeTemplateNode* root = parser.parseText(text, "test", "t.lua");
        EXPECT_NE(root, nullptr);
        tree.onCreated = [this](TemplateInstance& i) { created.push_back(&i); };
        tree.onDiscarded = [this](TemplateInstance& i) { discarded.push_back(&i); };
        if (root) tree.setRoot(*root);
    }
    std::string preview() const {
        std::string out;
        std::vector<TemplateInstance*> order;
        tree.render(out, order, "01/02/03");
        return out;
    }
    std::vector<TemplateInstance*> tabOrder() const {
        std::string out;
        std::vector<TemplateInstance*> order;
        tree.render(out, order, "01/02/03");
        return order;
    }
    std::string generated(int32_t* caret = nullptr) const {
        std::string out;
        int32_t at = -1;
        tree.generate(out, at, "01/02/03");
        if (caret) *caret = at;
        return out;
    }
    TemplateInstance& top(size_t i) const { return *tree.root()->children.at(i); }
};

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST(CodeTemplateInstance, FunctionTemplateWithTwoArguments) {
    Filled f(functionTemplate);
    // function, name, (, params, )\n, loop, end
    TemplateInstance& loop = f.top(5);
    ASSERT_TRUE(loop.isLoop());
    EXPECT_EQ(loop.input, Input::LoopCount);
    EXPECT_EQ(loop.offsetY, -1);
    EXPECT_TRUE(loop.children.empty());
    EXPECT_EQ(f.preview(),
              "function " + blanks(20) + "()\n-- LOOP CONTROL (args) " + blanks(6) + "\nend" + std::string(1, '\0'));

    f.tree.setIterationCount(loop, 2);
    ASSERT_EQ(loop.children.size(), 2u);
    TemplateInstance& a = *loop.children[0]->children.at(1);
    TemplateInstance& b = *loop.children[1]->children.at(1);
    EXPECT_EQ(a.input, Input::Field);
    EXPECT_EQ(a.value, "arg");
    TemplateInstanceTree::setFieldText(a, "a");
    TemplateInstanceTree::setFieldText(b, "b");
    EXPECT_EQ(TemplateInstanceTree::parameterText(f.top(3)), "a, b");

    const std::string preview = f.preview();
    EXPECT_EQ(preview, "function " + blanks(20) + "(a, b)\n-- LOOP CONTROL (args) " + blanks(6) + "\n-- arg " +
                           blanks(20) + "\n-- arg " + blanks(20) + "\nend" + std::string(1, '\0'));
    // Each placeholder covers its blanks, where the preview has them.
    EXPECT_EQ(f.top(1).placeholderStart, 9);
    EXPECT_EQ(f.top(1).placeholderEnd, 29);
    EXPECT_EQ(preview.find("-- arg ") + 7, static_cast<size_t>(a.placeholderStart));
    EXPECT_EQ(preview.rfind("-- arg ") + 7, static_cast<size_t>(b.placeholderStart));
    EXPECT_EQ(loop.placeholderEnd - loop.placeholderStart, 6);

    int32_t caret = -1;
    EXPECT_EQ(f.generated(&caret), std::string("function name(a, b)\n-- arg a\n-- arg b\nend") + '\0');
    EXPECT_EQ(caret, 0);
    // name, the number box, the two argument fields
    EXPECT_EQ(f.tabOrder(), (std::vector<TemplateInstance*>{&f.top(1), &loop, &a, &b}));
}

TEST(CodeTemplateInstance, OutputTable) {
    struct Case {
        const char* text;
        std::string preview;
        std::string generated;
        int32_t caret;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"x = <<cursor>>", "x = " + nul, "x = " + nul, 4},
        {"<<cursor>>a<<cursor>>bc", "abc" + nul, "abc" + nul, 1},
        {"t<<separator>>f()", "t" + blanks(4) + "f()" + nul, "t:f()" + nul, 0},
        {"-- <<date>>", "-- 01/02/03" + nul, "-- 01/02/03" + nul, 0},
        {"<<v>> = <<v>>", blanks(20) + " = " + blanks(20) + nul, "v = v" + nul, 0},
        // No loop of that label: an empty list.
        {"f(<<paramPrint p>>)", "f()" + nul, "f()" + nul, 0},
        // A loop left at zero iterations writes nothing but its control line in the preview.
        {"<<beginLoop p>>x<<endLoop>>y", "-- LOOP CONTROL (p) " + blanks(6) + "\ny" + nul, "y" + nul, 0},
        // endLoop at the top ends the template: no terminating zero character reaches the text.
        {"a<<endLoop>>b", "a", "a", 0},
        {"", nul, nul, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Filled f(c.text);
        EXPECT_EQ(f.preview(), c.preview);
        int32_t caret = -1;
        EXPECT_EQ(f.generated(&caret), c.generated);
        EXPECT_EQ(caret, c.caret);
    }
}

TEST(CodeTemplateInstance, MirrorsFollowTheFirstFieldOfTheirBlockOnly) {
    Filled f("<<v>> <<v>>\n<<beginLoop p>><<v>>=<<v>>;<<endLoop>><<separator>>");
    TemplateInstance& field = f.top(0);
    TemplateInstance& mirror = f.top(2);
    EXPECT_EQ(field.input, Input::Field);
    EXPECT_EQ(mirror.input, Input::Mirror);
    EXPECT_FALSE(mirror.tabStop);
    EXPECT_EQ(field.mirrors, std::vector<TemplateInstance*>{&mirror});
    EXPECT_EQ(mirror.value, "v");

    TemplateInstance& loop = f.top(4);
    f.tree.setIterationCount(loop, 2);
    // Each iteration is a block of its own: its first v is a field, independent of the top one.
    for (auto& iteration : loop.children) {
        EXPECT_EQ(iteration->children[0]->input, Input::Field);
        EXPECT_EQ(iteration->children[2]->input, Input::Mirror);
    }
    TemplateInstanceTree::setFieldText(field, "top");
    TemplateInstanceTree::setFieldText(*loop.children[1]->children[0], "two");
    f.top(5).value = ".";
    EXPECT_EQ(f.generated(), std::string("top top\nv=v;two=two;.") + '\0');
    // Mirrors are not in the tab order; a control per field, mirror, separator and loop was made.
    EXPECT_EQ(f.tabOrder().size(), 5u);  // field, loop, two iteration fields, separator
    EXPECT_EQ(f.created.size(), 8u);
}

TEST(CodeTemplateInstance, ParameterListTakesDirectFieldsOfItsOwnBlocksLoops) {
    Filled f(
        "(<<paramPrint p>>)<<beginLoop p>><<x>><<x>><<beginLoop q>><<y>><<endLoop>><<endLoop>>"
        "<<beginLoop p>><<z>><<endLoop>>");
    TemplateInstance& first = f.top(3);
    TemplateInstance& second = f.top(4);
    f.tree.setIterationCount(first, 2);
    f.tree.setIterationCount(second, 1);
    f.tree.setIterationCount(*first.children[0]->children[2], 1);  // nested loop q: its y does not count
    TemplateInstanceTree::setFieldText(*first.children[0]->children[0], "x1");
    TemplateInstanceTree::setFieldText(*first.children[1]->children[0], "x2");
    TemplateInstanceTree::setFieldText(*second.children[0]->children[0], "z1");
    // Mirrors do not count; each loop's values are joined by ", ".
    EXPECT_EQ(TemplateInstanceTree::parameterText(f.top(1)), "x1, x2z1");
}

TEST(CodeTemplateInstance, IterationsAddedAndRemovedAroundTheCurrentControl) {
    Filled f("<<beginLoop p>><<v>>;<<endLoop>>");
    TemplateInstance& loop = f.top(0);
    f.tree.setIterationCount(loop, 3);
    auto values = [&] {
        std::vector<std::string> out;
        for (auto& iteration : loop.children) out.push_back(iteration->children[0]->value);
        return out;
    };
    for (size_t i = 0; i < 3; ++i)
        TemplateInstanceTree::setFieldText(*loop.children[i]->children[0], std::to_string(i));

    // From a field of the second iteration: the new one comes right after it.
    TemplateInstance* added = f.tree.addIteration(*loop.children[1]->children[0]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(values(), (std::vector<std::string>{"0", "1", "v", "2"}));
    EXPECT_EQ(TemplateInstanceTree::firstWithControl(*added), added->children[0].get());
    // From the loop's own number box: at the end.
    f.tree.addIteration(loop);
    EXPECT_EQ(values(), (std::vector<std::string>{"0", "1", "v", "2", "v"}));

    // Removing from the added field removes its iteration; from a top-level number box nothing.
    EXPECT_EQ(TemplateInstanceTree::iterationToRemove(*added->children[0]), added);
    EXPECT_EQ(TemplateInstanceTree::iterationToRemove(loop), nullptr);
    f.discarded.clear();
    f.tree.removeIteration(*added);
    EXPECT_EQ(f.discarded.size(), 1u);
    EXPECT_EQ(values(), (std::vector<std::string>{"0", "1", "2", "v"}));

    // Count 3 -> 1 drops the last iterations and their controls.
    f.tree.setIterationCount(loop, 3);
    f.discarded.clear();
    f.tree.setIterationCount(loop, 1);
    EXPECT_EQ(values(), std::vector<std::string>{"0"});
    EXPECT_EQ(f.discarded.size(), 2u);
}

TEST(CodeTemplateInstance, NestedNumberBoxRemovesTheOuterIteration) {
    Filled f("<<beginLoop p>><<beginLoop q>>x<<endLoop>><<endLoop>>");
    TemplateInstance& outer = f.top(0);
    f.tree.setIterationCount(outer, 2);
    TemplateInstance& inner = *outer.children[1]->children[0];
    ASSERT_EQ(inner.input, Input::LoopCount);
    EXPECT_EQ(TemplateInstanceTree::iterationToRemove(inner), outer.children[1].get());
    // Adding from the inner number box appends to the inner loop.
    TemplateInstance* added = f.tree.addIteration(inner);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent, &inner);
    EXPECT_EQ(f.generated(), std::string("x") + '\0');
    // Outside every loop: nothing to add to.
    Filled g("<<v>>");
    EXPECT_EQ(g.tree.addIteration(g.top(0)), nullptr);
}

TEST(CodeTemplateInstance, DateIsTodayAsGnuDatePrintsIt) {
    auto gnuDate = [] {
        std::string out;
        if (FILE* p = popen("date +%d/%m/%y", "r")) {
            char line[64] = {};
            if (fgets(line, sizeof line, p)) out = line;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n')) out.pop_back();
        return out;
    };
    const std::string before = gnuDate();
    const std::string ours = TemplateInstanceTree::currentDate();
    const std::string after = gnuDate();
    ASSERT_EQ(ours.size(), 8u);
    EXPECT_TRUE(ours == before || ours == after) << ours << " vs " << before;
}

}  // namespace
