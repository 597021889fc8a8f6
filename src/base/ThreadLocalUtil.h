#pragma once
// Per-thread exit lists: objects queued on the calling thread's list are destroyed, newest
// first, when the thread ends. Threads started through Thread have a list; the UI thread gets
// one at start-up (registerMainThreadExitList). Other threads have none and must not queue.

namespace ThreadLocalUtil {

class IThreadLocal {
public:
    virtual ~IThreadLocal() = default;
    IThreadLocal* next = nullptr;
};

// Deletes the object it holds when the thread's list is run.
template <class T>
class Deleter : public IThreadLocal {
public:
    explicit Deleter(T* objectArg) : object(objectArg) {}
    ~Deleter() override { delete object; }
    Deleter(const Deleter&) = delete;
    Deleter& operator=(const Deleter&) = delete;
    T* object;
};

// Gives the calling thread an empty exit list (nothing when it has one).
void createThreadExitList();
bool hasThreadExitList();
// Pushes object at the front of the calling thread's list, which then owns it. False (the
// caller keeps the object) when the thread has no list.
bool addToThreadExitList(IThreadLocal* object);
// Destroys every object on the calling thread's list, newest first, then the list itself.
void runThreadExitDeleters();
// For the program's main thread at start-up: creates its list and runs it at process exit.
void registerMainThreadExitList();

}  // namespace ThreadLocalUtil
