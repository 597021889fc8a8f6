/*
 * Records caret places in a fixed ring and replays them by sending the target a go-to event. push
 * writes just after the current place and so cuts off what lay ahead, while goBack and goForward
 * only move currentIndex and then jump. They share the three indexes and the suspended flag, which
 * keeps a replayed jump from being recorded as a new place.
 */
#include "app/dravik/shell/NavigationHistory.h"

#include "app/dravik/shell/DravikEvents.h"

namespace {
constexpr uint32_t N = NavigationHistory::capacity;
uint32_t next(uint32_t i) { return (i + 1) % N; }
// Adding N before subtracting keeps the unsigned value from wrapping: 0 becomes 29.
uint32_t prev(uint32_t i) { return (i + N - 1) % N; }

void fill(NavigationHistoryEntry& entry, const std::string& file, int32_t line, int32_t position) {
    entry.file = file;
    entry.line = line;
    entry.position = position;
    size_t slash = file.find_last_of('/');
    entry.label = (slash == std::string::npos ? file : file.substr(slash + 1)) + ": " + std::to_string(line);
}

void raiseChanged(wxEvtHandler* target) {
    if (!target) return;
    wxCommandEvent changed(EVT_NAVIGATION_HISTORY_CHANGED, 0);
    target->ProcessEvent(changed);
}
}  // namespace

NavigationHistory& NavigationHistory::instance() {
    static NavigationHistory history;
    return history;
}

bool NavigationHistory::push(const std::string& file, int32_t line, int32_t position) {
    if (suspended) return false;
    if (empty()) {
        currentIndex = next(writeIndex);
        fill(entries[currentIndex], file, line, position);
        writeIndex = next(currentIndex);
        return true;
    }
    NavigationHistoryEntry& current = entries[currentIndex];
    // Moving within the recorded line only refreshes the position and uses up no new slot.
    if (current.line == line && current.file == file) {
        current.position = position;
        return true;
    }
    currentIndex = next(currentIndex);
    fill(entries[currentIndex], file, line, position);
    writeIndex = next(currentIndex);
    // After clear, the 29th place lands at index 29 and the write index wraps to 0. Moving the
    // oldest index on to 1 gives up the first place; left equal, the two would read as empty.
    if (writeIndex == oldestIndex) oldestIndex = next(oldestIndex);
    raiseChanged(target);
    return true;
}

void NavigationHistory::goBack(int32_t steps) {
    uint32_t p = prev(currentIndex);
    if (currentIndex == oldestIndex || p == oldestIndex) return;
    while (steps > 0) {
        currentIndex = p;
        --steps;
        // Too large a step count stops at the last reachable place: from index 3 with oldest 0,
        // five steps end at 1.
        if (prev(p) == oldestIndex) break;
        p = prev(p);
    }
    jumpToCurrent();
}

void NavigationHistory::goForward(int32_t steps) {
    uint32_t p = next(currentIndex);
    if (currentIndex == writeIndex || p == writeIndex) return;
    while (steps > 0) {
        currentIndex = p;
        --steps;
        if (next(p) == writeIndex) break;
        p = next(p);
    }
    jumpToCurrent();
}

void NavigationHistory::jumpToCurrent() {
    if (!target) return;
    // ProcessEvent runs the handler before it returns, so a push made during the jump is refused.
    suspended = true;
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.file = entries[currentIndex].file;
    go.value = entries[currentIndex].position;
    go.isLine = false;
    target->ProcessEvent(go);
    suspended = false;
    raiseChanged(target);
}
