/*
 * Runs an entry function on a pthread of its own and keeps a per-thread list of objects to delete
 * when the thread ends. start() fills the record, creates the thread and blocks until routine()
 * has prepared it. routine() creates the exit list before the entry runs and empties it
 * afterwards. A non-null entry marks the record as in use, and join() clears it so that the record
 * can be started again.
 */
#include "base/Thread.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "base/SystemUtil.h"
#include "base/ThreadLocalUtil.h"
#include "base/platform/Threads.h"

namespace ThreadLocalUtil {

namespace {
// The calling thread's head cell: a pointer to the first queued object, null when empty.
thread_local IThreadLocal** exitListHead = nullptr;
}  // namespace

void createThreadExitList() {
    if (!exitListHead) exitListHead = new IThreadLocal*(nullptr);
}

bool hasThreadExitList() { return exitListHead != nullptr; }

bool addToThreadExitList(IThreadLocal* object) {
    if (!exitListHead || !object) return false;
    object->next = *exitListHead;
    *exitListHead = object;
    return true;
}

void runThreadExitDeleters() {
    IThreadLocal** head = exitListHead;
    if (!head) return;
    // Destructors may queue further objects; they are destroyed as well.
    while (IThreadLocal* first = *head) {
        *head = first->next;
        // The object is already unlinked, so anything its destructor queues lands at the head and
        // is taken in the next round.
        delete first;
    }
    exitListHead = nullptr;
    delete head;
}

void registerMainThreadExitList() {
    static bool registered = false;
    createThreadExitList();
    if (!registered) {
        registered = true;
        std::atexit(runThreadExitDeleters);
    }
}

}  // namespace ThreadLocalUtil

Thread::~Thread() {
    if (entry) join();
}

uint32_t Thread::roundStackSize(uint32_t stackSize) {
    const uint32_t step = 0x80000;
    // 1 gives 0x80000 and 0x80001 gives 0x100000, while 0 stays 0, which start() takes as the
    // default size.
    return (stackSize + (step - 1)) & ~(step - 1);
}

std::string Thread::systemName(std::string_view name) { return Platform::shortThreadName(name); }

void* Thread::routine(void* self) {
    Thread* t = static_cast<Thread*>(self);
    ThreadLocalUtil::createThreadExitList();
    SystemUtil::enableFlushToZero();
    t->threadId = gettid();
    if (!t->name.empty()) Platform::setCurrentThreadName(t->name);
    Platform::applyCurrentThreadPriority(t->priority, t->name);
    // What start() set up is in place; the owner may go on.
    t->ready_.store(true, std::memory_order_release);
    t->ready_.notify_all();
    t->entry(t->userData, &t->stopFlag);
    ThreadLocalUtil::runThreadExitDeleters();
    return nullptr;
}

void Thread::start(Entry entryFunction, void* data, const char* threadName, int threadPriority, uint32_t stackSize) {
    if (entry) {
        LOG_ERROR("Error: [Thread] '%s' is started while it still runs; the start is ignored.\n", name.c_str());
        return;
    }
    entry = entryFunction;
    userData = data;
    stopFlag.store(0);
    name = threadName ? threadName : "";
    priority = threadPriority;
    threadId = 0;
    // Must precede pthread_create: a reused record still holds true from its last run, and start()
    // would return too early.
    ready_.store(false);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (uint32_t rounded = roundStackSize(stackSize)) pthread_attr_setstacksize(&attr, rounded);
    int error = pthread_create(&handle, &attr, &Thread::routine, this);
    pthread_attr_destroy(&attr);
    hasHandle_ = error == 0;
    // Wait only when a thread exists, since nothing else sets ready_ and the wait would not end.
    if (hasHandle_)
        ready_.wait(false, std::memory_order_acquire);
    else
        LOG_ERROR("Error: [Thread] Failed to create thread '%s' (%s).\n", name.c_str(), std::strerror(error));
}

void Thread::join() {
    // The flag has to be set before pthread_join, or an entry that polls it would keep running and
    // block the join.
    stopFlag.store(1);
    if (entry) {
        if (hasHandle_) pthread_join(handle, nullptr);
        hasHandle_ = false;
        handle = pthread_t{};
        entry = nullptr;
    }
    name.clear();
}
