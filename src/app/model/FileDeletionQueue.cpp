#include "app/model/FileDeletionQueue.h"

#include <mutex>

namespace app::fileDeletionQueue {

namespace {

struct Installed {
    std::mutex mutex;
    std::function<void(Work)> queue;
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

void install(std::function<void(Work)> queue) {
    Installed& state = installed();
    const std::lock_guard lock(state.mutex);
    state.queue = std::move(queue);
}

void async(Work work) {
    std::function<void(Work)> queue;
    {
        Installed& state = installed();
        const std::lock_guard lock(state.mutex);
        queue = state.queue;
    }
    if (queue)
        queue(std::move(work));
    else
        work();
}

} // namespace app::fileDeletionQueue
