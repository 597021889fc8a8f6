#pragma once
// The ring of caret places the editors record, walked back and forward like a browser history.
// Reachable places lie strictly between the oldest index and the write index (modulo 30), so
// at most 28 places are reachable. UI thread only.

#include <cstdint>
#include <string>

class wxEvtHandler;

struct NavigationHistoryEntry {
    std::string file;
    std::string label;  // file name, ": ", line counted from 0
    int32_t line = 0;
    int32_t position = 0;
};

class NavigationHistory {
public:
    static constexpr uint32_t capacity = 30;

    static NavigationHistory& instance();

    // Records a place; false while suspended.
    bool push(const std::string& file, int32_t line, int32_t position);
    void goBack(int32_t steps);
    void goForward(int32_t steps);

    // Empties the history (entries keep their texts but cannot be reached).
    void clear() { writeIndex = oldestIndex = currentIndex = 0; }
    bool empty() const { return writeIndex == oldestIndex; }

    NavigationHistoryEntry entries[capacity];
    wxEvtHandler* target = nullptr;  // not owned; the main frame
    uint32_t writeIndex = 0;
    uint32_t oldestIndex = 0;
    uint32_t currentIndex = 0;
    bool suspended = true;

private:
    void jumpToCurrent();
};
