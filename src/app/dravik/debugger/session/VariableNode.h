#pragma once
// The tree behind every variable view: the game's answers (one ScriptKeyValue whose value may be
// a table with nested entries) become nodes; later answers are merged into the existing nodes
// so that what the developer expanded stays expanded, and what changed is marked. Children are
// sorted in one of six orders and filtered by name and type. One tree per view, UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptOwned.h"

class VariableNode;

// An expanded table whose entries must be asked for again, and the node that shows it.
struct VariableNodeRequest {
    OwnedScriptKey path;
    VariableNode* node = nullptr;
};

class VariableNode {
public:
    enum Flags : uint32_t {
        Changed = 0x001,
        Expandable = 0x002,
        Expanded = 0x004,
        Unloaded = 0x008,
        KeyRow = 0x010,
        HiddenByText = 0x020,
        HiddenByType = 0x040,
        RequestedForFilter = 0x080,
        ExpandedByFilter = 0x100,
        ContextOnly = 0x200,
    };
    enum SortMode : uint32_t {
        SortNone = 0,
        SortKeyAscending = 1,
        SortKeyDescending = 2,
        SortValueAscending = 3,
        SortValueDescending = 4,
        SortTypeAscending = 5,
        SortTypeDescending = 6,
    };
    static constexpr uint32_t noDepthLimit = 0xFFFFFFFFu;

    using Tables = std::vector<ScriptValue*>;
    using ChangedList = std::vector<VariableNode*>;
    using RequestQueue = std::vector<VariableNodeRequest>;

    // Copies key and value (a table without its entries). Flags: unloaded, and expandable when
    // the value is a table with entries or the key is a table key.
    explicit VariableNode(const ScriptKeyValue& pair);
    // The root of a view: key "root", value nil.
    static std::unique_ptr<VariableNode> makeRoot();
    // Deletes the key row, then the key and value, then the children in order.
    ~VariableNode();
    // How many nodes were ever destroyed: unchanged across a merge, no pointer to a node can
    // have been left dangling by it.
    static uint64_t destroyedCount();
    VariableNode(const VariableNode&) = delete;
    VariableNode& operator=(const VariableNode&) = delete;

    uint32_t flags = 0;
    OwnedScriptKey key;
    OwnedScriptValue value;  // a table here never holds entries: they are the children
    int32_t depth = 0;
    std::vector<std::unique_ptr<VariableNode>> children;
    VariableNode* parent = nullptr;
    std::unique_ptr<VariableNode> keyRow;  // stands for a table used as this node's key
    uint32_t sortMode = SortNone;

    bool has(uint32_t bits) const { return (flags & bits) != 0; }

    // The child whose key equals the key exactly (strings with case); for a table key without
    // such a child, the key row (possibly none).
    VariableNode* findChild(const ScriptKey& key);
    // Builds a subtree from one entry and appends it; a Reference value inside the table list
    // stands for that table.
    VariableNode* addChild(const ScriptKeyValue& entry, uint32_t depth, uint32_t maxDepth, const Tables* tables,
                           ChangedList* changed);
    // Brings the node up to a newly received value.
    void merge(const ScriptValue& value, uint32_t depth, uint32_t maxDepth, const Tables* tables, ChangedList* changed,
               RequestQueue* queue);
    // Matches received entries to the children: each child takes the first remaining entry with
    // an exactly equal key, children without one go, leftovers are appended in received order.
    void mergeChildren(uint32_t count, const ScriptKeyValue* entries, uint32_t depth, uint32_t maxDepth,
                       const Tables* tables, ChangedList* changed, RequestQueue* queue);
    void clearChildren();
    // Stores the mode and sorts the whole subtree with it (the key row is left alone).
    void sortChildren(uint32_t mode);
    // Recomputes the filter bits of the subtree; filterText arrives lower-cased.
    void applyFilter(uint32_t typeMask, const std::string& filterText, bool ancestorMatched, bool underGlobals);
    // The key that addresses this node in the game (nil for the root).
    OwnedScriptKey getPath() const;

private:
    void makeKeyRow();
};
