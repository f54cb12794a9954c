#pragma once

// What a save written ahead holds while it is open (PersistentStore::writeAhead); the store's
// own, included by its sources only.

#include "platform/store/PersistentStore.h"
#include "platform/store/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace platform {

// The parts handed over, written in turn on a queue of their own, each under the store's lock.
struct PersistentStore::WriteAhead {
    // A part is written in slices of this many rows, so that an abandoned write ahead stops
    // within one slice rather than writing the rest of its queue first (a program asked to quit
    // waits for it).
    static constexpr size_t rowsPerSlice = 4000;

    void hand(PersistentStore& store, Batch part) {
        {
            std::lock_guard lock(mutex);
            ++handed;
        }
        queue.async([this, &store, part = std::move(part)] {
            write(store, part);
            {
                std::lock_guard lock(mutex);
                ++written;
            }
            partWritten.notify_all();
        });
    }
    void write(PersistentStore& store, const Batch& part) {
        if (firstFailure()) return; // the transaction is lost: the rest is not written
        try {
            std::lock_guard storeLock(store.mutex_);
            // A replacement met part-way ends the transaction and empties the log into
            // the file held before anything more is written.
            store.checkStillAtPath(false);
            Batch slice;
            for (size_t at = 0; at < part.writes.size(); at += rowsPerSlice) {
                if (abandoned) return;
                const auto from = part.writes.begin() + qsizetype(at);
                slice.writes.assign(
                    from, from + qsizetype(std::min(rowsPerSlice, part.writes.size() - at)));
                store.writeRows(slice);
            }
        } catch (const StoreError& error) {
            store.note(error, false);
            fail(std::make_exception_ptr(saveFailure(error)));
        } catch (...) {
            fail(std::current_exception());
        }
    }
    // Whether every part handed over is written (or the write ahead failed), waiting that long.
    bool waitUntilWritten(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex);
        return partWritten.wait_for(lock, wait, [this] { return written == handed || failure; });
    }
    std::exception_ptr firstFailure() {
        std::lock_guard lock(mutex);
        return failure;
    }
    void fail(std::exception_ptr failed) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::move(failed);
    }

    QStringList remade; // the indexes dropped at the start, made again at the commit
    std::atomic<bool> abandoned = false;
    std::mutex mutex;
    std::condition_variable partWritten;
    std::exception_ptr failure; // under mutex
    qsizetype handed = 0;       // under mutex
    qsizetype written = 0;      // under mutex
    SerialQueue queue;          // last: waited for before the rest goes
};

} // namespace platform
