/*
 * Formats a message into a local buffer, then gives it either to the calling thread's innermost
 * capture or to the registered sinks. Captures form a stack through a thread-local pointer, so
 * they affect their own thread only. The sink list is a fixed array of atomics that printing walks
 * without a lock, which is why slots and count are published in a set order and readers skip null
 * slots. The list stores plain pointers and does not own the sinks.
 */
#include "base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

LogSinkList& LogSinkList::instance() {
    // Function-local static: initialisation is thread-safe, storage lives until exit.
    static LogSinkList list;
    return list;
}

// Calls that change the list must not overlap each other, because the count is read and stored in
// separate steps.
bool LogSinkList::add(ILogSink* sink) {
    int n = count_.load(std::memory_order_relaxed);
    if (n >= maxSinks || sink == nullptr) return false;
    // The slot is filled before the count grows, so a reader that sees the new count also finds
    // the pointer.
    sinks_[n].store(sink, std::memory_order_release);
    count_.store(n + 1, std::memory_order_release);
    return true;
}

void LogSinkList::remove(ILogSink* sink) {
    int n = count_.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        if (sinks_[i].load(std::memory_order_relaxed) != sink) continue;
        for (int j = i; j + 1 < n; ++j)
            sinks_[j].store(sinks_[j + 1].load(std::memory_order_relaxed), std::memory_order_release);
        // The last slot is cleared before the count drops, so a reader still using the old count
        // may meet null here and has to test for it.
        sinks_[n - 1].store(nullptr, std::memory_order_release);
        count_.store(n - 1, std::memory_order_release);
        return;
    }
}

void LogSinkList::writeError(LogSinkList& list, const char* text, uint32_t length) {
    int n = list.count();
    for (int i = 0; i < n; ++i)
        if (ILogSink* s = list.sink(i)) s->writeError(text, length);
}

FormatBuffer::FormatBuffer() {
    inline_[0] = '\0';
    // The length counts the terminating zero, so empty text has length 1.
    length_ = 1;
}

FormatBuffer::~FormatBuffer() { reset(); }

void FormatBuffer::reset() {
    // The block came from the aligned new, so it must be released with the same alignment.
    if (onHeap()) ::operator delete[](data_, std::align_val_t(16));
    data_ = inline_;
    capacity_ = inlineSize;
    length_ = 1;
    inline_[0] = '\0';
}

void FormatBuffer::reserve(uint32_t needed) {
    if (capacity_ >= needed) return;
    // Adds a sixteenth of the old capacity and rounds to a multiple of 8: 301 bytes needed at
    // capacity 256 gives 301 + 16 + 7 = 324, cut to 320.
    uint64_t grown = (uint64_t(needed) + capacity_ / 16 + 7) & ~uint64_t(7);
    if (grown > UINT32_MAX) grown = UINT32_MAX & ~uint32_t(7);
    char* block = static_cast<char*>(::operator new[](size_t(grown), std::align_val_t(16)));
    std::memcpy(block, data_, length_ <= capacity_ ? length_ : capacity_);
    if (onHeap()) ::operator delete[](data_, std::align_val_t(16));
    data_ = block;
    capacity_ = uint32_t(grown);
}

void FormatBuffer::vformat(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so a second pass after growing needs its own copy.
    va_copy(again, args);
    length_ = capacity_;
    int n = std::vsnprintf(data_, capacity_, format, args);
    if (n < 0) {
        length_ = 1;
        data_[0] = '\0';
    } else if (uint32_t(n) < capacity_) {
        // The result excludes the terminator: 255 characters just fill the 256 inline bytes, while
        // 256 characters take the path that grows and prints again.
        length_ = uint32_t(n) + 1;
    } else if (uint64_t(n) + 1 >= UINT32_MAX) {
        // Texts of 4 GiB are not log lines; keep what fitted.
        length_ = capacity_;
        data_[capacity_ - 1] = '\0';
    } else {
        reserve(uint32_t(n) + 1);
        length_ = uint32_t(n) + 1;
        std::vsnprintf(data_, length_, format, again);
    }
    va_end(again);
}

void FormatBuffer::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
}

namespace Log {

namespace {
thread_local ThreadCapture* threadCapture = nullptr;
}

// Pushes this capture on the thread's stack and the destructor pops it, so captures must end in
// reverse order of creation, on the thread that made them.
ThreadCapture::ThreadCapture() : outer_(threadCapture) { threadCapture = this; }

ThreadCapture::~ThreadCapture() { threadCapture = outer_; }

bool ThreadCapture::keep(int level, const char* text, uint32_t length) {
    if (!threadCapture) return false;
    threadCapture->lines_.push_back({level, std::string(text, length)});
    return true;
}

std::string ThreadCapture::firstErrorText() const {
    for (const Line& line : lines_) {
        if (line.level < 2) continue;
        std::string text = line.text;
        // "Error: " has 7 characters, so "Error: disk full\n" is returned as "disk full".
        if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        return text;
    }
    return {};
}

// Calls the sinks directly, since the print functions would put the lines back into a capture that
// is still in place.
void ThreadCapture::replay(LogSinkList& list) const {
    for (const Line& line : lines_) {
        if (line.level >= 2) {
            LogSinkList::writeError(list, line.text.c_str(), uint32_t(line.text.size()));
            continue;
        }
        for (int i = 0, n = list.count(); i < n; ++i) {
            ILogSink* s = list.sink(i);
            if (!s) continue;
            if (line.level == 0)
                s->write(line.text.c_str(), uint32_t(line.text.size()));
            else
                s->writeWarning(line.text.c_str(), uint32_t(line.text.size()));
        }
    }
}

void vprint(LogSinkList& list, int level, const char* format, va_list args) {
    FormatBuffer buffer;
    buffer.vformat(format, args);
    int n = list.count();
    const char* text = buffer.data();
    // Leaves out the terminating zero, which sinks do not expect in the length.
    uint32_t len = buffer.length() - 1;
    if (ThreadCapture::keep(level, text, len)) return;
    for (int i = 0; i < n; ++i) {
        ILogSink* s = list.sink(i);
        if (!s) continue;
        if (level == 0)
            s->write(text, len);
        else if (level == 1)
            s->writeWarning(text, len);
        else
            s->writeError(text, len);
    }
}

void print(LogSinkList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(list, 0, format, args);
    va_end(args);
}

void printWarning(LogSinkList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(list, 1, format, args);
    va_end(args);
}

void printError(LogSinkList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatBuffer buffer;
    buffer.vformat(format, args);
    va_end(args);
    if (ThreadCapture::keep(2, buffer.data(), buffer.length() - 1)) return;
    LogSinkList::writeError(list, buffer.data(), buffer.length() - 1);
}

}  // namespace Log
