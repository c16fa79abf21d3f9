// Tasks run on a few worker threads, each one's end awaited by its ticket:
// the decoding and compressing of `export all`, whose pages are read and
// written on the calling thread. Where no thread can be started, a task runs
// on the caller's thread when it is submitted, so work never waits on a
// thread that is not there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    // Starts up to `threads` threads: as many as the system gives.
    explicit WorkerPool(unsigned threads);
    // Lets the running tasks end, drops those not begun, joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The threads started; 0 when the tasks run on the caller's thread.
    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }
    // Queues the task, which must not throw; its ticket, for Done and Wait.
    size_t Submit(std::function<void()> task);
    // Whether the ticket's task has ended, without waiting.
    bool Done(size_t ticket);
    // Until the ticket's task has ended.
    void Wait(size_t ticket);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable ended_;
    std::deque<std::pair<size_t, std::function<void()>>> queue_;
    std::vector<bool> done_;  // by ticket
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

// work(begin, end) over the items [0, items), in parts on the pool's
// threads where there is a pool with threads, else whole on the caller's;
// until every part has ended. The work of one item must not depend on
// another's, so the parts change nothing but the time. What a part throws
// (as std::bad_alloc) is thrown again here, once every part has ended.
void ForEachPart(WorkerPool *pool, size_t items, const std::function<void(size_t, size_t)> &work);
