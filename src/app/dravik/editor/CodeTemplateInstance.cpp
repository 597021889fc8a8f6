/*
 * Keeps a live tree of instances beside the parsed template nodes and writes text from it. A loop
 * starts empty; setIterationCount and addIteration fill it by building a fresh copy of the loop
 * body for each iteration. Preview and final text are both depth-first walks over the same tree,
 * so what they write follows template order, with loop bodies repeated. Instances are announced
 * through onCreated while being built and through onDiscarded just before they are destroyed,
 * which lets the owner keep its controls in step.
 */
#include "app/dravik/editor/CodeTemplateInstance.h"

#include <algorithm>
#include <ctime>

namespace {

using Kind = CodeTemplateNode::Kind;

// Visits a parent before its children; the preview needs this so that a loop's control line comes
// before its iterations.
template <typename Visit>
void depthFirst(const TemplateInstance& instance, const Visit& visit) {
    visit(instance);
    for (const auto& child : instance.children) depthFirst(*child, visit);
}

}  // namespace

void TemplateInstanceTree::setRoot(const CodeTemplateNode& rootNode) {
    // The old instances must still be alive here, because onDiscarded receives references to them.
    if (root_) discard(*root_);
    root_ = std::make_unique<TemplateInstance>();
    root_->node = &rootNode;
    for (const CodeTemplateNode& node : rootNode.children)
        root_->children.push_back(makeInstance(node, root_.get(), root_->children));
}

// Here block holds only the siblings built so far, as the caller appends the result after this
// returns. That is how a repeated field finds its earlier twin.
std::unique_ptr<TemplateInstance> TemplateInstanceTree::makeInstance(
    const CodeTemplateNode& node, TemplateInstance* parent,
    const std::vector<std::unique_ptr<TemplateInstance>>& block) {
    auto instance = std::make_unique<TemplateInstance>();
    instance->node = &node;
    instance->parent = parent;
    switch (node.kind) {
        case Kind::InputField: {
            instance->value = node.text;
            // Only an editable field matches, so all repeats hang on the first one: three "name"
            // tags in a block give one field with two mirrors. Each iteration is its own block, so
            // the same tag in another iteration is independent.
            auto earlier = std::find_if(block.begin(), block.end(), [&](const auto& sibling) {
                return sibling->input == TemplateInstance::Input::Field && sibling->node->text == node.text;
            });
            if (earlier != block.end()) {
                instance->input = TemplateInstance::Input::Mirror;
                // A mirror is never typed into, so render leaves it out of the tab order. The raw
                // pointer kept in the field stays valid because both live in one block and are
                // destroyed together.
                instance->tabStop = false;
                (*earlier)->mirrors.push_back(instance.get());
            } else {
                instance->input = TemplateInstance::Input::Field;
            }
            break;
        }
        case Kind::Separator:
            instance->input = TemplateInstance::Input::Separator;
            instance->value.assign(1, ':');
            instance->offsetY = -1;
            break;
        case Kind::Loop:
            // The loop body is not built here; a new loop has no iterations.
            instance->input = TemplateInstance::Input::LoopCount;
            instance->offsetY = -1;
            break;
        default: break;
    }
    // The callback runs with parent set, but the instance is not yet among the parent's children.
    if (instance->hasControl() && onCreated) onCreated(*instance);
    return instance;
}

std::unique_ptr<TemplateInstance> TemplateInstanceTree::makeIteration(TemplateInstance& loop) {
    auto iteration = std::make_unique<TemplateInstance>();
    // The node stays null, which is what marks an iteration; code walking the tree must test for
    // it before using node.
    iteration->parent = &loop;
    for (const CodeTemplateNode& node : loop.node->children)
        iteration->children.push_back(makeInstance(node, iteration.get(), iteration->children));
    return iteration;
}

// Only notifies, children before parent; the caller destroys the subtree afterwards.
void TemplateInstanceTree::discard(TemplateInstance& instance) {
    if (!onDiscarded) return;
    for (auto& child : instance.children) discard(*child);
    if (instance.hasControl()) onDiscarded(instance);
}

std::string TemplateInstanceTree::parameterText(const TemplateInstance& parameterList) {
    std::string out;
    if (!parameterList.parent) return out;
    for (const auto& sibling : parameterList.parent->children) {
        // The loop test comes first and also guarantees a node to compare labels with.
        if (!sibling->isLoop() || sibling->node->text != parameterList.node->text) continue;
        bool first = true;
        for (const auto& iteration : sibling->children)
            for (const auto& child : iteration->children) {
                // Mirrors are skipped so a value is listed once, and fields of nested loops are
                // not reached. Iterations holding "a" and "b" give "a, b".
                if (child->input != TemplateInstance::Input::Field) continue;
                if (!first) out += ", ";
                out += child->value;
                first = false;
            }
    }
    return out;
}

