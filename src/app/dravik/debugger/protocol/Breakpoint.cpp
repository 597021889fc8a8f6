/*
 * Releases or un-shares the keys and value a breakpoint record holds, and turns a comparator code
 * from 0 to 6 into its operator text.
 */
#include "app/dravik/debugger/protocol/Breakpoint.h"

void Breakpoint::clear() {
    variable.clear();
    conditionVariable.clear();
    conditionValue.clear(true);
}

void Breakpoint::deepCopy() {
    variable.deepCopy();
    conditionVariable.deepCopy();
    conditionValue.deepCopy();
}

const char* breakpointComparatorText(uint32_t comparator) {
    static const char* const texts[] = {"", "==", "!=", ">", ">=", "<", "<="};
    return comparator < 7 ? texts[comparator] : "";
}
