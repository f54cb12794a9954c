/*
 * Runs the transfer loops against a fake host on a virtual clock, so minutes pass at once and
 * deadlines can be checked to the second. The loops read the host's status, remotes and idle start
 * through its interface and act by calling it back. A test sets the host's fields, advances the
 * clock and reads what those calls left behind. Host and loops must share one clock, since ages
 * and deadlines are worked out from the dates the host gives.
 */
#include "peerkit/TransferLoops.h"

#include "platform/log/Logger.h"
#include "platform/peer/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using peerkit::ConnectionStatus;
using peerkit::RemoteMediaLibrary;
using platform::peer::PeerID;

// Answers from plain fields that a test may change between two ticks, and records the calls the
// loops make on it.
class Host : public peerkit::TransferLoopsHost {
public:
    ConnectionStatus connectionStatus() const override { return status; }
    bool remoteIsConnected(const RemoteMediaLibrary& remote) const override {
        // An empty optional equals no remote, so nothing counts as connected until a test sets it.
        return connected == remote;
    }
    bool remoteIsHeard(const RemoteMediaLibrary& remote) const override {
        return heard.contains(remote);
    }
    QList<RemoteMediaLibrary> remoteLibraries() const override { return libraries; }
    void replaceRemoteLibraries(const QList<RemoteMediaLibrary>& value) override {
        libraries = value;
        ++announcements;
    }
    std::optional<QDateTime> idleSince() const override { return idle; }
    void setShouldCloseWindow(bool value) override { shouldClose = value; }
    void restartBrowsing() override { restarts << clockSeconds(); }

    // Whole seconds of virtual time since the clock was made, so restarts can be compared with
    // exact figures.
    qint64 clockSeconds() const { return clock->uptime().count() / 1000; }

    std::shared_ptr<platform::peer::VirtualClock> clock =
        platform::peer::VirtualClock::create(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ConnectionStatus status = ConnectionStatus::Standby;
    std::optional<RemoteMediaLibrary> connected;
    QList<RemoteMediaLibrary> heard;
    QList<RemoteMediaLibrary> libraries;
    int announcements = 0;
    std::optional<QDateTime> idle;
    bool shouldClose = false;
    QList<qint64> restarts;
};

class Loops : public ::testing::Test {
protected:
    RemoteMediaLibrary remote(const QString& label, qint64 secondsAgo) {
        return RemoteMediaLibrary{PeerID(label), label, peerkit::DeviceType::Mac,
                                  host.clock->now().addSecs(-secondsAgo)};
    }
    QStringList labels() const {
        QStringList out;
        for (const auto& library : host.libraries)
            out << library.label;
        return out;
    }

