#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A serial executor on the global thread pool: tasks run one at a time, in submission order,
// on some pool thread. `isCurrent()` tells a task whether it runs on this queue.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue(); // waits for the queued tasks
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task on the queue and returns when it is done; runs it in place when called
    // from a task of this queue.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    // Waits until no task is queued or running.
    void drain();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
