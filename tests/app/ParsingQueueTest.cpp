/*
 * Feeds papers to the parsing queue and checks which it takes at once, which wait for its timer,
 * and how the timer, the pending mark and the head-only flag follow. enqueue() queues its papers
 * in a later turn of the event loop, so the tests call processEvents() before they look at the
 * queue. Where papers have to wait, makeBusy() comes first. Whether the queue is idle follows the
 * fixture's clock `now`, while its timer runs in real time.
 */
#include "ImportFixture.h"

#include <QElapsedTimer>

using app::Paper;
using app::ParsingManager;
namespace notification = common::notification;

class ParsingQueue : public ImportLibrary {
protected:
    Paper* filePaper(const QString& title) {
        Paper* made = paper(title);
        made->setUrl(QUrl::fromLocalFile(folder + QStringLiteral("/missing-") + title + ".html"));
        return made;
    }
    // A paper the queue has just parsed, so that the next call finds it busy.
    void makeBusy() {
        // Needs an idle queue, or the paper would wait and the list would not be empty. A failed
        // ASSERT leaves only this helper, not the test that called it.
        queue().enqueue({paper(QStringLiteral("first"))}, false);
        QCoreApplication::processEvents();
        ASSERT_TRUE(queue().lastImportTime().isValid());
        ASSERT_TRUE(queue().queuedPaperIDs().isEmpty());
    }
};

TEST_F(ParsingQueue, AfterAnIdleMinuteTheFirstPaperGoesAtOnceAndTheOthersOneATick) {
    setSetting(common::settings::importThrottle(), 1.0);
    makeBusy();
    // makeBusy() left the last import at the old `now`; 61 s later lies just past the idle minute.
    now = now.addSecs(61);
    const QList<Paper*> five = {paper("1"), paper("2"), paper("3"), paper("4"), paper("5")};
    QElapsedTimer clock; // started before the queue's timer, so it never reads short
    clock.start();
    queue().enqueue(five, false);
    QCoreApplication::processEvents();
    ASSERT_EQ(queue().queuedPaperIDs().size(), 4); // the first at once
    ASSERT_TRUE(queue().timer());
    EXPECT_EQ(queue().timer()->interval(), 1000);
    EXPECT_EQ(queue().queuedPaperIDs().first(), five[1]->objectID());

    QList<qsizetype> leftAtTick;
    QList<qint64> tickAt;
    // Qt calls slots in the order they were connected, so this one runs after the queue has taken
    // its paper and reads what is left: 4 waiting papers give 3, 2, 1, 0.
    QObject::connect(queue().timer(), &QTimer::timeout, &observer, [&] {
        leftAtTick << queue().queuedPaperIDs().size();
        tickAt << clock.elapsed();
    });
    ASSERT_TRUE(waitFor([&] { return !queue().timer(); }));
    EXPECT_EQ(leftAtTick, (QList<qsizetype>{3, 2, 1, 0}));
    // Only a lower bound is checked, so a slow machine does not fail it: tick 0 comes at 950 ms or
    // later, tick 3 at 3950 ms or later.
    for (int i = 0; i < tickAt.size(); ++i)
        // Qt's coarse timers may fire up to 5 % of their interval early.
        EXPECT_GE(tickAt[i], (i + 1) * 1000 - 50) << "tick " << i;
}

