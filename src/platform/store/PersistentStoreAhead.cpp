#include "platform/store/PersistentStoreAhead.h"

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

void PersistentStore::abandonWriteAhead() noexcept {
    if (!endWriteAhead()) return;
    std::lock_guard lock(mutex_);
    takeBack();
}

} // namespace platform
