#pragma once
// A parsed code template being filled in: one instance per template node, loops holding their
// iterations. It writes the preview (blank placeholders where the wizard lays its input controls)
// and the final text from the values typed so far. The wizard window keeps the controls; this
// model only names which instances get one and calls back when instances come and go.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/editor/CodeTemplateParser.h"

struct TemplateInstance {
    enum class Input {
        None,
        Field,      // editable text box
        Mirror,     // read-only text box repeating an earlier field of the same block
        Separator,  // ":" or "."
        LoopCount,  // number box of a loop
    };

    const CodeTemplateNode* node = nullptr;  // none for a loop iteration
    TemplateInstance* parent = nullptr;
    // The root: its top-level nodes; a loop: its iterations; an iteration: the loop body's nodes.
    std::vector<std::unique_ptr<TemplateInstance>> children;
    Input input = Input::None;
    // A field's or mirror's text, a separator's choice.
    std::string value;
    std::vector<TemplateInstance*> mirrors;
    // Byte positions of the placeholder in the last preview.
    int placeholderStart = 0;
    int placeholderEnd = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool tabStop = true;

    bool isIteration() const { return node == nullptr; }
    bool isLoop() const { return node && node->kind == CodeTemplateNode::Loop; }
    bool hasControl() const { return input != Input::None; }
};

class TemplateInstanceTree {
public:
    static constexpr int fieldBlanks = 20;
    static constexpr int separatorBlanks = 4;
    static constexpr int loopBlanks = 6;

    // Called for every instance that gets a control, once it is complete, and for every
    // instance of a subtree about to be destroyed.
    std::function<void(TemplateInstance&)> onCreated;
    std::function<void(TemplateInstance&)> onDiscarded;

    // Builds the instances of a parsed template; the template must outlive the tree.
    void setRoot(const CodeTemplateNode& root);
    TemplateInstance* root() const { return root_.get(); }

    // Blanks of a separator's placeholder from now on (at least separatorBlanks): room for a
    // choice wider than four characters.
    void setSeparatorBlanks(int blanks) { separatorBlanks_ = std::max(blanks, separatorBlanks); }

    // The preview: placeholders of blanks (their positions recorded in the instances). The tab
    // order gets every instance with a control that is a tab stop, depth-first.
    void render(std::string& out, std::vector<TemplateInstance*>& tabOrder, const std::string& date) const;
    // The final text; caret is the output length at the last caret tag (0 without one).
    void generate(std::string& out, int32_t& caret, const std::string& date) const;
    // The values of the editable fields directly in the iterations of the loops of the same
    // block labelled like the parameter list, ", " between the values of one loop.
    static std::string parameterText(const TemplateInstance& parameterList);

    // Sets an editable field's text and copies it to its mirrors.
    static void setFieldText(TemplateInstance& field, const std::string& text);

    // Keeps the loop's first count iterations, appending new ones as needed.
    void setIterationCount(TemplateInstance& loop, int count);
    // From the instance of the current control: a new iteration of the innermost loop around it,
    // right after the iteration the walk came through (at the end from a loop's own number
    // box). Null when no loop encloses it.
    TemplateInstance* addIteration(TemplateInstance& from);
    // From the instance of the current control (from its parent for a loop's number box): the
    // iteration of the innermost loop around it. Null when there is none.
    static TemplateInstance* iterationToRemove(TemplateInstance& from);
    // Destroys an iteration and its instances.
    void removeIteration(TemplateInstance& iteration);

    // The first instance with a control, depth-first from (and including) instance.
    static TemplateInstance* firstWithControl(TemplateInstance& instance);

    // Today as "%d/%m/%y", "00/00/00" when the local time cannot be had.
    static std::string currentDate();

private:
    std::unique_ptr<TemplateInstance> makeInstance(const CodeTemplateNode& node, TemplateInstance* parent,
                                                   const std::vector<std::unique_ptr<TemplateInstance>>& block);
    std::unique_ptr<TemplateInstance> makeIteration(TemplateInstance& loop);
    void discard(TemplateInstance& instance);

    std::unique_ptr<TemplateInstance> root_;
    int separatorBlanks_ = separatorBlanks;
};
