/*
 * Exercises threads that stop on request, per-thread exit lists, wait objects, a reentrant lock,
 * timing helpers and a parallel loop. Tests that start a Thread hand it Worker::run, which records
 * what it finds on its own thread, signals started and then loops until the stop flag is set. A
 * test therefore waits for started before it reads the recorded values, and joins before it reads
 * what thread exit wrote. The exit list, wait object and lock tests use plain std::thread where
 * they need a second thread.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/CriticalSection.h"
#include "base/ParallelFor.h"
#include "base/SystemUtil.h"
#include "base/Thread.h"
#include "base/ThreadLocalUtil.h"
#include "base/WaitObject.h"

namespace {

// Asks the kernel instead of the Thread record, so it shows the name that was really set. The
// entry exists just while the thread lives; afterwards the file does not open and the result is
// empty.
std::string systemThreadName(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Writes its id when deleted, so the order of ids in the log is the order of deletion. The log
// must outlive the thread, since entries are written at thread exit.
struct Recorder : ThreadLocalUtil::IThreadLocal {
    Recorder(std::vector<int>* logArg, int idArg) : log(logArg), id(idArg) {}
    ~Recorder() override { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

struct Counted {
    explicit Counted(std::atomic<int>* deletionsArg) : deletions(deletionsArg) {}
    ~Counted() { ++*deletions; }
    std::atomic<int>* deletions;
};

// Has to outlive its thread. The vector destroyed has no lock: the thread's exit appends to it
// after the loop has ended, so a test may read it while the loop still runs or after join.
struct Worker {
    WaitObject started;
    std::vector<int> destroyed;
    std::atomic<int> loops{0};
    std::atomic<bool> hadExitList{false};
    std::atomic<uint32_t> csr{0};
    std::atomic<int> niceValue{0};

    static void run(void* self, std::atomic<uint8_t>* stop) {
        auto* w = static_cast<Worker*>(self);
        // Read before anything is added, so it shows that the thread began with a list.
        w->hadExitList = ThreadLocalUtil::hasThreadExitList();
        // An accepted object belongs to the list, so nothing here deletes it.
        ThreadLocalUtil::addToThreadExitList(new Recorder(&w->destroyed, 1));
        ThreadLocalUtil::addToThreadExitList(new Recorder(&w->destroyed, 2));
#if defined(__x86_64__)
        uint32_t csr;
        // This register is part of the thread's own state, so it has to be read here and not by
        // the test.
        asm volatile("stmxcsr %0" : "=m"(csr));
        w->csr = csr;
#endif
        // On Linux the nice value is kept per thread, and 0 names the calling one.
        w->niceValue = getpriority(PRIO_PROCESS, 0);
        // Signalled after the values above are stored, so a test woken by it finds them complete.
        w->started.signal();
        while (!stop->load()) {
            ++w->loops;
            SystemUtil::sleepMicroseconds(200);
        }
    }
};

}  // namespace

TEST(Thread, NamedThreadStartsStopsOnRequestAndCleansItsThreadLocals) {
    Worker worker;
    Thread thread;
    thread.start(&Worker::run, &worker, "Corvane Search Engine Thread", Thread::priorityUnchanged, 1);
    ASSERT_TRUE(thread.isRunning());
    ASSERT_TRUE(worker.started.wait(WaitObject::infinite));
    EXPECT_EQ(thread.name, "Corvane Search Engine Thread");
    // The 28-character name exceeds the 15 bytes the kernel keeps, so the system gets a short form
    // while the record keeps the full one.
    EXPECT_EQ(systemThreadName(thread.threadId), "CvSearchEngine");
    EXPECT_TRUE(worker.hadExitList);
#if defined(__x86_64__)
    // Masked, because other bits of the register, such as the sticky exception flags, may differ.
    EXPECT_EQ(worker.csr & 0x8040u, 0x8040u);
#endif
    EXPECT_TRUE(worker.destroyed.empty());

    // join raises the stop flag itself; without that the worker would loop forever and the wait
    // would not end.
    thread.join();
    EXPECT_EQ(thread.stopFlag.load(), 1);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.name.empty());
    EXPECT_EQ(worker.destroyed, (std::vector<int>{2, 1}));  // newest first

    // The record can be started again.
    Worker second;
    thread.start(&Worker::run, &second, nullptr, 7, 0);
    ASSERT_TRUE(second.started.wait(WaitObject::infinite));
    // start has to clear the flag that the join above left at 1, or the worker would leave its
    // loop at once.
    EXPECT_EQ(thread.stopFlag.load(), 0);
    EXPECT_TRUE(thread.name.empty());
    thread.join();
    EXPECT_EQ(second.destroyed, (std::vector<int>{2, 1}));
}

TEST(Thread, JoinWithoutStartOnlySetsTheStopFlag) {
    Thread thread;
    thread.name = "x";
    // With no thread to wait for, join returns at once but still sets the flag and clears the
    // name.
    thread.join();
    EXPECT_EQ(thread.stopFlag.load(), 1);
    EXPECT_TRUE(thread.name.empty());
    EXPECT_FALSE(thread.hasHandle());
}

TEST(Thread, BelowNormalPriorityLowersTheThreadOnly) {
    Worker worker;
    Thread thread;
    errno = 0;
    int before = getpriority(PRIO_PROCESS, 0);
    thread.start(&Worker::run, &worker, "low", Thread::priorityBelowNormal, 0);
    ASSERT_TRUE(worker.started.wait(WaitObject::infinite));
    thread.join();
    // Five steps nicer, capped at the highest nice value: 0 becomes 5, 17 becomes 19.
    EXPECT_EQ(worker.niceValue.load(), std::min(before + 5, 19));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST(Thread, StackSizesRoundUpToHalfMebibytes) {
    struct Case {
        uint32_t in, out;
    };
    // Multiples stay as they are and one byte more takes the next step: 0x80001 becomes 0x100000.
    // Zero stays zero instead of becoming one step.
    const Case cases[] = {
        {0, 0}, {1, 0x80000}, {0x8000, 0x80000}, {0x80000, 0x80000}, {0x80001, 0x100000}, {0x100000, 0x100000}};
    for (const Case& c : cases) EXPECT_EQ(Thread::roundStackSize(c.in), c.out) << c.in;
}

// Plain cutting at 15 bytes would turn both debugger names into LuaDebuggerNetw and would make the
// two search names equal as well, so these need short forms of their own.
TEST(Thread, SystemNamesAreShortAndDistinct) {
    const char* names[] = {"LuaDebuggerNetworkRecv",
                           "LuaDebuggerNetworkSend",
                           "Corvane Symbols Worker Thread",
                           "Corvane Xml Analysis Worker Thread",
                           "Corvane Search Symbols Thread",
                           "Corvane Search Engine Thread",
                           "Corvane SVN Thread",
                           "Corvane files cache thread",
                           "Corvane UpdateNotification"};
    std::set<std::string> seen;
    for (const char* n : names) {
        std::string s = Thread::systemName(n);
        EXPECT_LE(s.size(), 15u) << n;
        EXPECT_FALSE(s.empty()) << n;
        EXPECT_TRUE(seen.insert(s).second) << n;
    }
    EXPECT_EQ(Thread::systemName("short"), "short");
    EXPECT_EQ(Thread::systemName("an unknown long thread name"), "an unknown long");
    // The two-byte letter fills bytes 15 and 16, so a cut at 15 would split it; the result ends
    // after 14.
    EXPECT_EQ(Thread::systemName("abcdefghijklmn\xC3\xA9xyz"), "abcdefghijklmn");  // no half character
}

TEST(ThreadLocalUtil, DeleterDeletesItsObjectAndThreadsWithoutListRefuse) {
    std::atomic<int> deletions{0};
    std::thread plain([&] {
        auto* d = new ThreadLocalUtil::Deleter<Counted>(new Counted(&deletions));
        EXPECT_FALSE(ThreadLocalUtil::addToThreadExitList(d));
        // A refused object still belongs to the caller. This is the first of the two deletions
        // counted below.
        delete d;
        ThreadLocalUtil::createThreadExitList();
        EXPECT_TRUE(
            ThreadLocalUtil::addToThreadExitList(new ThreadLocalUtil::Deleter<Counted>(new Counted(&deletions))));
        // Deletes the second object and drops the list itself, not just its entries.
        ThreadLocalUtil::runThreadExitDeleters();
        EXPECT_FALSE(ThreadLocalUtil::hasThreadExitList());
        ThreadLocalUtil::runThreadExitDeleters();  // nothing left to do
    });
    plain.join();
    EXPECT_EQ(deletions.load(), 2);
}

TEST(WaitObject, AutoResetEventWakesOneWaitPerSignal) {
    WaitObject event;
    EXPECT_FALSE(event.wait(0));
    event.signal();
    event.signal();  // does not add up
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    event.signal();
    event.reset();
    EXPECT_FALSE(event.wait(0));

    // A sleeping worker wakes on a signal from another thread.
    std::atomic<bool> woke{false};
    // It does not matter which thread comes first: a signal given before the wait begins stays
    // pending.
    std::thread waiter([&] { woke = event.wait(WaitObject::infinite); });
    event.signal();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(WaitObject, SemaphoreCountsReleases) {
    WaitObject sem(WaitObject::Type::Semaphore);
    EXPECT_TRUE(sem.release(3));
    EXPECT_TRUE(sem.wait(0));
    EXPECT_TRUE(sem.wait(0));
    EXPECT_TRUE(sem.wait(0));
    EXPECT_FALSE(sem.wait(0));
    // The three waits brought the count back to zero, so a release of the full maximum just fits.
    EXPECT_TRUE(sem.release(WaitObject::semaphoreMaximum));
    EXPECT_FALSE(sem.signal());  // past the maximum

    WaitObject queue(WaitObject::Type::Semaphore);
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back([&] {
            // fetch_add returns the old value, so takes 1 to 99 go on and each later take ends its
            // consumer. Four consumers thus need 99 + 4 = 103 signals; with fewer, one would wait
            // forever and its join would hang.
            while (queue.wait(WaitObject::infinite) && taken.fetch_add(1) < 99) {
            }
        });
    for (int i = 0; i < 100 + 3; ++i) queue.signal();
    for (auto& c : consumers) c.join();
    EXPECT_EQ(taken.load(), 103);
}

TEST(WaitObject, TimedWaitReturnsAfterTheTimeOut) {
    WaitObject event;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(CriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
    CriticalSection cs;
    cs.enter();
    cs.enter();
    // Starts true, so a false result must come from tryEnter. The attempt needs another thread
    // because the owner itself would get in again.
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = cs.tryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    cs.leave();
    std::thread([&] { otherGot = cs.tryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    cs.leave();
    std::thread([&] {
        otherGot = cs.tryEnter();
        // The thread has to leave before it ends, or the lock would stay held and the loops below
        // would block forever.
        if (otherGot) cs.leave();
    }).join();
    EXPECT_TRUE(otherGot);

    // Guards the counter of several threads.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<CriticalSection> lock(cs);
                // Not atomic, so additions lost without the lock would leave the total below
                // 40000.
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(SystemUtil, Timing) {
    EXPECT_EQ(SystemUtil::ticksToMilliseconds(0), 0.0);
    // The frequency is ticks per second, so that many ticks make 1000 ms.
    EXPECT_DOUBLE_EQ(SystemUtil::ticksToMilliseconds(SystemUtil::getPerformanceFrequency()), 1000.0);
    uint64_t a = SystemUtil::getPerformanceCounter();
    uint64_t b = SystemUtil::getPerformanceCounter();
    EXPECT_GE(b, a);

    // Lower bounds only: the sleep never returns early.
    for (uint32_t us : {0u, 1u, 1500u}) {
        auto start = std::chrono::steady_clock::now();
        SystemUtil::sleepMicroseconds(us);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(us)) << us;
    }
}

TEST(SystemUtil, UserAndMachine) {
    std::string user = "unchanged";
    ASSERT_TRUE(SystemUtil::getUserName(user));
    EXPECT_FALSE(user.empty());
    EXPECT_NE(user, "unchanged");
#if defined(__x86_64__)
    EXPECT_TRUE(SystemUtil::isNative64BitOS());
#endif
}

// Every index runs exactly once, on as many threads as asked (the caller's included), and the
// call returns only when all have run.
TEST(ParallelFor, EveryIndexOnceOnTheThreadsAsked) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(100)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " pieces");
            std::vector<std::atomic<int>> runs(count);
            std::mutex lock;
            std::set<std::thread::id> ran;
            parallelFor(count, threads, "Parallel test", [&](size_t i) {
                ++runs[i];
                // Long enough that every helper takes a piece.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::lock_guard<std::mutex> guard(lock);
                ran.insert(std::this_thread::get_id());
            });
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            // No more threads than pieces: 8 threads and 2 pieces give at most 2. The outer max
            // keeps the bound at 1 when there are no pieces.
            EXPECT_LE(ran.size(), std::max<size_t>(1, std::min<size_t>(threads, count)));
            if (count == 0) {
                EXPECT_TRUE(ran.empty());
            }
            if (threads == 1 && count > 0) {
                EXPECT_EQ(*ran.begin(), std::this_thread::get_id());
            }
            if (threads == 8 && count == 100) {
                EXPECT_GT(ran.size(), 1u);
            }
        }
    }
    EXPECT_EQ(parallelThreadCount(0, 8), 1u);
    // Three pieces on a two-core machine give 2. hardware_concurrency may report 0, which counts
    // as 1 here.
    EXPECT_EQ(parallelThreadCount(3, 8), std::min(3u, std::max(std::thread::hardware_concurrency(), 1u)));
    EXPECT_LE(parallelThreadCount(1000, 8), 8u);
}
