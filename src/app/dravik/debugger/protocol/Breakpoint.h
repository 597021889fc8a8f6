#pragma once
// What the game is told of one breakpoint: a line breakpoint on a script file or a data
// breakpoint on a variable, each with an optional value condition and hit-count condition.
// The breakpoint manager owns the records; the link encodes them.

#include <cstdint>
#include <string>

#include "app/dravik/debugger/protocol/ScriptValue.h"

// Comparator codes of both conditions; 0 means no condition.
enum BreakpointComparator : uint32_t {
    BreakpointComparatorNone = 0,
    BreakpointComparatorEqual = 1,
    BreakpointComparatorNotEqual = 2,
    BreakpointComparatorGreater = 3,
    BreakpointComparatorGreaterEqual = 4,
    BreakpointComparatorLess = 5,
    BreakpointComparatorLessEqual = 6,
};

struct Breakpoint {
    uint32_t id = 0;
    bool isData = false;    // false: line breakpoint; true: data breakpoint on `variable`
    std::string file;       // line breakpoints: the file as the game names it
    uint32_t line = 0;      // from 0
    uint32_t checksum = 0;  // content checksum of the local file; 0 when unreadable
    ScriptKey variable;     // data breakpoints: the watched variable path
    ScriptKey conditionVariable;
    ScriptValue conditionValue;
    uint32_t conditionComparator = BreakpointComparatorNone;
    uint32_t hitCount = 0;
    uint32_t hitComparator = BreakpointComparatorNone;

    // Frees the keys and the value (a copy made with `=` shares them until deepCopy).
    void clear();
    // Called on a member-wise copy: gives it its own keys and value.
    void deepCopy();
};

// "", "==", "!=", ">", ">=", "<", "<="; "" for codes outside the table.
const char* breakpointComparatorText(uint32_t comparator);
