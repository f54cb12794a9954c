/*
 * Runs submitted functions one after another, in order, on a pool of threads. async() appends to a
 * list and starts a runner only if none is active; the runner empties the list and ends. sync()
 * and drain() wait for that runner, and a thread-local pointer to the current queue keeps a task
 * from waiting on itself.
 */
#include "platform/store/SerialQueue.h"

#include <QThreadPool>

#include <exception>

namespace platform {

namespace {
thread_local const void* currentQueue = nullptr;

// Context queues get their own pool: a task that waits on another queue must not starve the
// global pool that QtConcurrent work shares.
QThreadPool& contextPool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(64);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}
} // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool running = false;
};

SerialQueue::SerialQueue()
    : state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    drain();
}

void SerialQueue::async(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
    // The push, this check and the runner's exit share one mutex, so a task is either seen by the
    // active runner or starts a new one.
    if (state_->running) return;
    state_->running = true;
    // One runner at a time drains the queue; it holds the state, not the queue object.
    contextPool().start([state = state_, self = this] {
        const void* outer = currentQueue;
        currentQueue = self;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(state->mutex);
                if (state->tasks.empty()) {
                    state->running = false;
                    state->idle.notify_all();
                    break;
                }
                next = std::move(state->tasks.front());
                state->tasks.pop_front();
            }
            // Runs with the mutex released, so a task may call async() on its own queue.
            next();
        }
        currentQueue = outer;
    });
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    async([&] {
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notifying under the lock keeps the caller from returning and destroying doneSignal while
        // notify_all() still uses it.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

bool SerialQueue::isCurrent() const {
    return currentQueue == this;
}

void SerialQueue::drain() {
    if (isCurrent()) return;
    std::unique_lock lock(state_->mutex);
    // An empty list is not enough: the last task has left it while still running.
    state_->idle.wait(lock, [&] { return !state_->running && state_->tasks.empty(); });
}

} // namespace platform
