/*
 * Keeps Lua symbols as a tree in which a parent owns its children through plain pointers, and
 * translates between type texts and type bits. Deleting a symbol deletes its subtree, while
 * removeChild() and takeChildrenIf() hand ownership to the caller. Lookups by name go through an
 * index that childIndex() builds on demand for longer lists; appending leaves it usable, and the
 * methods that remove or rename children drop it. parseTypeString() fills type bits and class
 * names, and getTypeString() turns them back into text. copyTo() and cloneTree() duplicate
 * symbols, and mergeChildren() moves children between trees.
 */
#include "app/dravik/symbols/LuaSymbol.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/StringUtil.h"

namespace {

// Several words may share one bit, so a text need not come back as it was written: "number" is
// read as the float bit and printed as "float".
struct TypeWord {
    const char* word;
    uint16_t bit;
};

// Words a type text may hold, exact and case-sensitive.
constexpr TypeWord typeWords[] = {
    {"any", LuaSymbol::TYPE_ANY},
    {"nil", LuaSymbol::TYPE_ANY},
    {"table", LuaSymbol::TYPE_TABLE},
    {"string", LuaSymbol::TYPE_STRING},
    {"array", LuaSymbol::TYPE_STRING},
    {"integer", LuaSymbol::TYPE_INTEGER},
    {"float", LuaSymbol::TYPE_FLOAT},
    {"number", LuaSymbol::TYPE_FLOAT},
    {"boolean", LuaSymbol::TYPE_BOOLEAN},
    {"function", LuaSymbol::TYPE_FUNCTION},
    {"list", LuaSymbol::TYPE_LIST},
    {"entityId", LuaSymbol::TYPE_ENTITY_ID},
    {"byteList", LuaSymbol::TYPE_BYTE_LIST},
    {"byteArray", LuaSymbol::TYPE_BYTE_LIST},
    {"integerList", LuaSymbol::TYPE_INTEGER_LIST},
    {"intArray", LuaSymbol::TYPE_INTEGER_LIST},
    {"floatList", LuaSymbol::TYPE_FLOAT_LIST},
    {"floatArray", LuaSymbol::TYPE_FLOAT_LIST},
};

// Fewer children than this are scanned: an index costs more than it saves.
constexpr size_t indexedChildCount = 32;
// Marks the end of a chain. childIndex() refuses lists long enough for a real slot to reach this
// value.
constexpr uint32_t noSlot = std::numeric_limits<uint32_t>::max();

// The C library's isupper and isspace in the "C" locale, whatever locale the program runs in.
bool startsUpper(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

bool isSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Each name's first and last slot in `children`, and for every slot the next one holding the
// same name: the first match stays the first child of that name, and a search that also tests
// flags visits only the children of that name, in child order.
struct LuaSymbol::ChildIndex {
    // Knowing the last slot lets an appended child be linked without walking the chain.
    struct Slots {
        uint32_t first;
        uint32_t last;
    };
    // The keys are copies of the names, so a child whose name is changed directly leaves an
    // outdated key behind.
    std::unordered_map<std::string, Slots, SymbolNameHash, std::equal_to<>> byName;
    std::vector<uint32_t> next;  // one entry per child indexed so far
};

std::string LuaSymbol::toLowerName(std::string_view text) { return StringUtil::toLowerCopy(text); }

LuaSymbol::LuaSymbol() = default;

LuaSymbol::LuaSymbol(std::string_view symbolName, uint16_t bits, uint16_t symbolFlags, int32_t id)
    : name(symbolName), lowerName(toLowerName(symbolName)), fileId(id), typeBits(bits), flags(symbolFlags) {}

LuaSymbol::LuaSymbol(std::string_view symbolName, std::string_view desc, std::string_view cat)
    : name(symbolName),
      description(desc),
      category(cat),
      lowerName(toLowerName(symbolName)),
      typeBits(TYPE_FUNCTION),
      flags(SYMBOL_GLOBAL | SYMBOL_BINDING) {}

// The category argument is not stored.
LuaSymbol::LuaSymbol(std::string_view symbolName, std::string_view typeText, std::string_view desc,
                     std::string_view /*category*/, uint16_t symbolFlags)
    : name(symbolName), description(desc), lowerName(toLowerName(symbolName)), flags(symbolFlags) {
    // The result can be ignored: a text that does not parse leaves typeBits at TYPE_ANY.
    if (!typeText.empty()) (void)parseTypeString(typeText, typeBits, classNames);
}

// Does not take the symbol out of its parent's list. A child that is to be deleted on its own must
// first be released with removeChild(), or the parent would delete it a second time.
LuaSymbol::~LuaSymbol() {
    parent = nullptr;
    clearChildren();
}

void LuaSymbol::clearChildren() {
    forgetChildIndex();
    std::vector<LuaSymbol*> owned;
    // The list is emptied before the first delete, so this symbol never holds pointers to children
    // already gone.
    owned.swap(children);
    for (LuaSymbol* child : owned) {
        child->parent = nullptr;
        delete child;
    }
}

void LuaSymbol::setClassType(std::string_view className) {
    // A name that does not start with A to Z changes nothing. Otherwise the earlier class names
    // and type bits, the optional bit included, are replaced.
    if (!startsUpper(className)) return;
    classNames.assign(1, std::string(className));
    typeBits = TYPE_TABLE;
}

// Takes ownership; child must not be null. A former parent's list is not touched, which
// mergeChildren() relies on. The index may stay, since childIndex() picks up appended children
// later.
void LuaSymbol::addChild(LuaSymbol* child) {
    child->parent = this;
    children.push_back(child);
}

void LuaSymbol::removeChild(LuaSymbol* child) {
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    // Erasing shifts the slots behind the child, which would leave the index pointing at the wrong
    // ones. From here on the caller owns the child.
    forgetChildIndex();
    child->parent = nullptr;
    children.erase(it);
}

// Kept children close up in place and both groups keep their order: of a, b, c with b picked, a
// and c move to slots 0 and 1. The list is half rewritten while picked runs, so picked must not
// use this symbol's children. The caller owns what is returned.
std::vector<LuaSymbol*> LuaSymbol::takeChildrenIf(const std::function<bool(const LuaSymbol*)>& picked) {
    std::vector<LuaSymbol*> taken;
    size_t kept = 0;
    for (LuaSymbol* child : children) {
        if (picked(child)) {
            child->parent = nullptr;
            taken.push_back(child);
        } else {
            children[kept++] = child;
        }
    }
    if (!taken.empty()) {
        children.resize(kept);
        forgetChildIndex();
    }
    return taken;
}

void LuaSymbol::setName(std::string_view newName) {
    name = std::string(newName);
    lowerName = toLowerName(newName);
    // The parent's index is keyed by the old name.
    if (parent) parent->forgetChildIndex();
}

void LuaSymbol::forgetChildIndex() const { childIndex_.reset(); }

const LuaSymbol::ChildIndex* LuaSymbol::childIndex() const {
    // Null tells the caller to scan the list itself.
    if (children.size() < indexedChildCount || children.size() >= noSlot) {
        childIndex_.reset();
        return nullptr;
    }
    // Children appended since the index was built are added to it; fewer children than it
    // covers means the list changed behind it.
    if (childIndex_ && childIndex_->next.size() > children.size()) childIndex_.reset();
    if (!childIndex_) {
        childIndex_ = std::make_unique<ChildIndex>();
        childIndex_->byName.reserve(children.size());
        childIndex_->next.reserve(children.size());
    }
    ChildIndex& index = *childIndex_;
    // next has one entry per covered slot, so its size is the first slot still to add: with 40
    // indexed and 3 appended, slots 40 to 42 follow. For the names a, b, a the chain of "a" starts
    // at 0, next[0] becomes 2 and its last slot becomes 2.
    for (size_t slot = index.next.size(); slot < children.size(); ++slot) {
        const auto at = static_cast<uint32_t>(slot);
        index.next.push_back(noSlot);
        auto [entry, added] = index.byName.try_emplace(children[slot]->name, ChildIndex::Slots{at, at});
        if (!added) {
            index.next[entry->second.last] = at;
            entry->second.last = at;
        }
    }
    return childIndex_.get();
}

LuaSymbol* LuaSymbol::findChild(std::string_view childName) const { return findChildWithFlags(childName, 0); }

LuaSymbol* LuaSymbol::findChildWithFlags(std::string_view childName, uint16_t mask) const {
    // A mask of 0 accepts any child; otherwise one shared flag is enough.
    auto accepts = [&](const LuaSymbol* child) { return mask == 0 || (child->flags & mask) != 0; };
    if (const ChildIndex* index = childIndex()) {
        auto entry = index->byName.find(childName);
        // A name missing from the index is answered without a scan, so renames have to go through
        // setName() for the new name to be found.
        if (entry == index->byName.end()) return nullptr;
        bool current = true;
        for (uint32_t slot = entry->second.first; slot != noSlot; slot = index->next[slot]) {
            LuaSymbol* child = children[slot];
            if (child->name != childName) {
                current = false;  // renamed without setName: look the slow way
                break;
            }
            if (accepts(child)) return child;
        }
        // The chain held the name throughout, so no child of that name has the flags and a scan
        // would find nothing more.
        if (current) return nullptr;
        forgetChildIndex();
    }
    for (LuaSymbol* child : children)
        if (child->name == childName && accepts(child)) return child;
    return nullptr;
}

// Appends to out. Unlike in findChildWithFlags(), a mask of 0 matches nothing here.
void LuaSymbol::collectChildren(uint16_t mask, std::vector<LuaSymbol*>& out) const {
    for (LuaSymbol* child : children)
        if (child->flags & mask) out.push_back(child);
}

// A table without children does not count as a class, even if its name and flags fit.
bool LuaSymbol::isClassTable() const {
    return (typeBits & TYPE_TABLE) && (flags & SYMBOL_GLOBAL) && !children.empty() && startsUpper(name);
}

std::string LuaSymbol::getFullName() const {
    if (!parent) {
        // A symbol without a parent, such as one filled by copyTo(), takes its class from
        // classNames.
        if (classNames.empty()) return name;
        return classNames.front() + ((flags & SYMBOL_STATIC) ? '.' : ':') + name;
    }
    std::string full = name;
    const LuaSymbol* below = this;
    // Builds the name from the inside out and leaves the root's name off. The separator depends on
    // the lower symbol: a static "bar" below "Foo" gives "Foo.bar", a non-static one "Foo:bar".
    for (const LuaSymbol* up = parent; up && !(up->flags & SYMBOL_ROOT); up = up->parent) {
        full.insert(0, 1, (below->flags & SYMBOL_STATIC) ? '.' : ':');
        full.insert(0, up->name);
        below = up;
    }
    return full;
}

std::string LuaSymbol::getTypeString() const {
    const bool isUnion = typeBits & TYPE_UNION;
    std::string text;
    if (isUnion) text = "(";
    // In a union each word brings its own '|', and the last one is later overwritten by the
    // closing parenthesis: "(integer|string|" becomes "(integer|string)". The order is that of the
    // tests below, not that of the parsed text.
    auto word = [&](std::string_view w) {
        text += w;
        if (isUnion) text += '|';
    };
    if (typeBits & TYPE_ANY) word("any");
    if (typeBits & TYPE_BOOLEAN) word("boolean");
    if (typeBits & TYPE_INTEGER) word("integer");
    if (typeBits & TYPE_FLOAT) word("float");
    if (typeBits & TYPE_STRING) word("string");
    if (typeBits & TYPE_TABLE) {
        if (classNames.empty()) word("table");
        for (const std::string& cls : classNames) word(cls);
    }
    if (typeBits & TYPE_FUNCTION) word("function");
    if (typeBits & TYPE_LIST) word("list");
    if (typeBits & TYPE_ENTITY_ID) word("entityId");
    if (typeBits & TYPE_BYTE_LIST) word("byteList");
    if (typeBits & TYPE_INTEGER_LIST) word("integerList");
    if (typeBits & TYPE_FLOAT_LIST) word("floatList");
    if (isUnion) text.back() = ')';  // "(" alone becomes ")" when no bit printed
    if (typeBits & TYPE_OPTIONAL) text += '?';
    if (text.empty()) text = "any";
    return text;
}

bool LuaSymbol::parseTypeString(std::string_view input, uint16_t& bits, std::vector<std::string>& names) {
    // Empty input leaves bits and names untouched; any other input overwrites both.
    if (input.empty()) return false;
    bits = 0;
    std::string text;
    text.reserve(input.size());
    for (char c : input)
        if (!isSpaceByte(c)) text += c;
    // The '?' stands behind the closing parenthesis, so it has to go first. "(Foo|string)?" leaves
    // "Foo|string" and ends with the name "Foo" and the optional, table, string and union bits.
    if (!text.empty() && text.back() == '?') {
        text.pop_back();
        bits = TYPE_OPTIONAL;
    }
    if (!text.empty() && text.front() == '(') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    names.clear();
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        std::string_view part =
            std::string_view(text).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        ++count;
        uint16_t bit = 0;
        for (const TypeWord& w : typeWords)
            if (part == w.word) {
                bit = w.bit;
                break;
            }
        // Tested after the word list, which is case-sensitive: "string" is a type word, but
        // "String" is taken as a class name.
        if (bit == 0 && startsUpper(part)) {
            names.emplace_back(part);
            bit = TYPE_TABLE;
        }
        // An unknown or empty part, as in "integer|", fails the whole text. The optional bit is
        // lost, while class names read before it stay in names.
        if (bit == 0) {
            bits = TYPE_ANY;
            return false;
        }
        bits = static_cast<uint16_t>(bits | bit);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Counts the parts, not the different bits: "float|number" sets one type bit and is still a
    // union.
    if (count >= 2) bits = static_cast<uint16_t>(bits | TYPE_UNION);
    return true;
}

bool LuaSymbol::isValidTypeString(std::string_view text) {
    uint16_t bits = TYPE_ANY;
    std::vector<std::string> names;
    return parseTypeString(text, bits, names);
}

bool LuaSymbol::matchesTypeString(std::string_view text) const {
    uint16_t bits = TYPE_ANY;
    std::vector<std::string> names;
    // Type words may come in another order, as they merge into bits, but class names must have the
    // same order.
    return parseTypeString(text, bits, names) && bits == typeBits && names == classNames;
}

// Copies this symbol and one level of children; deeper levels and fileId are left out, unlike in
// cloneTree(). Children the target already has stay, and the copies are added behind them.
void LuaSymbol::copyTo(LuaSymbol& target) const {
    if (&target != this) {
        target.name = name;
        target.description = description;
        target.category = category;
        target.lowerName = lowerName;
        target.classNames = classNames;
    }
    target.position = position;
    target.length = length;
    target.typeBits = typeBits;
    target.flags = flags;
    target.parent = nullptr;
    // The target has no parent to take its class from, so a global function of a class table
    // stores the class's full name, which getFullName() then puts in front.
    if ((typeBits & TYPE_FUNCTION) && (flags & SYMBOL_GLOBAL) && parent && parent->isClassTable())
        target.classNames.assign(1, parent->getFullName());
    if (&target == this) return;
    for (const LuaSymbol* child : children) {
        auto* copy = new LuaSymbol();
        copy->name = child->name;
        copy->description = child->description;
        copy->category = child->category;
        copy->lowerName = child->lowerName;
        copy->classNames = child->classNames;
        copy->position = child->position;
        copy->length = child->length;
        copy->typeBits = child->typeBits;
        copy->flags = child->flags;
        target.addChild(copy);
    }
}

// Copies the whole subtree by recursion, fileId included. The caller owns the result.
LuaSymbol* LuaSymbol::cloneTree() const {
    auto* copy = new LuaSymbol();
    copy->name = name;
    copy->description = description;
    copy->category = category;
    copy->lowerName = lowerName;
    copy->classNames = classNames;
    copy->position = position;
    copy->length = length;
    copy->fileId = fileId;
    copy->typeBits = typeBits;
    copy->flags = flags;
    copy->children.reserve(children.size());
    for (const LuaSymbol* child : children) copy->addChild(child->cloneTree());
    return copy;
}

void LuaSymbol::mergeChildren(LuaSymbol* target, LuaSymbol* source) {
    // A moved child is the target's at once, so an earlier child of the same name merges into
    // it; the source's list is compacted once at the end.
    bool moved = false;
    // Runs from the back, so moved children arrive in reverse order: a, b in the source become b,
    // a in the target. The source's list is not changed during the loop, so the indexes stay
    // valid.
    for (size_t i = source->children.size(); i-- > 0;) {
        LuaSymbol* child = source->children[i];
        if (LuaSymbol* match = target->findChild(child->name)) {
            // The matched child itself stays with the source; just its children are merged. Global
            // children without a match stay there too.
            mergeChildren(match, child);
        } else if (!(child->flags & SYMBOL_GLOBAL)) {
            target->addChild(child);
            child->position = -1;
            moved = true;
        }
    }
    if (moved) {
        // Until this line a moved child stands in both lists. addChild() has already changed its
        // parent, which is how it is recognised here; left in, it would be deleted by both owners.
        std::erase_if(source->children, [source](const LuaSymbol* child) { return child->parent != source; });
        source->forgetChildIndex();
    }
}
