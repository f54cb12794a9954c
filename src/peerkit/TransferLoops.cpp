/*
 * Restarts browsing, prunes stale remotes and closes an idle window, all from tasks put on a
 * clock. Each repeating pass books its successor before it works, so one start call sets off a
 * chain that lasts until its handle is cancelled. The connection status and the list of remotes
 * stay with the host and are read afresh at each pass. The idle countdown is a single task that
 * checks focus and status again when it fires.
 */
#include "peerkit/TransferLoops.h"

#include "peerkit/Loggers.h"

#include <cmath>

namespace peerkit {

namespace {

constexpr std::chrono::milliseconds browserRestartInterval{30'000};
constexpr std::chrono::milliseconds pruneInterval{5'000};
constexpr qint64 pruneAgeSeconds = 62;
constexpr qint64 idleGraceSeconds = 600;

} // namespace

TransferLoops::TransferLoops(TransferLoopsHost& host, std::shared_ptr<platform::peer::Clock> clock)
    : host_(host)
    , clock_(std::move(clock)) {}

void TransferLoops::startBrowserRefreshLoop() {
    browserRefreshTask_ = clock_->schedule(browserRestartInterval, [this] { refreshPass(); });
}

void TransferLoops::startZombiePruneLoop() {
    zombiePruneTask_ = clock_->schedule(pruneInterval, [this] { prunePass(); });
}

void TransferLoops::refreshPass() {
    // The next pass is due a full interval after this one, whatever this one does.
    browserRefreshTask_ = clock_->schedule(browserRestartInterval, [this] { refreshPass(); });
    // Outside standby the pass does nothing but the chain goes on, so restarts resume by
    // themselves once standby returns.
    if (host_.connectionStatus() == ConnectionStatus::Standby) host_.restartBrowsing();
}

void TransferLoops::prunePass() {
    zombiePruneTask_ = clock_->schedule(pruneInterval, [this] { prunePass(); });
    pruneZombies();
}

// The list goes back to the host even when nothing was dropped, because the refreshed lastSeen
// values must be stored too.
void TransferLoops::pruneZombies() {
    // Discovery reports a remote once, when it is found, and keeps it across its restarts: a
    // remote it still hears was seen now.
    const QDateTime now = clock_->now();
    const QDateTime cutoff = now.addSecs(-pruneAgeSeconds);
    QList<RemoteMediaLibrary> kept;
    for (RemoteMediaLibrary library : host_.remoteLibraries()) {
        if (host_.remoteIsHeard(library)) library.lastSeen = now;
        // A remote last seen exactly 62 seconds ago stays; the first pass after that drops it.
        if (!(library.lastSeen < cutoff) || host_.remoteIsConnected(library)) kept << library;
    }
    host_.replaceRemoteLibraries(kept);
}

void TransferLoops::windowFocusChanged(bool active) {
    // Set before the countdown is booked, since the task reads it when it fires.
    windowHasFocus_ = active;
    if (active)
        idleShutdownTask_.cancel();
    else
        scheduleIdleShutdown();
}

void TransferLoops::scheduleIdleShutdown() {
    if (host_.connectionStatus() != ConnectionStatus::Standby) return;
    const QDateTime now = clock_->now();
    const QDateTime start = host_.idleSince().value_or(now);
    // Idle for 200 seconds leaves 400000 ms; idle for 700 seconds would give -100000 and is raised
    // to 0.
    const qint64 remainingMs = std::max<qint64>(now.msecsTo(start.addSecs(idleGraceSeconds)), 0);
    log::multipeer().log(platform::LogMessage("Window unfocused, idle shutdown in ") +
                         std::lround(double(remainingMs) / 1000.0) + "s");
    idleShutdownTask_ = clock_->schedule(std::chrono::milliseconds(remainingMs), [this] {
        idleShutdownTask_ = platform::peer::TaskHandle(); // spent
        if (!windowHasFocus_ && host_.connectionStatus() == ConnectionStatus::Standby) {
            log::multipeer().log("Idle grace period elapsed, closing window");
            host_.setShouldCloseWindow(true);
        }
    });
}

} // namespace peerkit