    // Declared before the loops, which are built on it, and so destroyed after them.
    Host host;
    peerkit::TransferLoops loops{host, host.clock};
};

TEST_F(Loops, RestartsBrowsingEveryThirtySecondsOnlyInStandby) {
    loops.startBrowserRefreshLoop();
    host.clock->advance(29s);
    EXPECT_TRUE(host.restarts.isEmpty());
    // This one advance reaches 90 s and runs three ticks, each recorded at its own time.
    host.clock->advance(61s);
    EXPECT_EQ(host.restarts, (QList<qint64>{30, 60, 90}));
    host.status = ConnectionStatus::Connected;
    // The ticks at 120 s and 150 s do nothing while connected, but the loop goes on, so standby
    // brings the next restart at 180 s.
    host.clock->advance(60s);
    EXPECT_EQ(host.restarts.size(), 3);
    host.status = ConnectionStatus::Standby;
    host.clock->advance(30s);
    EXPECT_EQ(host.restarts.last(), 180);
    // A restart of the loop starts its interval anew.
    loops.startBrowserRefreshLoop();
    host.clock->advance(29s);
    EXPECT_EQ(host.restarts.size(), 4);
    loops.stopBrowserRefreshLoop();
    host.clock->advance(60s);
    EXPECT_EQ(host.restarts.size(), 4);
}

TEST_F(Loops, PrunesRemotesUnseenForMoreThanSixtyTwoSeconds) {
    host.libraries = {remote("fresh", 61), remote("edge", 62), remote("stale", 63),
                      remote("connected", 500)};
    host.connected = host.libraries.last();
    loops.pruneZombies();
    // The limit itself is kept: 62 s stays, 63 s goes, and the connected remote stays at 500 s.
    EXPECT_EQ(labels(), (QStringList{"fresh", "edge", "connected"}));
    EXPECT_EQ(host.announcements, 1);
    // A pass that removes nothing still tells the observers.
    loops.pruneZombies();
    EXPECT_EQ(host.announcements, 2);
    EXPECT_EQ(labels().size(), 3);
}

// Discovery reports a remote once and then hears it for as long as it beacons: a pass dates a
// remote still heard now, so its row outlives the age, and goes 62 s after its beacons stopped.
TEST_F(Loops, ARemoteStillHeardIsSeenAtEachPass) {
    // Both are past the limit, but only the first is heard, so the pass dates it now and drops the
    // other.
    host.libraries = {remote("beaconing", 500), remote("stale", 63)};
    host.heard = {host.libraries.first()};
    loops.pruneZombies();
    ASSERT_EQ(labels(), QStringList{"beaconing"});
    EXPECT_EQ(host.libraries.first().lastSeen, host.clock->now());
    host.heard.clear();
    // The age counts from the date the last pass gave: 62 s is still within the limit, 63 s is
    // not.
    host.clock->advance(62s);
    loops.pruneZombies();
    EXPECT_EQ(labels(), QStringList{"beaconing"});
    host.clock->advance(1s);
    loops.pruneZombies();
    EXPECT_TRUE(labels().isEmpty());
}

TEST_F(Loops, PruneLoopRunsEveryFiveSecondsInEveryStatus) {
    host.status = ConnectionStatus::Transferring;
    host.libraries = {remote("a", 55)};
    loops.startZombiePruneLoop();
    host.clock->advance(4s);
    EXPECT_EQ(host.announcements, 0);
    host.clock->advance(1s);
    EXPECT_EQ(host.announcements, 1);
    EXPECT_EQ(labels(), QStringList{"a"});
    host.clock->advance(5s); // 65 s old now
    EXPECT_EQ(host.announcements, 2);
    EXPECT_TRUE(host.libraries.isEmpty());
}

TEST_F(Loops, IdleShutdownCountsFromTheStartOfTheIdlePeriod) {
    const struct {
        // Out of a grace period of 600 s, 100 s idle leaves 500 s, and 700 s leaves 0 rather than
        // a negative wait.
        qint64 idleSecondsAgo;
        const char* logged;
        std::chrono::seconds closesAfter;
    } cases[] = {{100, "Window unfocused, idle shutdown in 500s", 500s},
                 {700, "Window unfocused, idle shutdown in 0s", 0s}};
    for (const auto& c : cases) {
        // Each case has a host and clock of its own, hiding the fixture's, so no deadline or flag
        // carries over.
        Host host;
        peerkit::TransferLoops loops(host, host.clock);
        host.idle = host.clock->now().addSecs(-c.idleSecondsAgo);
        platform::LogCapture capture;
        loops.windowFocusChanged(false);
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.logged))) << c.idleSecondsAgo;
        if (c.closesAfter > 0s) {
            host.clock->advance(c.closesAfter - 1s);
            EXPECT_FALSE(host.shouldClose);
        }
        host.clock->advance(1s);
        EXPECT_TRUE(host.shouldClose) << c.idleSecondsAgo;
        EXPECT_TRUE(capture.contains(QStringLiteral("Idle grace period elapsed, closing window")));
    }
}

TEST_F(Loops, FocusOrAConnectionKeepsTheWindowOpen) {
    host.idle = host.clock->now();
    loops.windowFocusChanged(false);
    host.clock->advance(300s);
    // Focus back, then lost again: the deadline stays 600 s after the same start.
    loops.windowFocusChanged(true);
    EXPECT_FALSE(loops.isIdleShutdownScheduled());
    host.clock->advance(100s);
    platform::LogCapture capture;
    loops.windowFocusChanged(false);
    EXPECT_TRUE(capture.contains(QStringLiteral("Window unfocused, idle shutdown in 200s")));
    // A connection made in the grace period leaves the window open at the deadline.
    host.status = ConnectionStatus::Connected;
    // This reaches 700 s, past the deadline at 600 s, where the task ended without closing the
    // window.
    host.clock->advance(300s);
    EXPECT_FALSE(host.shouldClose);
    EXPECT_FALSE(loops.isIdleShutdownScheduled());
    // Losing focus while connected schedules nothing.
    loops.windowFocusChanged(false);
    EXPECT_FALSE(loops.isIdleShutdownScheduled());
    // A disconnection later, still unfocused, starts a full period from then.
    host.status = ConnectionStatus::Standby;
    host.idle = host.clock->now();
    // Called directly, as the focus does not change here; the window has been unfocused since the
    // call above.
    loops.scheduleIdleShutdown();
    host.clock->advance(599s);
    EXPECT_FALSE(host.shouldClose);
    host.clock->advance(1s);
    EXPECT_TRUE(host.shouldClose);
}

TEST_F(Loops, TasksEndWithTheLoops) {
    {
        peerkit::TransferLoops scoped(host, host.clock);
        scoped.startBrowserRefreshLoop();
        scoped.startZombiePruneLoop();
        scoped.windowFocusChanged(false);
        // One task for each loop and one for the shutdown, which is scheduled though the host
        // gives no idle start; the fixture's own loops have started none.
        EXPECT_EQ(host.clock->pendingCount(), 3);
    }
    EXPECT_EQ(host.clock->pendingCount(), 0);
    // Longer than both intervals and the grace period, so a task left behind would have run.
    host.clock->advance(1000s);
    EXPECT_TRUE(host.restarts.isEmpty());
    EXPECT_FALSE(host.shouldClose);
}

} // namespace
