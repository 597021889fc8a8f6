/*
 * Keeps the tree behind the variable views: a node owns its key and a value without table entries,
 * and the entries become child nodes. Received data enters through merge, which updates children
 * with equal keys, drops those whose keys are gone, appends new ones through addChild and then
 * restores the sort order. An open table that comes without entries is queued together with its
 * path from getPath, so that the caller can ask for them. Flags hold the loaded, open, changed and
 * filtered state, and matching keeps surviving nodes as the same objects so that this state lasts.
 */
#include "app/dravik/debugger/session/VariableNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "base/StringUtil.h"

namespace {

// A copy of the value that owns its texts but never a table's entries.
OwnedScriptValue copyWithoutEntries(const ScriptValue& value) {
    ScriptValue shallow = value;
    // Only the local struct loses the pointer. The count stays, so a table of 5 entries still
    // compares as a table of 5.
    if (shallow.type == ScriptValueType::Table) shallow.table.entries = nullptr;
    return OwnedScriptValue::copyOf(shallow);
}

// Goes by the count and not by the pointer: a table whose entries were not sent along still counts
// as having some.
bool isTableWithEntries(const ScriptValue& value) {
    return value.type == ScriptValueType::Table && value.table.count > 0;
}

// Follows one level of reference into the list of tables. An index out of range or an empty slot
// gives back the argument itself, so callers can compare addresses to learn whether anything was
// resolved.
const ScriptValue& resolve(const ScriptValue& value, const VariableNode::Tables* tables) {
    if (tables && value.type == ScriptValueType::Reference && value.reference < tables->size() &&
        (*tables)[value.reference])
        return *(*tables)[value.reference];
    return value;
}

// Looks into paths as well, because one NaN element is enough to make the hash disagree with the
// key comparison.
bool hasNaNKey(const ScriptKey& key) {
    if (key.type == ScriptKeyType::Number) return std::isnan(key.number);
    if (key.type == ScriptKeyType::Path && key.path.elements)
        for (uint32_t i = 0; i < key.path.count; ++i)
            if (hasNaNKey(key.path.elements[i])) return true;
    return false;
}

// A hash that agrees with the exact key comparison (for keys without NaN numbers).
uint64_t keyHash(const ScriptKey& key) {
    // The type goes into the start value, so a table key and a function key with the same id get
    // different hashes. A collision costs only time, since takeMatch compares the keys again.
    uint64_t h = 0x9E3779B97F4A7C15ull * (uint64_t(key.type) + 1);
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
    switch (key.type) {
        case ScriptKeyType::Number: {
            double number = key.number == 0.0 ? 0.0 : key.number;  // -0 equals 0
            uint64_t bits;
            std::memcpy(&bits, &number, sizeof bits);
            mix(bits);
            break;
        }
        case ScriptKeyType::Boolean: mix(key.boolean); break;
        case ScriptKeyType::String:
            if (key.string)
                for (const char* p = key.string; *p; ++p) mix(uint8_t(*p));
            break;
        case ScriptKeyType::TableKey:
        case ScriptKeyType::FunctionKey: mix(key.id); break;
        case ScriptKeyType::Path:
            mix(key.path.count);
            if (key.path.elements)
                for (uint32_t i = 0; i < key.path.count; ++i) mix(keyHash(key.path.elements[i]));
            break;
        default: break;
    }
    return h;
}

}  // namespace

VariableNode::VariableNode(const ScriptKeyValue& pair)
    : key(OwnedScriptKey::copyOf(pair.key)), value(copyWithoutEntries(pair.value)) {
    // Every node starts as Unloaded, even one that holds a plain number. A table key makes the
    // node expandable whatever its value is, because the key's own table can be opened through the
    // key row.
    flags = Unloaded;
    if (isTableWithEntries(pair.value) || pair.key.type == ScriptKeyType::TableKey) flags |= Expandable;
}