void TemplateInstanceTree::render(std::string& out, std::vector<TemplateInstance*>& tabOrder,
                                  const std::string& date) const {
    out.clear();
    tabOrder.clear();
    if (!root_) return;
    // Records a half-open range: with 10 bytes already written, a field of 20 blanks gets start 10
    // and end 30.
    auto placeholder = [&out](TemplateInstance& instance, int blanks) {
        instance.placeholderStart = static_cast<int>(out.size());
        out.append(static_cast<size_t>(blanks), ' ');
        instance.placeholderEnd = static_cast<int>(out.size());
    };
    depthFirst(*root_, [&](const TemplateInstance& constInstance) {
        // The walk hands out const references, but render has to store placeholder positions and
        // fill a list of mutable pointers.
        auto& instance = const_cast<TemplateInstance&>(constInstance);
        if (instance.hasControl() && instance.tabStop) tabOrder.push_back(&instance);
        // Iterations have no node, so they must be turned away before the switch reads the kind.
        if (instance.isIteration() || instance.node == root_->node) return;
        switch (instance.node->kind) {
            case Kind::Literal: out += instance.node->text; break;
            case Kind::InputField: placeholder(instance, fieldBlanks); break;
            case Kind::Separator: placeholder(instance, separatorBlanks_); break;
            case Kind::ParameterList: out += parameterText(instance); break;
            case Kind::Loop:
                // For the label "args" at the start of the output, the placeholder covers bytes 23
                // to 29, followed by the line feed.
                out += "-- LOOP CONTROL (";
                out += instance.node->text;
                out += ") ";
                placeholder(instance, loopBlanks);
                out += '\n';
                break;
            case Kind::Date: out += date; break;
            default: break;
        }
    });
}

void TemplateInstanceTree::generate(std::string& out, int32_t& caret, const std::string& date) const {
    out.clear();
    caret = 0;
    if (!root_) return;
    // A loop writes no control line here, yet its iterations are still visited and write their
    // contents.
    depthFirst(*root_, [&](const TemplateInstance& instance) {
        if (instance.isIteration() || &instance == root_.get()) return;
        switch (instance.node->kind) {
            case Kind::Literal: out += instance.node->text; break;
            case Kind::InputField:
            case Kind::Separator: out += instance.value; break;
            case Kind::ParameterList: out += parameterText(instance); break;
            case Kind::Date: out += date; break;
            case Kind::Caret: caret = static_cast<int32_t>(out.size()); break;
            default: break;
        }
    });
}

void TemplateInstanceTree::setFieldText(TemplateInstance& field, const std::string& text) {
    field.value = text;
    for (TemplateInstance* mirror : field.mirrors) mirror->value = text;
}

void TemplateInstanceTree::setIterationCount(TemplateInstance& loop, int count) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const size_t wanted = static_cast<size_t>(std::max(count, 0));
    while (loop.children.size() > wanted) {
        // Removal works from the back, so values typed into the earlier iterations survive.
        discard(*loop.children.back());
        loop.children.pop_back();
    }
    while (loop.children.size() < wanted) loop.children.push_back(makeIteration(loop));
}

// Climbs until it meets a loop, remembering the last instance passed, which is then the iteration.
// Starting in the first of three iterations puts the new one at index 1; starting at the loop
// itself leaves through null and appends.
TemplateInstance* TemplateInstanceTree::addIteration(TemplateInstance& from) {
    TemplateInstance* through = nullptr;
    TemplateInstance* loop = &from;
    while (loop && !loop->isLoop()) {
        through = loop;
        loop = loop->parent;
    }
    if (!loop) return nullptr;
    auto at = loop->children.end();
    if (through)
        at = std::find_if(loop->children.begin(), loop->children.end(),
                          [through](const auto& iteration) { return iteration.get() == through; }) +
             1;
    // Building the iteration runs onCreated while the insert position is held, so that callback
    // must not change this loop's iterations.
    return loop->children.insert(at, makeIteration(*loop))->get();
}

TemplateInstance* TemplateInstanceTree::iterationToRemove(TemplateInstance& from) {
    TemplateInstance* through = nullptr;
    // A loop's number box belongs to the loop itself, so the search starts above it and finds the
    // iteration of the enclosing loop. For an outermost loop the climb ends past the root and
    // gives null.
    TemplateInstance* loop = from.input == TemplateInstance::Input::LoopCount ? from.parent : &from;
    while (loop && !loop->isLoop()) {
        through = loop;
        loop = loop->parent;
    }
    return loop ? through : nullptr;
}

void TemplateInstanceTree::removeIteration(TemplateInstance& iteration) {
    TemplateInstance* loop = iteration.parent;
    if (!loop) return;
    auto it = std::find_if(loop->children.begin(), loop->children.end(),
                           [&](const auto& child) { return child.get() == &iteration; });
    if (it == loop->children.end()) return;
    // Must precede the erase, which frees the iteration; the caller's reference is dead after
    // that.
    discard(iteration);
    loop->children.erase(it);
}

TemplateInstance* TemplateInstanceTree::firstWithControl(TemplateInstance& instance) {
    // A loop has a control of its own, so it is returned ahead of anything in its iterations.
    if (instance.hasControl()) return &instance;
    for (auto& child : instance.children)
        if (TemplateInstance* found = firstWithControl(*child)) return found;
    return nullptr;
}

std::string TemplateInstanceTree::currentDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32];
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local) ||
        std::strftime(text, sizeof text, "%d/%m/%y", &local) == 0)
        return "00/00/00";
    return text;
}
