#pragma once
// Runs independent pieces of one job on several threads: body(i) once for every i below count,
// spread over up to `threads` threads, the calling thread included; returns when all are done.
// Helpers are started through Thread with the given name; a body must not throw.

#include <cstddef>
#include <functional>

void parallelFor(size_t count, unsigned threads, const char* name, const std::function<void(size_t)>& body);

// The thread count for a job of `count` pieces: the processors, at most `cap`, at most count.
[[nodiscard]] unsigned parallelThreadCount(size_t count, unsigned cap);