std::unique_ptr<VariableNode> VariableNode::makeRoot() {
    ScriptKeyValue pair;
    // The name is only a label: getPath recognises the root by its missing parent and leaves this
    // key out of every path.
    pair.key = ScriptKey::makeString("root");
    auto root = std::make_unique<VariableNode>(pair);
    pair.clear(true);
    return root;
}

namespace {
// Counts destroyed nodes over the whole process. Relaxed order is enough, since the number stands
// alone and guards no other data.
std::atomic<uint64_t> destroyedNodes{0};
}

uint64_t VariableNode::destroyedCount() { return destroyedNodes.load(std::memory_order_relaxed); }

// Frees the subtree recursively, so dropping a table node with 10 plain entries adds 11 to the
// counter.
VariableNode::~VariableNode() {
    destroyedNodes.fetch_add(1, std::memory_order_relaxed);
    keyRow.reset();
    key.reset();
    value.reset();
    for (auto& child : children) child.reset();
}

// Gives a node whose key is a table an extra row for that key's contents. The row is held outside
// children, so sorting, filtering and merging the children do not touch it. The node's depth must
// be set before the call, as addChild does.
void VariableNode::makeKeyRow() {
    ScriptKeyValue pair;
    pair.key = key.get();  // copied by the constructor
    pair.value = ScriptValue::makeTable(0, 0);
    keyRow = std::make_unique<VariableNode>(pair);
    // Only the value is cleared: the key in the pair is a view of this node's own key, and freeing
    // it here would leave the node with a dangling key.
    pair.value.clear(true);
    keyRow->flags = Expandable | Unloaded | KeyRow;
    keyRow->depth = depth + 1;
    keyRow->parent = this;
    keyRow->sortMode = SortNone;
}

VariableNode* VariableNode::findChild(const ScriptKey& wanted) {
    for (auto& child : children)
        if (child->key->compare(wanted, true) == 0) return child.get();
    // Any table key that matches no child leads to the key row without a comparison of ids. The
    // result is null when the node has no key row.
    if (wanted.type == ScriptKeyType::TableKey) return keyRow.get();
    return nullptr;
}

// Appends without looking for an equal key, so matching is up to the caller, and so is sorting.
// With a changed list, the new node and all descendants added with it are flagged and listed.
VariableNode* VariableNode::addChild(const ScriptKeyValue& entry, uint32_t depthArg, uint32_t maxDepth,
                                     const Tables* tables, ChangedList* changed) {
    const ScriptValue& source = resolve(entry.value, tables);
    std::unique_ptr<VariableNode> node;
    if (&source != &entry.value) {
        ScriptKeyValue pair;
        pair.key = entry.key;
        pair.value = source;
        node = std::make_unique<VariableNode>(pair);  // copies; the pair is only a view
    } else {
        node = std::make_unique<VariableNode>(entry);
    }
    node->depth = depth + 1;
    node->parent = this;
    if (changed) {
        node->flags |= Changed;
        changed->push_back(node.get());
    }
    VariableNode* added = node.get();
    children.push_back(std::move(node));
    if (entry.key.type == ScriptKeyType::TableKey) added->makeKeyRow();
    // The depth limit also ends tables that refer back to themselves. With depthArg 1 and maxDepth
    // 2 the entries of this table are added at depth 2, but theirs are not, because 2 < 2 fails,
    // and those nodes stay Unloaded.
    if (depthArg < maxDepth && source.type == ScriptValueType::Table && source.table.entries) {
        for (uint32_t i = 0; i < source.table.count; ++i)
            added->addChild(source.table.entries[i], depthArg + 1, maxDepth, tables, changed);
        // The entries arrived with the table: nothing left to load.
        added->flags &= ~uint32_t(Unloaded);
    }
    return added;
}

