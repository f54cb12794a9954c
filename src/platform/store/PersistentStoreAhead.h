#pragma once

// What a save written ahead holds while it is open (PersistentStore::writeAhead); the store's
// own, included by its sources only.

#include "platform/store/PersistentStore.h"
#include "platform/store/SerialQueue.h"

#include <exception>
#include <mutex>

namespace platform {

// The parts handed over, written in turn on a queue of their own, each under the store's lock.
struct PersistentStore::WriteAhead {
    void hand(PersistentStore& store, Batch part) {
        queue.async([this, &store, part = std::move(part)] {
            if (firstFailure()) return; // the transaction is lost: the rest is not written
            try {
                std::lock_guard storeLock(store.mutex_);
                // A replacement met part-way ends the transaction and empties the log into
                // the file held before anything more is written.
                store.checkStillAtPath(false);
                store.writeRows(part);
            } catch (const StoreError& error) {
                store.note(error, false);
                fail(std::make_exception_ptr(saveFailure(error)));
            } catch (...) {
                fail(std::current_exception());
            }
        });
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
    std::mutex mutex;
    std::exception_ptr failure; // under mutex
    SerialQueue queue;          // last: waited for before the rest goes
};

} // namespace platform
