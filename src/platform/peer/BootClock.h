#pragma once

#include "platform/peer/Clock.h"

namespace platform::peer {

// Waits on timer descriptors of CLOCK_BOOTTIME watched by the main event loop, so a wait that
// spans a suspend ends when it is due rather than that much later.
class BootClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::milliseconds uptime() const override;
    TaskHandle schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
};

} // namespace platform::peer