void VariableNode::merge(const ScriptValue& received, uint32_t depthArg, uint32_t maxDepth, const Tables* tables,
                         ChangedList* changed, RequestQueue* queue) {
    const ScriptValue& source = resolve(received, tables);
    ScriptValue shallow = source;
    if (shallow.type == ScriptValueType::Table) shallow.table.entries = nullptr;
    // Strings with case; two tables without entries are equal when their counts are.
    const bool differs = value->compare(shallow, true, true) != 0;
    const bool isTable = shallow.type == ScriptValueType::Table;
    // A table goes on even when its count is unchanged, because 3 entries may have become 3
    // different ones. In that case the table itself is not marked as changed, only the children
    // that differ.
    if (differs || isTable) {
        value = OwnedScriptValue::copyOf(shallow);
        if (changed && differs && shallow.type != ScriptValueType::Nil) {
            // A node that is already flagged is not listed a second time.
            if (!has(Changed)) changed->push_back(this);
            flags |= Changed;
        }
        if (isTable && shallow.table.count > 0) {
            flags |= Expandable;
            if (!source.table.entries) {
                if (has(Expanded)) {
                    // The old children stay in place until the requested entries are merged, so
                    // the open rows and their state survive the wait. A closed table drops its
                    // children instead and loads them when needed.
                    if (queue) queue->push_back(VariableNodeRequest{getPath(), this});
                } else {
                    clearChildren();
                    flags |= Unloaded;
                }
            } else if (depthArg < maxDepth) {
                // Read before the flag is cleared below. The first entries of a table that was
                // never loaded are not changes, so they are merged without the changed list.
                const bool wasUnloaded = has(Unloaded);
                mergeChildren(source.table.count, source.table.entries, depthArg + 1, maxDepth, tables,
                              wasUnloaded ? nullptr : changed, queue);
                flags &= ~uint32_t(Unloaded);
            }
        } else {
            // A node whose key is a table keeps its key row reachable: it stays expandable, and
            // open when it was.
            const bool keepOpen = keyRow && has(Expanded);
            // This call clears Expanded, which is why keepOpen is worked out before it.
            clearChildren();
            flags &= ~uint32_t(Expandable | Unloaded);
            if (keyRow) flags |= Expandable | (keepOpen ? uint32_t(Expanded) : 0u);
        }
    }
    sortChildren(sortMode);
}

void VariableNode::mergeChildren(uint32_t count, const ScriptKeyValue* entries, uint32_t depthArg, uint32_t maxDepth,
                                 const Tables* tables, ChangedList* changed, RequestQueue* queue) {
    if (children.empty()) {
        // Nothing to match (a first fill): every entry is new.
        children.reserve(count);
        for (uint32_t i = 0; i < count; ++i) addChild(entries[i], depthArg, maxDepth, tables, changed);
        return;
    }
    std::vector<bool> taken(count, false);
    // Each child takes the first entry not yet taken whose key is exactly equal. Entries are
    // found through chains of equal hashes (in entry order), so a table merged again is not
    // quadratic; NaN keys (equal to every number) fall back to the plain walk.
    bool plainWalk = false;
    for (uint32_t i = 0; i < count && !plainWalk; ++i) plainWalk = hasNaNKey(entries[i].key);
    // Both sides are checked, since a NaN in either an entry or an existing child would make the
    // hash look-up miss keys that compare as equal.
    for (size_t i = 0; i < children.size() && !plainWalk; ++i) plainWalk = hasNaNKey(children[i]->key.get());

    constexpr uint32_t none = UINT32_MAX;
    std::unordered_map<uint64_t, uint32_t> heads;  // hash -> first entry of its chain not known taken
    std::vector<uint32_t> next;                     // entry -> next entry of the same hash
    if (!plainWalk) {
        heads.reserve(count);
        next.assign(count, none);
        // Walking backwards leaves each chain in rising entry order: if entries 2 and 5 share a
        // hash, 5 becomes the head first, then 2 takes its place and points to 5. Duplicate keys
        // are therefore matched in the order received.
        for (uint32_t i = count; i-- > 0;) {
            auto [head, added] = heads.try_emplace(keyHash(entries[i].key), i);
            if (!added) {
                next[i] = head->second;
                head->second = i;
            }
        }
    }
    auto takeMatch = [&](const ScriptKey& childKey) -> int64_t {
        if (plainWalk) {
            for (uint32_t i = 0; i < count; ++i)
                if (!taken[i] && entries[i].key.compare(childKey, true) == 0) return i;
            return -1;
        }
        auto head = heads.find(keyHash(childKey));
        if (head == heads.end()) return -1;
        // Taken entries at the front of the chain are dropped for later look-ups.
        while (head->second != none && taken[head->second]) head->second = next[head->second];
        for (uint32_t i = head->second; i != none; i = next[i])
            if (!taken[i] && entries[i].key.compare(childKey, true) == 0) return i;
        return -1;
    };

    std::vector<std::unique_ptr<VariableNode>> kept;
    kept.reserve(children.size());
    for (auto& child : children) {
        int64_t match = takeMatch(child->key.get());
        if (match < 0) {
            // The key is gone from the table, so the child goes with its whole subtree and its
            // open state.
            child.reset();
            continue;
        }
        taken[size_t(match)] = true;
        child->merge(entries[match].value, depthArg, maxDepth, tables, changed, queue);
        kept.push_back(std::move(child));
    }
    children = std::move(kept);
    for (uint32_t i = 0; i < count; ++i)
        if (!taken[i]) addChild(entries[i], depthArg, maxDepth, tables, changed);
}

