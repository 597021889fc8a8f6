/*
 * Shares out the indices of one job through an atomic counter, from which the helpers and the
 * calling thread draw until it passes the count.
 */
#include "base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/Thread.h"

namespace {

struct ParallelJob {
    size_t count = 0;
    const std::function<void(size_t)>* body = nullptr;
    std::atomic<size_t> next{0};

    void run() {
        // The atomic increment gives an index to one thread only; threads that finish early simply
        // draw more.
        for (size_t i = next++; i < count; i = next++) (*body)(i);
    }

    static void entry(void* self, std::atomic<uint8_t>*) { static_cast<ParallelJob*>(self)->run(); }
};

}  // namespace

unsigned parallelThreadCount(size_t count, unsigned cap) {
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
    return static_cast<unsigned>(std::min<size_t>({size_t(processors), size_t(std::max(cap, 1u)), std::max<size_t>(count, 1)}));
}

void parallelFor(size_t count, unsigned threads, const char* name, const std::function<void(size_t)>& body) {
    ParallelJob job;
    job.count = count;
    job.body = &body;
    // The caller is one of the threads: 4 threads for 3 pieces start 2 helpers.
    const size_t helperCount = count > 1 && threads > 1 ? std::min<size_t>(threads, count) - 1 : 0;
    std::vector<std::unique_ptr<Thread>> helpers;
    helpers.reserve(helperCount);
    for (size_t i = 0; i < helperCount; ++i) {
        helpers.push_back(std::make_unique<Thread>());
        helpers.back()->start(&ParallelJob::entry, &job, name, Thread::priorityUnchanged, 0);
    }
    job.run();
    // The helpers use job and body by address, so they must end before this function returns.
    for (auto& helper : helpers) helper->join();
}
