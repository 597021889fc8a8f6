#pragma once
// Reads a code template: literal text mixed with "<<name label>>" tags for the values the code
// wizard asks for, the date, the caret, a separator choice and repeatable blocks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CodeTemplateNode {
    enum Kind : int32_t {
        Root = 0,
        Literal = 1,
        InputField = 2,
        Separator = 3,
        ParameterList = 4,
        Loop = 5,
        EndOfLoop = 6,
        Date = 7,
        Caret = 8,
    };
    int32_t kind = Root;
    // Root: the file name with extension; literal: the text as it stands; loop and parameter
    // list: the label; every other tag: its name.
    std::string text;
    // Only the root and loops have children; a loop's body ends with its end-of-loop node.
    std::vector<CodeTemplateNode> children;
};

class CodeTemplateParser {
public:
    // Parses the file; the tree belongs to the parser. Null when the file cannot be read (no
    // message) or the template is broken (one error line in the log).
    [[nodiscard]] const CodeTemplateNode* parseFile(const std::string& path);
    // Parses template text held in memory; sourceName stands for it in error messages.
    [[nodiscard]] const CodeTemplateNode* parseText(const std::string& text, const std::string& sourceName,
                                                    const std::string& rootName);

    const CodeTemplateNode* root() const { return root_.get(); }

    // Appends the nodes of one block (the root or a loop) to its children; false on an
    // unterminated loop or a tag not allowed inside one.
    [[nodiscard]] bool parseBlock(CodeTemplateNode& block);
    // Reads the next token into token: 1 when one was read, -1 at the end or after an error.
    [[nodiscard]] int nextToken(CodeTemplateNode& token);

private:
    int lineAt(size_t offset) const;

    // The template's bytes followed by one zero character, which ends its last literal.
    std::string text_;
    std::string sourceName_;
    size_t position_ = 0;
    std::unique_ptr<CodeTemplateNode> root_;
};