// Leaves the key row alone and removes only Expanded. The caller sets Expandable and Unloaded to
// suit the new value.
void VariableNode::clearChildren() {
    for (auto& child : children) child.reset();
    children.clear();
    flags &= ~uint32_t(Expanded);
}

// Stores the mode and applies it to the whole subtree, which is also how newly added children get
// it. A mode without a case leaves the order as it is.
void VariableNode::sortChildren(uint32_t mode) {
    sortMode = mode;
    auto byKey = [](const std::unique_ptr<VariableNode>& a, const std::unique_ptr<VariableNode>& b) {
        return a->key->compare(b->key.get(), false);
    };
    auto byValue = [](const std::unique_ptr<VariableNode>& a, const std::unique_ptr<VariableNode>& b) {
        return a->value->compare(b->value.get(), false, false);
    };
    auto byType = [](const std::unique_ptr<VariableNode>& a, const std::unique_ptr<VariableNode>& b) {
        uint32_t x = uint32_t(a->value->type), y = uint32_t(b->value->type);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    // stable_sort stays within bounds even when a comparison is not a strict order (NaN). A merge
    // of an unchanged answer leaves the children in order: a linear look is all it costs then.
    auto inOrder = [&](auto less) {
        for (size_t i = 1; i < children.size(); ++i)
            if (less(children[i], children[i - 1])) return false;
        return true;
    };
    auto sortBy = [&](auto less) {
        if (!inOrder(less)) std::stable_sort(children.begin(), children.end(), less);
    };
    switch (mode) {
        case SortKeyAscending:
            sortBy([&](auto& a, auto& b) { return byKey(a, b) < 0; });
            break;
        case SortKeyDescending:
            // Tests for greater than 0 rather than negating the ascending test: equal elements
            // must give false both ways, or the order would not be strict.
            sortBy([&](auto& a, auto& b) { return byKey(a, b) > 0; });
            break;
        case SortValueAscending:
            sortBy([&](auto& a, auto& b) { return byValue(a, b) < 0; });
            break;
        case SortValueDescending:
            sortBy([&](auto& a, auto& b) { return byValue(a, b) > 0; });
            break;
        case SortTypeAscending:
            sortBy([&](auto& a, auto& b) { return byType(a, b) < 0; });
            break;
        case SortTypeDescending:
            sortBy([&](auto& a, auto& b) { return byType(a, b) > 0; });
            break;
        default: break;
    }
    for (auto& child : children) child->sortChildren(mode);
}

// The filter text must already be lower case, because only the key's text is lowered here.
// Children are handled before their parent's final flags, which depend on whether any child is
// still visible.
void VariableNode::applyFilter(uint32_t typeMask, const std::string& filterText, bool ancestorMatched,
                               bool underGlobals) {
    // The key's text is made only where it is needed: a large table is filtered after every
    // answer, mostly with no filter text.
    const ScriptKey& own = key.get();
    const bool plainString = own.type == ScriptKeyType::String;
    std::string plain;
    if (!plainString || !filterText.empty()) plain = ScriptValueUtil::keyToString(own, false);
    const bool globalsName = plainString ? own.string && std::strcmp(own.string, "_G") == 0 : plain == "_G";
    const bool globals = underGlobals || globalsName;
    const uint32_t type = uint32_t(value->type);
    // The bound keeps the shift defined for a 32-bit mask. Type 3, for example, is shown when the
    // mask contains 8.
    const bool typeAllowed = type < 32 && ((typeMask >> type) & 1u) != 0;
    const bool noMatch = !filterText.empty() && StringUtil::toLowerCopy(plain).find(filterText) == std::string::npos;
    const uint32_t hidden = HiddenByText | HiddenByType;

    if (children.empty()) {
        if (typeAllowed)
            flags &= ~uint32_t(HiddenByType);
        else
            flags |= HiddenByType;
        flags &= ~uint32_t(HiddenByText | ContextOnly);
        if (noMatch) flags |= ancestorMatched ? ContextOnly : HiddenByText;
        // A leaf that matches by itself opens its closed ancestors and marks them as opened by the
        // filter. Below "_G" this is left out, so a match there does not unfold the globals table.
        if (!globals && !filterText.empty() && !has(hidden | ContextOnly))
            for (VariableNode* p = parent; p; p = p->parent)
                if (!p->has(Expanded)) p->flags |= Expanded | ExpandedByFilter;
        return;
    }
    // Undoes the opening of the previous filter before the children run, since they may open this
    // node again. A node that was open without the filter lacks the mark and stays open.
    if (has(ExpandedByFilter)) flags &= ~uint32_t(Expanded | ExpandedByFilter);
    bool allHidden = true;
    for (auto& child : children) {
        // A match covers everything below it: with the filter "pos", the child "x" of "position"
        // becomes ContextOnly instead of hidden.
        child->applyFilter(typeMask, filterText, ancestorMatched || !noMatch, globals);
        if (!child->has(hidden)) allHidden = false;
    }
    // A table of an unwanted type stays visible as long as one child does, otherwise that child
    // could not be reached.
    if (!typeAllowed && allHidden)
        flags |= HiddenByType;
    else
        flags &= ~uint32_t(HiddenByType);
    flags &= ~uint32_t(HiddenByText | ContextOnly);
    if (noMatch) flags |= (ancestorMatched || !allHidden) ? ContextOnly : HiddenByText;
}

OwnedScriptKey VariableNode::getPath() const {
    if (!parent) return OwnedScriptKey{};
    std::vector<const ScriptKey*> keys;
    for (const VariableNode* n = this; n && n->parent; n = n->parent) {
        keys.push_back(&n->key.get());
        // A key row starts a path of its own: its table key identifies the table, so the ancestors
        // above it are left out.
        if (n->has(KeyRow)) break;
    }
    // A single key is returned as it is, not wrapped in a path of one element.
    if (keys.size() == 1) return OwnedScriptKey::copyOf(*keys[0]);
    std::vector<ScriptKey> elements;
    elements.reserve(keys.size());
    // The keys were gathered from the node upwards, so they are read in reverse: for "b" inside
    // "a" the list holds b, a and the path becomes a, b. Each is deep-copied because the originals
    // still belong to their nodes.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        ScriptKey copy = **it;
        copy.deepCopy();
        elements.push_back(copy);
    }
    return OwnedScriptKey::adopt(ScriptKey::makePath(elements.data(), uint32_t(elements.size())));
}
