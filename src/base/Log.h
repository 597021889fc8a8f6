#pragma once
// Logging: printf-style messages, warnings and errors delivered synchronously to every
// registered sink. Callers write the level into the text ("Error: ", "Warning: ") and end it
// with "\n"; the print functions add nothing.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // text points to length bytes of UTF-8 followed by a zero byte; valid only during the call.
    virtual void write(const char* text, uint32_t length) = 0;
    virtual void writeWarning(const char* text, uint32_t length) { write(text, length); }
    virtual void writeError(const char* text, uint32_t length) { write(text, length); }
    // Prepares the sink for a new run (the file sink empties its file).
    [[nodiscard]] virtual bool open() { return true; }
    virtual void flush() {}
};

class LogSinkList {
public:
    static constexpr int maxSinks = 6;

    static LogSinkList& instance();

    // Appends the sink; returns false (and registers nothing) when 6 sinks are registered.
    bool add(ILogSink* sink);
    // Removes the first entry equal to sink, moving later ones forward; unknown sinks are ignored.
    void remove(ILogSink* sink);
    int count() const { return count_.load(std::memory_order_acquire); }
    ILogSink* sink(int index) const { return sinks_[index].load(std::memory_order_acquire); }

    static void writeError(LogSinkList& list, const char* text, uint32_t length);

private:
    std::atomic<int> count_{0};
    std::atomic<ILogSink*> sinks_[maxSinks] = {};
};

// Text buffer of a print call: 256 bytes inline, a 16-byte aligned heap block beyond that.
class FormatBuffer {
public:
    static constexpr uint32_t inlineSize = 256;

    FormatBuffer();
    ~FormatBuffer();
    FormatBuffer(const FormatBuffer&) = delete;
    FormatBuffer& operator=(const FormatBuffer&) = delete;

    void reserve(uint32_t needed);
    void reset();
    void vformat(const char* format, va_list args);
    void format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* data() const { return data_; }
    // Bytes in use, including the terminating zero byte.
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    bool onHeap() const { return data_ != inline_; }

private:
    alignas(16) char inline_[inlineSize];
    uint32_t length_ = 0;
    uint32_t capacity_ = inlineSize;
    char* data_ = inline_;
};

namespace Log {
void print(LogSinkList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printWarning(LogSinkList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printError(LogSinkList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vprint(LogSinkList& list, int level, const char* format, va_list args);

// While one lives, what its thread logs is kept in it instead of reaching the sinks, so that the
// caller can put several attempts' lines into one of its own. The innermost one collects.
class ThreadCapture {
public:
    struct Line {
        int level;  // 0 message, 1 warning, 2 error
        std::string text;
    };
    ThreadCapture();
    ~ThreadCapture();
    ThreadCapture(const ThreadCapture&) = delete;
    ThreadCapture& operator=(const ThreadCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    // The first error line kept, without its "Error: " and line end; empty when there is none.
    std::string firstErrorText() const;
    void clear() { lines_.clear(); }
    // Writes the kept lines to list as they would have gone; the capture stays in place.
    void replay(LogSinkList& list) const;
    // Called by the print functions: true when the line was kept by this thread's capture.
    static bool keep(int level, const char* text, uint32_t length);

private:
    ThreadCapture* outer_;
    std::vector<Line> lines_;
};
}  // namespace Log

// Shorthands for the process-wide list.
#define LOG_MESSAGE(...) ::Log::print(::LogSinkList::instance(), __VA_ARGS__)
#define LOG_WARNING(...) ::Log::printWarning(::LogSinkList::instance(), __VA_ARGS__)
#define LOG_ERROR(...) ::Log::printError(::LogSinkList::instance(), __VA_ARGS__)
