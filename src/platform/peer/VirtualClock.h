#pragma once

#include "platform/peer/Clock.h"

#include <map>

namespace platform::peer {

// A clock that moves only when told: advance() runs every task that falls due, in order of due
// time and then of scheduling, moving the date and the uptime to each task's moment first.
// For tests and tools that must not wait for real time.
class VirtualClock final : public Clock, public std::enable_shared_from_this<VirtualClock> {
public:
    static std::shared_ptr<VirtualClock> create(QDateTime start = QDateTime::currentDateTime());

    QDateTime now() const override { return now_; }
    std::chrono::milliseconds uptime() const override { return uptime_; }
    TaskHandle schedule(std::chrono::milliseconds delay, std::function<void()> work) override;

    void advance(std::chrono::milliseconds by);
    // The tasks waiting now.
    int pendingCount() const { return int(tasks_.size()); }

private:
    explicit VirtualClock(QDateTime start)
        : now_(std::move(start)) {}
    friend class VirtualTask;
    void remove(quint64 id);

    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> work;
    };
    QDateTime now_;
    std::chrono::milliseconds uptime_{0};
    quint64 nextID_ = 0;
    std::map<quint64, Entry> tasks_; // by scheduling order
};

} // namespace platform::peer
