#pragma once

// What a save written ahead holds while it is open (PersistentStore::writeAhead); the store's
// own, included by its sources only.

#include "platform/store/PersistentStore.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

// The parts handed over, written in turn by a thread that holds the store's lock for each.
struct PersistentStore::WriteAhead {
    explicit WriteAhead(PersistentStore& store)
        : thread([this, &store] { run(store); }) {}
    ~WriteAhead() { stop(); }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
    }
    void hand(Batch part) {
        {
            std::lock_guard lock(mutex);
            queued.push_back(std::move(part));
        }
        wake.notify_one();
    }
    void waitUntilWritten() {
        std::unique_lock lock(mutex);
        written.wait(lock, [this] { return queued.empty() && !writing; });
    }
    std::exception_ptr firstFailure() {
        std::lock_guard lock(mutex);
        return failure;
    }

    void run(PersistentStore& store) {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !queued.empty(); });
            if (queued.empty()) return; // stopping, and every part written
            Batch part = std::move(queued.front());
            queued.pop_front();
            if (failure) continue; // the transaction is lost: the rest is not written
            writing = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                std::lock_guard storeLock(store.mutex_);
                store.writeRows(part);
            } catch (const StoreError& error) {
                store.note(error, false);
                failed = std::make_exception_ptr(saveFailure(error));
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            writing = false;
            if (failed) failure = failed;
            written.notify_all();
        }
    }

    QStringList remade; // the indexes dropped at the start, made again at the commit
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    std::deque<Batch> queued;
    bool writing = false;
    bool stopping = false;
    std::thread thread; // last: started once the rest is ready
};

} // namespace platform
