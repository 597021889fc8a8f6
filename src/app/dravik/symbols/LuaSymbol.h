#pragma once
// One node of a Lua symbol tree (a file's globals or tokens, the built-ins, the engine API) with
// its LuaDoc type: a set of type bits plus the class names of its table type.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class LuaSymbol {
public:
    // Type bits.
    static constexpr uint16_t TYPE_ANY = 0x0001;
    static constexpr uint16_t TYPE_TABLE = 0x0002;
    static constexpr uint16_t TYPE_STRING = 0x0004;
    static constexpr uint16_t TYPE_INTEGER = 0x0008;
    static constexpr uint16_t TYPE_FLOAT = 0x0010;
    static constexpr uint16_t TYPE_BOOLEAN = 0x0020;
    static constexpr uint16_t TYPE_FUNCTION = 0x0040;
    static constexpr uint16_t TYPE_LIST = 0x0080;
    static constexpr uint16_t TYPE_ENTITY_ID = 0x0100;
    static constexpr uint16_t TYPE_BYTE_LIST = 0x0200;
    static constexpr uint16_t TYPE_INTEGER_LIST = 0x0400;
    static constexpr uint16_t TYPE_FLOAT_LIST = 0x0800;
    static constexpr uint16_t TYPE_OPTIONAL = 0x2000;
    static constexpr uint16_t TYPE_UNION = 0x4000;

    // Symbol flags.
    static constexpr uint16_t SYMBOL_ROOT = 0x0001;
    static constexpr uint16_t SYMBOL_LOCAL = 0x0002;
    static constexpr uint16_t SYMBOL_GLOBAL = 0x0004;
    static constexpr uint16_t SYMBOL_PARAMETER = 0x0008;
    static constexpr uint16_t SYMBOL_RETURN = 0x0010;
    static constexpr uint16_t SYMBOL_STATIC = 0x0020;
    static constexpr uint16_t SYMBOL_VARIADIC = 0x0040;
    static constexpr uint16_t SYMBOL_BINDING = 0x0080;
    static constexpr uint16_t SYMBOL_DOCUMENTABLE = 0x0100;
    static constexpr uint16_t SYMBOL_TOKEN = 0x0200;
    static constexpr uint16_t SYMBOL_GENERATED = 0x0400;

    LuaSymbol();
    LuaSymbol(std::string_view name, uint16_t typeBits, uint16_t flags, int32_t fileId);
    // A function of a script-binding file.
    LuaSymbol(std::string_view name, std::string_view description, std::string_view category);
    // A parameter, return value or engine global of a script-binding file; the type text is a
    // LuaDoc type. The category argument is not stored.
    LuaSymbol(std::string_view name, std::string_view typeText, std::string_view description, std::string_view category,
              uint16_t flags);
    // Clears the parent link, then destroys the children.
    ~LuaSymbol();
    LuaSymbol(const LuaSymbol&) = delete;
    LuaSymbol& operator=(const LuaSymbol&) = delete;

    // Becomes exactly TYPE_TABLE of that one class when the name starts with an upper-case letter.
    void setClassType(std::string_view className);
    // Takes ownership: sets the parent and appends.
    void addChild(LuaSymbol* child);
    // Unlinks the first slot holding child; the child is not destroyed.
    void removeChild(LuaSymbol* child);
    // Unlinks every child the predicate picks, in one pass (the others keep their order); the
    // caller owns what is returned, in child order.
    [[nodiscard]] std::vector<LuaSymbol*> takeChildrenIf(const std::function<bool(const LuaSymbol*)>& picked);
    // Destroys every child.
    void clearChildren();
    // Renames the symbol (and its lower-case name) so that its parent's look-ups follow.
    void setName(std::string_view newName);
    // The first child of that exact name. A scope of many children is looked up through an index
    // (a script may define tens of thousands of globals in one file), which the look-up builds:
    // threads share a tree only under one lock (the store's trees under its databaseLock).
    [[nodiscard]] LuaSymbol* findChild(std::string_view childName) const;
    // A mask of 0 accepts any child.
    [[nodiscard]] LuaSymbol* findChildWithFlags(std::string_view childName, uint16_t mask) const;
    // A mask of 0 collects nothing.
    void collectChildren(uint16_t mask, std::vector<LuaSymbol*>& out) const;
    [[nodiscard]] std::string getFullName() const;
    [[nodiscard]] std::string getTypeString() const;
    // A global table of at least one child whose name starts with an upper-case letter.
    [[nodiscard]] bool isClassTable() const;
    // Copies this symbol and one level of children into target, which has no children.
    void copyTo(LuaSymbol& target) const;
    // A copy of this symbol and its whole subtree, every field included (the file id too), with
    // no parent; the caller owns it.
    [[nodiscard]] LuaSymbol* cloneTree() const;
    // Moves the children of source that target lacks into target (globals stay in source).
    static void mergeChildren(LuaSymbol* target, LuaSymbol* source);

    [[nodiscard]] static bool parseTypeString(std::string_view text, uint16_t& typeBits,
                                              std::vector<std::string>& classNames);
    [[nodiscard]] static bool isValidTypeString(std::string_view text);
    [[nodiscard]] bool matchesTypeString(std::string_view text) const;

    static std::string toLowerName(std::string_view name);

    std::string name;
    std::string description;
    std::string category;
    std::string lowerName;
    std::vector<std::string> classNames;
    int32_t position = -1;
    int32_t length = 0;
    int32_t fileId = 0;
    uint16_t typeBits = TYPE_ANY;
    uint16_t flags = 0;
    LuaSymbol* parent = nullptr;
    // Change it through addChild, removeChild, takeChildrenIf and clearChildren, and rename
    // children through setName: the look-up index follows those. Appending directly is noticed
    // too; any other direct change must be followed by forgetChildIndex.
    std::vector<LuaSymbol*> children;

    // Drops the look-up index; the next look-up builds it again.
    void forgetChildIndex() const;

private:
    struct ChildIndex;
    // Built by the first look-up once there are many children; null otherwise.
    [[nodiscard]] const ChildIndex* childIndex() const;
    mutable std::unique_ptr<ChildIndex> childIndex_;
};

// A name the Lua parser makes up where a statement lacks one ("%error-id%"): never a global, a
// token or an outline node.
[[nodiscard]] inline bool isStandInName(std::string_view name) { return !name.empty() && name[0] == '%'; }

// Hashes names for maps looked up by string_view without making a string.
struct SymbolNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The global-name map of a symbol extraction: each global name to the symbol of its first
// definition; looked up by string_view without making a string.
using GlobalNameMap = std::unordered_map<std::string, LuaSymbol*, SymbolNameHash, std::equal_to<>>;
