/*
 * Runs submitted tasks in the order queued, on threads that sleep until there is work. Submit puts
 * a task and its ticket in queue_, Work takes it out, runs it and marks the ticket in done_, and
 * Wait sleeps until that mark. One mutex guards the queue, the marks and stop_, but is released
 * while a task runs. ForEachPart builds a parallel loop on these tickets.
 */
#include "os/workerpool.h"

#include <algorithm>
#include <exception>
#include <system_error>

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {
            break;  // the threads started do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // A dropped task's ticket is never marked done, so nobody may still be waiting for it.
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread &thread : threads_) thread.join();
}

size_t WorkerPool::Submit(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The ticket is an index into done_, which never shrinks, so it stays valid as long as the
    // pool.
    const size_t ticket = done_.size();
    done_.push_back(false);
    if (threads_.empty()) {
        lock.unlock();
        task();
        lock.lock();
        done_[ticket] = true;
        return ticket;
    }
    queue_.emplace_back(ticket, std::move(task));
    lock.unlock();
    queued_.notify_one();
    return ticket;
}

bool WorkerPool::Done(size_t ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_[ticket];
}

void WorkerPool::Wait(size_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [&] { return done_[ticket]; });
}

void WorkerPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::pair<size_t, std::function<void()>> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task.second();
        lock.lock();
        done_[task.first] = true;
        ended_.notify_all();
    }
}

void ForEachPart(WorkerPool *pool, size_t items, const std::function<void(size_t, size_t)> &work) {
    const size_t parts = pool && pool->Threads() > 0 ? std::min<size_t>(items, 4 * size_t{pool->Threads()}) : 1;
    if (parts <= 1) {
        if (items > 0) work(0, items);
        return;
    }
    std::vector<std::exception_ptr> thrown(parts);
    std::vector<size_t> tickets;
    for (size_t p = 0; p < parts; ++p) {
        // Parts differ by one item at most and leave no gap: 10 items in 4 parts give 0-2, 2-5,
        // 5-7 and 7-10, ends excluded.
        const size_t begin = items * p / parts, end = items * (p + 1) / parts;
        tickets.push_back(pool->Submit([&work, &thrown, p, begin, end] {
            try {
                work(begin, end);
            } catch (...) {
                thrown[p] = std::current_exception();
            }
        }));
    }
    // The tasks hold references to work and thrown, so none may outlive this call; of several
    // exceptions, the lowest part's is rethrown.
    for (const size_t ticket : tickets) pool->Wait(ticket);
    for (const std::exception_ptr &error : thrown) {
        if (error) std::rethrow_exception(error);
    }
}
