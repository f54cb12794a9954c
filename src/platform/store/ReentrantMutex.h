#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

// A recursive mutex whose owner takes it again without an atomic operation. A context's
// writes take its lock at every level they pass through (a restore's inserts, some forty
// times per paper), and std::recursive_mutex pays a full lock and unlock each time.
// Only the owner ever finds its own id in `owner_`: it stores it after locking and clears it
// before unlocking, so the relaxed check needs no ordering.
class ReentrantMutex {
public:
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_;
    int depth_ = 0; // the owner's alone
};

} // namespace platform
