/*
 * Exercises the shared NotificationCenter: observers are registered for an owner object and a
 * name, and a post reaches those registered under that name. A post from the main thread calls
 * them before it returns, while one from another thread waits for the main thread's event loop.
 * The centre is shared by the tests, so each relies on its owners' destruction to remove its
 * observers.
 */
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, PostFromAWorkerReachesTheObserverOnTheMainThread) {
    auto& center = NotificationCenter::defaultCenter();
    QObject owner;
    QList<QThread*> threads;
    QList<QVariantMap> infos;
    center.addObserver(&owner, "Tag_Toggled", [&](const Notification& n) {
        threads << QThread::currentThread();
        infos << n.userInfo;
    });

    std::thread worker([&] { center.post("Tag_Toggled", {{"count", 3}}); });
    worker.join();
    // The worker has been joined, so the post is over, yet the event loop has not run since.
    EXPECT_TRUE(threads.isEmpty()) << "delivery is queued to the main thread";
    // Runs the event loop until the size matches or the time is up, which lets the queued delivery
    // through.
    QTRY_COMPARE(threads.size(), 1);
    EXPECT_EQ(threads.first(), QCoreApplication::instance()->thread());
    EXPECT_EQ(infos.first().value("count").toInt(), 3);
}

TEST(NotificationCenter, MainThreadPostsDeliverAtOnceAndOnlyByName) {
    auto& center = NotificationCenter::defaultCenter();
    QObject owner;
    int toggled = 0, updated = 0;
    center.addObserver(&owner, "Tag_Toggled", [&](const Notification&) { ++toggled; });
    center.addObserver(&owner, "Tag_Updated", [&](const Notification&) { ++updated; });
    center.post("Tag_Toggled");
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(updated, 0);
    // Removes the owner's observer for this one name; the one for Tag_Updated must keep working.
    center.removeObserver(&owner, "Tag_Toggled");
    center.post("Tag_Toggled");
    center.post("Tag_Updated");
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(updated, 1);
}

TEST(NotificationCenter, ObserverGoesAwayWithItsOwner) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        QObject owner;
        center.addObserver(&owner, "Refresh_Library", [&](const Notification&) { ++calls; });
        center.post("Refresh_Library");
    }
    center.post("Refresh_Library");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingNotified) {
    auto& center = NotificationCenter::defaultCenter();
    auto first = std::make_unique<QObject>();
    QObject second;
    int secondCalls = 0;
    // Destroys the owner, and with it this registration, from inside the running callback; the
    // observer after it must still be called.
    center.addObserver(first.get(), "Reset_View", [&](const Notification&) { first.reset(); });
    center.addObserver(&second, "Reset_View", [&](const Notification&) { ++secondCalls; });
    center.post("Reset_View");
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(secondCalls, 1);
}
