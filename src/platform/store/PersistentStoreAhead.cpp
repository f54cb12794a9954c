#include "platform/store/PersistentStoreAhead.h"

#include <sqlite3.h>

#include <algorithm>

namespace platform {

void PersistentStore::writeAhead(Batch part, qsizetype expectedInserts) {
    if (!ahead_) {
        if (part.writes.empty()) return;
        std::lock_guard lock(mutex_);
        checkWritable();
        begin();
        QStringList remade;
        try {
            remade = dropIndexesFor(
                std::vector<qsizetype>(model_->entities().size(), expectedInserts), true);
        } catch (const StoreError& error) {
            takeBack();
            note(error, false);
            throw saveFailure(error);
        }
        ahead_ = std::make_unique<WriteAhead>();
        ahead_->remade = std::move(remade);
    }
    if (const std::exception_ptr failure = ahead_->firstFailure()) {
        abandonWriteAhead();
        std::rethrow_exception(failure);
    }
    ahead_->hand(*this, std::move(part));
}

std::unique_ptr<PersistentStore::WriteAhead> PersistentStore::endWriteAhead() {
    if (ahead_) ahead_->queue.drain(); // what is queued is written first
    return std::move(ahead_);
}

bool PersistentStore::waitForWriteAhead(std::chrono::milliseconds wait) {
    return !ahead_ || ahead_->waitUntilWritten(wait);
}

void PersistentStore::abandonWriteAhead() noexcept {
    // The queued parts are skipped and the one being written stops at its next slice.
    if (ahead_) ahead_->abandoned = true;
    if (!endWriteAhead()) return;
    std::lock_guard lock(mutex_);
    takeBack();
}

void PersistentStore::interrupt() {
    // Safe from any thread while the connection is open; the store's lock is not taken, as the
    // save to end holds it.
    if (SqliteDatabase* database = database_.get()) sqlite3_interrupt(database->handle());
}

void PersistentStore::returnKeys(const QList<ManagedObjectID>& ids) {
    std::vector<std::vector<qint64>> keys(model_->entities().size());
    for (const ManagedObjectID& id : ids)
        if (id.entity()) keys[size_t(id.entity()->index())].push_back(id.key());
    std::lock_guard lock(keysMutex_);
    for (size_t entity = 0; entity < keys.size(); ++entity) {
        std::vector<qint64>& returned = keys[entity];
        std::sort(returned.begin(), returned.end());
        qint64& next = nextKeys_[entity];
        // Only a run at the top: a key under one still held was never the last one given.
        for (auto key = returned.rbegin(); key != returned.rend() && *key == next - 1; ++key)
            --next;
    }
}

} // namespace platform
