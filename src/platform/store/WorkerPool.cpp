/*
 * Shares the parts of a job between the calling thread and the pool through one atomic counter.
 * run() queues a job, wakes the threads and claims parts itself with the same help() that serve()
 * calls, then waits until the finished parts reach the total. A job whose parts are all claimed
 * leaves the queue when a thread finds it at the front, or at the latest when run() ends. The
 * pool's mutex guards the queue and the stop flag, the job's own mutex its tally and failure.
 */
#include "platform/store/WorkerPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>

namespace platform {

struct WorkerPool::Job {
    // Borrowed from the caller of run() and used only until that returns. A thread arriving later
    // may still hold the job, but claims no part and so never calls it.
    const std::function<void(int, int)>* work = nullptr;
    int parts = 0;
    std::atomic<int> next = 0;
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    std::exception_ptr failure;

    bool exhausted() const { return next.load(std::memory_order_relaxed) >= parts; }

    // Claims and runs parts until none is left.
    void help(int worker) {
        int ran = 0;
        std::exception_ptr thrown;
        for (int part; (part = next.fetch_add(1, std::memory_order_relaxed)) < parts; ++ran) {
            try {
                (*work)(part, worker);
            } catch (...) {
                // The loop goes on after a throw: each claimed part must count in done, or run()
                // would wait forever.
                if (!thrown) thrown = std::current_exception();
            }
        }
        if (ran == 0) return;
        std::lock_guard lock(mutex);
        if (thrown && !failure) failure = thrown;
        done += ran;
        if (done == parts) finished.notify_all();
    }
};

WorkerPool& WorkerPool::shared() {
    // Eight cores give seven threads; a single core gives none, and run() then works in the caller
    // alone.
    static WorkerPool pool(std::clamp(QThread::idealThreadCount() - 1, 0, 15));
    return pool;
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { serve(i + 1); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::serve(int worker) {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = jobs_.front();
            if (job->exhausted()) {
                jobs_.pop_front();
                continue;
            }
        }
        job->help(worker);
    }
}

void WorkerPool::run(int parts, const std::function<void(int)>& work) {
    run(parts, [&work](int part, int) { work(part); });
}

void WorkerPool::runInParts(qsizetype count, qsizetype partSize, qsizetype parallelFrom,
                            const std::function<void(qsizetype, qsizetype)>& work) {
    if (count < parallelFrom || threads_.empty()) {
        work(0, count);
        return;
    }
    // Rounds up: 10 items in parts of 4 make 3 parts, from 0 to 4, 4 to 8 and 8 to 10.
    run(int((count + partSize - 1) / partSize),
        [&](int part) { work(part * partSize, std::min(count, (part + 1) * partSize)); });
}

void WorkerPool::run(int parts, const std::function<void(int, int)>& work) {
    if (parts <= 0) return;
    if (threads_.empty() || parts == 1) {
        for (int part = 0; part < parts; ++part)
            work(part, 0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->parts = parts;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    wake_.notify_all();
    job->help(0);
    {
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done == job->parts; });
    }
    {
        std::lock_guard lock(mutex_);
        std::erase(jobs_, job);
    }
    if (job->failure) std::rethrow_exception(job->failure);
}

} // namespace platform
