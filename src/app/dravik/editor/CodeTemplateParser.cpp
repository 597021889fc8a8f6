/*
 * Turns template text into a tree of nodes by recursive descent. nextToken cuts the text at the
 * current position into literals and tags, and parseBlock collects them, calling itself for each
 * loop so that nesting in the text becomes nesting in the tree. The position is shared by all
 * levels, so an inner block leaves off where the outer one goes on. The parser owns the finished
 * tree, and a later parse replaces it.
 */
#include "app/dravik/editor/CodeTemplateParser.h"

#include <algorithm>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"

const CodeTemplateNode* CodeTemplateParser::parseFile(const std::string& path) {
    // Dropped before reading, so a file that cannot be read leaves root() null and not the tree of
    // the previous file.
    root_.reset();
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(path.c_str(), &data, &size)) return nullptr;
    std::string text(data, size);
    delete[] data;
    std::string name;
    PathUtil::getFileName(path, name, true);
    return parseText(text, path, name);
}

const CodeTemplateNode* CodeTemplateParser::parseText(const std::string& text, const std::string& sourceName,
                                                      const std::string& rootName) {
    text_ = text;
    // The extra character ends up in a literal node: the template "<<date>>" yields a date node
    // and then a literal holding just the zero character.
    text_.push_back('\0');
    sourceName_ = sourceName;
    position_ = 0;
    auto root = std::make_unique<CodeTemplateNode>();
    // The new tree is built aside and takes the place of the old one only when the parse succeeds.
    if (!parseBlock(*root)) {
        root_.reset();
        return nullptr;
    }
    root->text = rootName;
    root_ = std::move(root);
    return root_.get();
}

bool CodeTemplateParser::parseBlock(CodeTemplateNode& block) {
    const bool isRoot = block.kind == CodeTemplateNode::Root;
    for (;;) {
        CodeTemplateNode token;
        if (nextToken(token) < 0) return isRoot;
        switch (token.kind) {
            case CodeTemplateNode::Date:
            case CodeTemplateNode::Caret:
                if (!isRoot) return false;
                block.children.push_back(std::move(token));
                break;
            case CodeTemplateNode::Loop:
                // The token itself serves as the inner block, so it is filled before being moved
                // into the parent. A failure at any depth is passed up through every level.
                if (!parseBlock(token)) return false;
                block.children.push_back(std::move(token));
                break;
            // The end node is kept as the last child of the loop body, and returning here hands
            // control back to the enclosing block.
            case CodeTemplateNode::EndOfLoop: block.children.push_back(std::move(token)); return true;
            default: block.children.push_back(std::move(token)); break;
        }
    }
}

int CodeTemplateParser::lineAt(size_t offset) const {
    // Counts the line feeds before offset, so numbering starts at 1.
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

int CodeTemplateParser::nextToken(CodeTemplateNode& token) {
    const size_t end = text_.size();
    if (position_ >= end) return -1;
    const size_t open = text_.find("<<", position_);
    // Text before the next tag is returned first: "ab<<x>>" gives the literal "ab", and the
    // following call starts exactly on the tag.
    if (open == std::string::npos || open > position_) {
        const size_t stop = open == std::string::npos ? end : open;
        token.kind = CodeTemplateNode::Literal;
        token.text = text_.substr(position_, stop - position_);
        position_ = stop;
        return 1;
    }
    const size_t close = text_.find(">>", position_ + 2);
    const char* source = sourceName_.c_str();
    if (close == std::string::npos) {
        LOG_ERROR("Code Template Parser Error: %s[%d]:  unable to find closing bracket of a tag.\n", source,
                  lineAt(position_));
        return -1;
    }
    const std::string content = text_.substr(position_ + 2, close - position_ - 2);
    // The name ends at the first blank and all that follows is the label. "beginLoop args" gives
    // "beginLoop" and "args"; with two blanks the label would begin with a blank and be refused
    // below.
    const size_t blank = content.find(' ');
    const std::string name = blank == std::string::npos ? content : content.substr(0, blank);
    const std::string label = blank == std::string::npos ? std::string() : content.substr(blank + 1);

    if (name == "date")
        token.kind = CodeTemplateNode::Date;
    else if (name == "cursor")
        token.kind = CodeTemplateNode::Caret;
    else if (name == "separator")
        token.kind = CodeTemplateNode::Separator;
    else if (name == "paramPrint")
        token.kind = CodeTemplateNode::ParameterList;
    else if (name == "beginLoop")
        token.kind = CodeTemplateNode::Loop;
    else if (name == "endLoop")
        token.kind = CodeTemplateNode::EndOfLoop;
    else
        token.kind = CodeTemplateNode::InputField;

    // Loops and parameter lists need a label because parameterText pairs them by it. For the other
    // tags a label is dropped and the name is stored.
    if (token.kind == CodeTemplateNode::ParameterList || token.kind == CodeTemplateNode::Loop) {
        if (label.empty()) {
            LOG_ERROR("Code Template Parser Error: %s[%d]: missing label for tag '%s'.\n", source, lineAt(position_),
                      name.c_str());
            return -1;
        }
        if (label.find_first_of(" \t\r\n") != std::string::npos) {
            LOG_ERROR("Code Template Parser Error: %s[%d]: label for tag '%s' is not a single word.\n", source,
                      lineAt(position_), name.c_str());
            return -1;
        }
        token.text = label;
    } else {
        token.text = name;
    }
    // Moved only after the checks, so the error messages above report the line on which the tag
    // opens.
    position_ = close + 2;

    // Only characters from 1 to 32 are skipped, so the closing zero character is left for the last
    // literal.
    if (token.kind == CodeTemplateNode::Loop || token.kind == CodeTemplateNode::EndOfLoop) {
        // The rest of the tag's line (up to and including its line feed) is layout, not output.
        while (position_ < end && static_cast<unsigned char>(text_[position_]) >= 1 &&
               static_cast<unsigned char>(text_[position_]) <= 32) {
            ++position_;
            if (position_ < end && text_[position_] == '\n') {
                ++position_;
                break;
            }
        }
    }
    return 1;
}
