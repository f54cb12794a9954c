/*
 * Holds the one process-wide pointer to the registered import queue, atomic so that threads can
 * read and replace it without a lock.
 */
#include "app/model/PendingImports.h"

#include <atomic>

namespace app {

namespace {

std::atomic<const PendingImports*>& registered() {
    static std::atomic<const PendingImports*> queue = nullptr;
    return queue;
}

} // namespace

const PendingImports* PendingImports::current() {
    return registered().load();
}

void PendingImports::setCurrent(const PendingImports* queue) {
    registered().store(queue);
}

} // namespace app
