#include "LibraryModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace platform;
using namespace storetest;

// Eight long-lived child contexts insert and then edit 10,000 papers between them, all tagging
// them with one shared tag, while the main thread keeps reading the view context. Nothing may
// be lost: every paper arrives, every edit wins, the shared tag holds every paper. The
// thread-sanitizer run of this test is described in the store's README notes.
TEST(StoreConcurrency, EightChildrenAndAReadingMainThreadLoseNothing) {
    constexpr int children = 8;
    constexpr int perChild = 1250;
    constexpr int batch = 125;
    LibraryFile file;
    auto view = file.open();
    const ManagedObjectID tagID = insertTag(*view, QStringLiteral("shared"))->objectID();
    view->save();

    std::atomic<int> finished = 0;
    std::atomic<bool> failed = false;
    std::vector<std::shared_ptr<ManagedObjectContext>> workers;
    for (int worker = 0; worker < children; ++worker) {
        auto child = view->newChildContext();
        workers.push_back(child);
        child->perform([child, worker, tagID, &finished, &failed] {
            try {
                ManagedObject* tag = child->existingObject(tagID);
                for (int start = 0; start < perChild; start += batch) {
                    QList<ManagedObject*> made;
                    for (int i = start; i < start + batch; ++i) {
                        ManagedObject* paper =
                            insertPaper(*child, QStringLiteral("%1-%2").arg(worker).arg(i));
                        paper->setText(QStringLiteral("journal"), QStringLiteral("first"));
                        paper->addObject(QStringLiteral("tags"), tag);
                        made << paper;
                    }
                    child->save();
                    for (ManagedObject* paper : made)
                        paper->setText(QStringLiteral("journal"), QStringLiteral("edited"));
                    child->save();
                }
            } catch (const StoreError&) {
                failed = true;
            }
            ++finished;
        });
    }

    qsizetype seen = 0;
    bool neverShrank = true;
    QElapsedTimer timer;
    timer.start();
    while (finished < children && timer.elapsed() < 120000) {
        QCoreApplication::processEvents();
        const auto papers = view->fetch(
            FetchRequest(QStringLiteral("Paper"), Predicate::isNotNil(QStringLiteral("title"))));
        neverShrank = neverShrank && papers.size() >= seen;
        seen = papers.size();
        if (!papers.isEmpty()) (void)papers.last()->text(QStringLiteral("journal"));
        // Read like a window does, between events: a reader that never lets go of the view
        // context would starve the pushes on a loaded machine.
        QThread::msleep(2);
    }
    ASSERT_EQ(finished, children) << "the children did not finish";
    EXPECT_FALSE(failed);
    EXPECT_TRUE(neverShrank);
    workers.clear();

    const auto check = [&](ManagedObjectContext& context) {
        const auto papers = context.fetch(FetchRequest(QStringLiteral("Paper")));
        EXPECT_EQ(papers.size(), children * perChild);
        EXPECT_EQ(context.count(FetchRequest(
                      QStringLiteral("Paper"),
                      Predicate::equal(QStringLiteral("journal"), QStringLiteral("edited")))),
                  children * perChild);
        EXPECT_EQ(context.existingObject(tagID)->objectCount(QStringLiteral("papers")),
                  children * perChild);
        EXPECT_EQ(context.count(FetchRequest(QStringLiteral("Supplementary"),
                                             Predicate::isNotNil(QStringLiteral("paper")))),
                  children * perChild);
    };
    check(*view);
    view->save();
    auto reopened = file.open();
    check(*reopened);
}

// The main thread filters a large list on several threads while four child contexts rename
// their share of the papers and push: a filter sees each push whole or not at all, so the
// count of renamed papers never shrinks and ends at all of them.
TEST(StoreConcurrency, LargeFiltersWhileChildrenPush) {
    constexpr int children = 4;
    constexpr int papers = 4000;
    constexpr int batch = 100;
    LibraryFile file;
    auto view = file.open();
    for (int i = 0; i < papers; ++i)
        insertPaper(*view, QStringLiteral("old %1").arg(i));
    view->save();
    const QList<ManagedObject*> all = view->fetch(FetchRequest(QStringLiteral("Paper")));
    QList<ManagedObjectID> ids;
    for (const ManagedObject* paper : all)
        ids << paper->objectID();

    std::atomic<int> finished = 0;
    std::vector<std::shared_ptr<ManagedObjectContext>> workers;
    for (int worker = 0; worker < children; ++worker) {
        auto child = view->newChildContext();
        workers.push_back(child);
        child->perform([child, worker, &ids, &finished] {
            for (int start = worker; start < papers; start += children * batch) {
                for (int i = start; i < std::min(int{papers}, start + children * batch);
                     i += children)
                    child->existingObject(ids[i])->setText(QStringLiteral("title"),
                                                           QStringLiteral("new %1").arg(i));
                child->save();
            }
            ++finished;
        });
    }

    const Predicate renamed =
        Predicate::compare(QStringLiteral("title"), Predicate::Operator::BeginsWith,
                           QStringLiteral("NEW"), Predicate::CaseInsensitive) ||
        Predicate::compare(QStringLiteral("supplementaryData.notes"), Predicate::Operator::Contains,
                           QStringLiteral("new"), Predicate::CaseInsensitive);
    qsizetype seen = 0;
    bool neverShrank = true;
    QElapsedTimer timer;
    timer.start();
    while (finished < children && timer.elapsed() < 120000) {
        QCoreApplication::processEvents();
        const qsizetype now = view->filtered(all, renamed).size();
        neverShrank = neverShrank && now >= seen;
        seen = now;
        QThread::msleep(1);
    }
    ASSERT_EQ(finished, children) << "the children did not finish";
    workers.clear();
    EXPECT_TRUE(neverShrank);
    EXPECT_EQ(view->filtered(all, renamed).size(), papers);
}
