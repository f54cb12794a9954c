#pragma once

#include "peerkit/TransferLoopsHost.h"

#include "platform/peer/Clock.h"

#include <memory>

namespace peerkit {

// The transfer window's timed upkeep while it waits for a remote: browsing restarted every 30
// seconds in standby, remotes unheard of for more than 62 seconds pruned every 5 seconds (never
// a connected one), and the window closed when it stayed unfocused in standby for 600
// seconds from the start of the idle period. Each loop acts one full interval after it starts.
// Owned by the host; its tasks end with it. Main thread only.
class TransferLoops {
public:
    TransferLoops(TransferLoopsHost& host, std::shared_ptr<platform::peer::Clock> clock);

    void startBrowserRefreshLoop();
    void startZombiePruneLoop();
    void stopBrowserRefreshLoop() { browserRefreshTask_.cancel(); }
    void stopZombiePruneLoop() { zombiePruneTask_.cancel(); }
    bool isBrowserRefreshLoopRunning() const { return browserRefreshTask_.isActive(); }
    bool isZombiePruneLoopRunning() const { return zombiePruneTask_.isActive(); }

    void pruneZombies();

    bool windowHasFocus() const { return windowHasFocus_; }
    void windowFocusChanged(bool active);
    // Only in standby: logs the time left and closes the window when it runs out, unless focus
    // returned or a connection was made by then.
    void scheduleIdleShutdown();
    void cancelIdleShutdown() { idleShutdownTask_.cancel(); }
    bool isIdleShutdownScheduled() const { return idleShutdownTask_.isActive(); }

private:
    void refreshPass();
    void prunePass();

    TransferLoopsHost& host_;
    std::shared_ptr<platform::peer::Clock> clock_;
    bool windowHasFocus_ = true;
    platform::peer::TaskHandle browserRefreshTask_;
    platform::peer::TaskHandle zombiePruneTask_;
    platform::peer::TaskHandle idleShutdownTask_;
};

} // namespace peerkit
