#include "platform/peer/BootClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace platform::peer {

namespace {

class BootTask final : public TaskHandle::Pending {
public:
    BootTask(std::chrono::milliseconds delay, std::function<void()> work)
        : work_(std::move(work)) {
        fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0) {
            // Without a descriptor the wait falls back to the monotonic clock.
            fallback_.setSingleShot(true);
            QObject::connect(&fallback_, &QTimer::timeout, [this] { fire(); });
            fallback_.start(delay);
            return;
        }
        const auto total = std::max<std::chrono::milliseconds::rep>(delay.count(), 0);
        itimerspec spec{};
        // A zero value would disarm the timer: the earliest wait is one nanosecond.
        spec.it_value.tv_sec = static_cast<time_t>(total / 1000);
        spec.it_value.tv_nsec = static_cast<long>((total % 1000) * 1'000'000);
        if (total == 0) spec.it_value.tv_nsec = 1;
        ::timerfd_settime(fd_, 0, &spec, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { fire(); });
    }

    ~BootTask() override {
        // The task may end inside its own notifier's signal: the notifier goes on a later turn.
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void fire() {
        if (notifier_) {
            quint64 expirations = 0;
            if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
            notifier_->setEnabled(false);
        }
        // The work may destroy this task through its handle: nothing of it is touched after.
        auto work = std::move(work_);
        if (work) work();
    }

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;
    std::function<void()> work_;
};

} // namespace

QDateTime BootClock::now() const {
    // In UTC: the dates are only compared, and every found peer takes one, which in local time
    // would read the time zone each time.
    return QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds BootClock::uptime() const {
    timespec value{};
    ::clock_gettime(CLOCK_BOOTTIME, &value);
    return std::chrono::milliseconds(qint64(value.tv_sec) * 1000 + value.tv_nsec / 1'000'000);
}

TaskHandle BootClock::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    return TaskHandle(std::make_unique<BootTask>(delay, std::move(work)));
}

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<BootClock>();
    return clock;
}

} // namespace platform::peer
