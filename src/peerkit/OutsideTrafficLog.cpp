#include "peerkit/OutsideTrafficLog.h"

#include "peerkit/Loggers.h"

namespace peerkit {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds minute = 1min;

} // namespace

OutsideTrafficLog::OutsideTrafficLog(std::shared_ptr<platform::peer::Clock> clock)
    : clock_(std::move(clock))
    , minuteStart_(clock_->uptime()) {}

OutsideTrafficLog::~OutsideTrafficLog() {
    reportLeftOut();
}

bool OutsideTrafficLog::admit() {
    const std::chrono::milliseconds now = clock_->uptime();
    if (now - minuteStart_ >= minute) startMinute(now);
    if (written_ < linesPerMinute) {
        ++written_;
        return true;
    }
    // The count is told when the minute ends, even if nothing comes after it.
    if (leftOut_++ == 0)
        report_ = clock_->schedule(minuteStart_ + minute - now,
                                   [this] { startMinute(clock_->uptime()); });
    return false;
}

void OutsideTrafficLog::startMinute(std::chrono::milliseconds now) {
    minuteStart_ = now;
    written_ = 0;
    if (leftOut_ == 0) return;
    reportLeftOut();
    ++written_; // the report is this minute's first line
}

void OutsideTrafficLog::reportLeftOut() {
    report_.cancel();
    if (leftOut_ == 0) return;
    log::multipeer().log("Left out " + platform::LogMessage(leftOut_) +
                         " log lines caused by other devices' traffic");
    leftOut_ = 0;
}

} // namespace peerkit
