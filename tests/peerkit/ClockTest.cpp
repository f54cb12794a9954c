/*
 * Runs the system clock on the real Qt event loop and checks that a task fires once, no sooner
 * than its delay, and not at all once cancelled.
 */
#include "platform/peer/Clock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(SystemClock, RunsTasksOnceUnlessCancelled) {
    auto clock = platform::peer::Clock::system();
    int ran = 0, cancelled = 0;
    const auto start = clock->uptime();
    platform::peer::TaskHandle kept = clock->schedule(20ms, [&] { ++ran; });
    platform::peer::TaskHandle dropped = clock->schedule(10ms, [&] { ++cancelled; });
    dropped.cancel();
    // A task that lets go of its own handle while it runs.
    platform::peer::TaskHandle self;
    int selfRan = 0;
    self = clock->schedule(0ms, [&] {
        // The closure has to outlive its handle here, because the next line still uses its
        // captures.
        self = platform::peer::TaskHandle();
        ++selfRan;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 1 && selfRan == 1; }, 5000));
    EXPECT_GE(clock->uptime() - start, 20ms);
    // Time for a repeated or cancelled task to show itself.
    QTest::qWait(50);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(cancelled, 0);
}

} // namespace
