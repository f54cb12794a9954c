/*
 * Runs scheduled work with no real timer, on the stack of whoever calls advance(). schedule()
 * files a task under the uptime at which it falls due, and advance() steps from one such moment to
 * the next. The VirtualTask in the returned handle takes its task out when destroyed, holding the
 * clock weakly so the handle may outlive it.
 */
#include "platform/peer/VirtualClock.h"

namespace platform::peer {

class VirtualTask final : public TaskHandle::Pending {
public:
    VirtualTask(std::weak_ptr<VirtualClock> clock, quint64 id)
        : clock_(std::move(clock))
        , id_(id) {}
    ~VirtualTask() override {
        if (auto clock = clock_.lock()) clock->remove(id_);
    }

private:
    std::weak_ptr<VirtualClock> clock_;
    quint64 id_;
};

std::shared_ptr<VirtualClock> VirtualClock::create(QDateTime start) {
    return std::shared_ptr<VirtualClock>(new VirtualClock(std::move(start)));
}

TaskHandle VirtualClock::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    const quint64 id = nextID_++;
    // A negative delay counts as 0: the task runs in the next advance(), even advance(0).
    tasks_.emplace(id,
                   Entry{uptime_ + std::max(delay, std::chrono::milliseconds(0)), std::move(work)});
    return TaskHandle(std::make_unique<VirtualTask>(weak_from_this(), id));
}

void VirtualClock::remove(quint64 id) {
    tasks_.erase(id);
}

void VirtualClock::advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds target = uptime_ + by;
    for (;;) {
        // Searched afresh each round, since work may schedule or cancel tasks. From uptime 0,
        // advance(20) runs a task due at 10, and one it schedules with delay 5 runs at 15.
        auto next = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
            if (it->second.due <= target &&
                (next == tasks_.end() || it->second.due < next->second.due))
                next = it;
        if (next == tasks_.end()) break;
        now_ = now_.addMSecs((next->second.due - uptime_).count());
        uptime_ = next->second.due;
        // A task is spent once it runs: its handle's later removal finds nothing.
        auto work = std::move(next->second.work);
        tasks_.erase(next);
        if (work) work();
    }
    now_ = now_.addMSecs((target - uptime_).count());
    uptime_ = target;
}

} // namespace platform::peer