TEST_F(ParsingQueue, ACaptureOrAFirstFilePaperIsTakenAtOnceWhileBusy) {
    makeBusy();
    const struct {
        const char* name;
        std::function<void()> enqueue;
        qsizetype waitingAfter;
        const char* headAfter; // title of the paper at the head, or "-"
    } cases[] = {
        {"a plain paper waits", [&] { queue().enqueue({paper("plain")}, false); }, 1, "plain"},
        {"a first file paper goes at once",
         [&] {
             queue().enqueue({filePaper("file"), paper("after file")}, false);
         },
         1, "after file"},
        {"a later file paper waits",
         [&] {
             // Here the file paper is second, behind a plain one, so both wait.
             queue().enqueue({paper("before"), filePaper("later file")}, false);
         },
         2, "before"},
        {"a capture takes the head, not itself",
         [&] {
             queue().enqueue({paper("waiting")}, false);
             QCoreApplication::processEvents();
             // The capture lets one paper go, and that is the one at the head: "waiting" leaves
             // and "captured" stays.
             queue().enqueue(*paper("captured"), QUrl::fromLocalFile(captureFile("<html>")));
         },
         1, "captured"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QList<platform::ManagedObjectID> before = queue().queuedPaperIDs();
        // Walks a copy of the IDs, as dequeue() changes the queue. Each row thus starts with
        // nothing waiting, but with a queue that is still busy.
        for (const platform::ManagedObjectID& id : before)
            queue().dequeue({app::paper(*context, id)});
        row.enqueue();
        QCoreApplication::processEvents();
        ASSERT_EQ(queue().queuedPaperIDs().size(), row.waitingAfter);
        EXPECT_EQ(app::paper(*context, queue().queuedPaperIDs().first())->title(),
                  QString::fromUtf8(row.headAfter));
    }
}

TEST_F(ParsingQueue, TheLastCallDecidesHeadOnlyAndAnEmptyCallStillPosts) {
    queue().enqueue({}, false); // idle: parses at once, with nothing to take
    EXPECT_FALSE(queue().lastImportTime().isValid());
    QCoreApplication::processEvents();
    // One number is posted for each call, even an empty one; the two calls below are not merged
    // and add 1 each.
    EXPECT_EQ(counts, QList<int>{0});
    EXPECT_EQ(queue().lastImportTime(), now);
    EXPECT_FALSE(queue().timer());

    queue().enqueue({paper("a")}, true);
    EXPECT_TRUE(queue().ignoreHeadOnly()); // at once, before the papers are queued
    queue().enqueue({paper("b")}, false);
    EXPECT_FALSE(queue().ignoreHeadOnly());
    QCoreApplication::processEvents();
    EXPECT_EQ(counts, (QList<int>{0, 1, 1}));
    EXPECT_FALSE(queue().ignoreHeadOnly());
}

TEST_F(ParsingQueue, TheThrottleIsReadWhenTheTimerIsMadeAndNeverBelowASecond) {
    // Absent or unreadable values fall back to 20 s, and numbers below 1 s, negative ones too, are
    // raised to 1000 ms.
    const struct {
        const char* name;
        QVariant stored; // invalid: absent
        int intervalMs;
    } cases[] = {
        {"absent", {}, 20'000},        {"stored", 30.0, 30'000}, {"zero", 0.0, 1'000},
        {"negative", -5.0, 1'000},     {"fraction", 1.5, 1'500}, {"text", "soon", 20'000},
        {"half a second", 0.5, 1'000},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The value of the row before stays in the settings, so for an absent one the key has to
        // be removed.
        if (row.stored.isValid())
            setSetting(common::settings::importThrottle(), row.stored);
        else
            platform::UserDefaults::standard().removeObject(common::settings::importThrottle());
        EXPECT_EQ(ParsingManager::throttleInterval().count(), row.intervalMs);
    }

    setSetting(common::settings::importThrottle(), 30.0);
    makeBusy();
    Paper* waiting = paper("waiting");
    queue().enqueue({waiting}, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(queue().timer());
    setSetting(common::settings::importThrottle(), 40.0);
    // The running timer is kept for the new paper, so it stays at the 30 s read when it was made.
    queue().enqueue({paper("more")}, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(queue().timer()->interval(), 30'000);

    platform::LogCapture log;
    queue().dequeue({waiting});
    EXPECT_TRUE(queue().timer()); // one still waits
    queue().dequeue({app::paper(*context, queue().queuedPaperIDs().first())});
    EXPECT_FALSE(queue().timer());
    EXPECT_TRUE(log.contains(QStringLiteral("Parsing queue empty, disable timer")));
}

TEST_F(ParsingQueue, ThePendingStateFollowsTheQueueAndTheSamePaperCanWaitTwice) {
    makeBusy();
    Paper* twice = paper("twice");
    queue().enqueue({twice, twice}, false);
    EXPECT_FALSE(twice->importIsPending()); // queued in a later turn
    QCoreApplication::processEvents();
    EXPECT_TRUE(twice->importIsPending());
    EXPECT_EQ(twice->supplementaryData()->lastOpened(), now);
    EXPECT_EQ(queue().queuedPaperIDs().size(), 2);
    // One call removes both entries of the paper, and with them its pending mark.
    queue().dequeue({twice});
    EXPECT_FALSE(twice->importIsPending());
    EXPECT_TRUE(queue().queuedPaperIDs().isEmpty());
}
