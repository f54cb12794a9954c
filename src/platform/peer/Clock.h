#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::peer {

// A task waiting on a clock. Destroying the handle or calling cancel() drops the task; a task
// that already ran is unaffected. Move-only.
class TaskHandle {
public:
    struct Pending {
        virtual ~Pending() = default;
    };

    TaskHandle() = default;
    explicit TaskHandle(std::unique_ptr<Pending> pending)
        : pending_(std::move(pending)) {}
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&&) noexcept = default;

    void cancel() { pending_.reset(); }
    bool isActive() const { return pending_ != nullptr; }

private:
    std::unique_ptr<Pending> pending_;
};

// Where the transfer's delays and dates come from. The waits count time the computer spends
// suspended, so a watchdog or an idle deadline is not pushed back by a sleep; the dates are the
// wall clock's. Tests give a virtual clock that moves both at once.
class Clock {
public:
    virtual ~Clock() = default;

    // The wall-clock date, in UTC.
    virtual QDateTime now() const = 0;
    // Time since an arbitrary start, counting suspend.
    virtual std::chrono::milliseconds uptime() const = 0;
    // Runs the work once on the main thread after the delay (at the earliest on the next turn of
    // the event loop), unless the handle is cancelled or destroyed first. The work may destroy
    // the handle that holds it.
    virtual TaskHandle schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // The process's clock over CLOCK_BOOTTIME.
    static std::shared_ptr<Clock> system();
};

} // namespace platform::peer
