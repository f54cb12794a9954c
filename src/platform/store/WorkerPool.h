#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A few threads that share out the parts of one job with the thread that asks for it: a large
// filter reads its objects on several cores. Parts are claimed one by one, so the asking thread
// finishes the job alone when every pool thread is busy, and a job never waits for a free thread.
// Plain std threads and locks, so ThreadSanitizer sees every hand-over.
class WorkerPool {
public:
    // Threads beside the asking one: one less than the cores this process may run on.
    static WorkerPool& shared();

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threadCount() const { return int(threads_.size()); }
    // Runs work(0) … work(parts - 1), each once, here and on the pool's threads; returns when all
    // have run. The first exception a part throws is thrown here, after the others finished.
    void run(int parts, const std::function<void(int)>& work);
    // The same, with the number of the thread running each part: 0 for the asking thread, up to
    // threadCount() for the pool's, so a job can keep one tally per thread without locks.
    void run(int parts, const std::function<void(int part, int worker)>& work);
    // Runs work(from, to) over [0, count) in parts of `partSize`, here and on the pool's
    // threads; a list shorter than `parallelFrom` (or no pool) is done here in one part.
    void runInParts(qsizetype count, qsizetype partSize, qsizetype parallelFrom,
                    const std::function<void(qsizetype from, qsizetype to)>& work);

private:
    struct Job;
    void serve(int worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace platform
