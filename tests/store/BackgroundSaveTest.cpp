// A save in the background: the rows and reports of save(), its end told in a later turn, and no
// change taken while its rows are written.
#include "LibraryFileFixtures.h"
#include "LibraryModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace platform;
using namespace storetest;

namespace {

const QString title = QStringLiteral("title");

// What a save in the background told its caller, and what the context's did-save reported.
struct SaveEnds {
    explicit SaveEnds(ManagedObjectContext& context) {
        QObject::connect(
            &context, &ManagedObjectContext::didSave, &context,
            [this](const ObjectsChange& change) { reports.push_back(change); },
            Qt::DirectConnection);
    }
    void begin(ManagedObjectContext& context) {
        context.saveInBackground([this](std::exception_ptr failure) {
            ++told;
            this->failure = failure;
        });
    }
    // Turns the event loop until the end is told; false when it is not within a minute.
    bool wait() const {
        const QDeadlineTimer deadline(60'000);
        while (told == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return told > 0;
    }

    int told = 0;
    std::exception_ptr failure;
    std::vector<ObjectsChange> reports;
};

// The titles the file lacks ("-title") and those it holds beyond them ("+title").
QStringList differences(const QString& path, const QStringList& expected) {
    return testsupport::changedRows(expected, storedTitles(path));
}

// Papers titled "p0", "p1"… saved, then every one renamed "r0", "r1"…: a batch the save's thread
// takes a while over.
struct RenamedLibrary {
    static constexpr int count = 1500;

    RenamedLibrary() {
        for (int i = 0; i < count; ++i)
            papers << insertPaper(*context, QStringLiteral("p%1").arg(i));
        context->save();
        for (int i = 0; i < count; ++i)
            papers[i]->setText(title, QStringLiteral("r%1").arg(i));
    }
    // The papers' titles with the prefix, and more.
    static QStringList titled(const char* prefix, const QStringList& more = {}) {
        QStringList titles = more;
        for (int i = 0; i < count; ++i)
            titles << QString::fromLatin1(prefix) + QString::number(i);
        return titles;
    }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> context = file.open();
    QList<ManagedObject*> papers;
};

} // namespace

TEST(BackgroundSave, WritesWhatSaveWouldAndTellsItsEndInALaterTurn) {
    RenamedLibrary library;
    auto& [file, context, papers] = library;
    ManagedObject* added = insertPaper(*context, QStringLiteral("added"));
    ManagedObject* removed = papers.takeLast();
    context->deleteObject(removed);
    SaveEnds ends(*context);
    ends.begin(*context);
    EXPECT_EQ(ends.told, 0);
    EXPECT_TRUE(context->isSavingInBackground());

    ASSERT_TRUE(ends.wait());
    EXPECT_EQ(ends.told, 1);
    EXPECT_FALSE(ends.failure);
    EXPECT_FALSE(context->isSavingInBackground());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(papers[0]->isUpdated());
    ASSERT_EQ(ends.reports.size(), 1u);
    const ObjectsChange& report = ends.reports[0];
    EXPECT_EQ(report.updated, papers);
    EXPECT_EQ(report.changedKeys.value(papers[7]), QStringList{title});
    EXPECT_TRUE(report.inserted.contains(added));
    EXPECT_TRUE(report.deleted.contains(removed));
    QStringList expected = RenamedLibrary::titled("r", {QStringLiteral("added")});
    expected.removeOne(QStringLiteral("r%1").arg(library.count - 1));
    EXPECT_EQ(differences(file.path(), expected), QStringList());
}

// Each change waits until the rows are written and is then pending, for the next save: had it
// gone into the objects meanwhile, the save's end would have marked it saved, unwritten.
TEST(BackgroundSave, AChangeWhileTheRowsAreWrittenComesAfterTheSave) {
    struct Case {
        const char* name;
        std::function<void(ManagedObjectContext&, const QList<ManagedObject*>&)> change;
        std::function<void(QStringList&)> changedTitles; // of the file once saved again
    };
    const auto retitle = [](QStringList& titles) {
        titles.replace(titles.indexOf(QStringLiteral("r0")), QStringLiteral("later"));
    };
    const Case cases[] = {
        {"a write to an object being saved",
         [](ManagedObjectContext&, const QList<ManagedObject*>& papers) {
             papers[0]->setText(title, QStringLiteral("later"));
         },
         retitle},
        {"an insert",
         [](ManagedObjectContext& context, const QList<ManagedObject*>&) {
             insertPaper(context, QStringLiteral("later"));
         },
         [](QStringList& titles) { titles << QStringLiteral("later"); }},
        {"a deletion",
         [](ManagedObjectContext& context, const QList<ManagedObject*>& papers) {
             context.deleteObject(papers[0]);
         },
         [](QStringList& titles) { titles.removeOne(QStringLiteral("r0")); }},
        {"a child's push",
         [](ManagedObjectContext& context, const QList<ManagedObject*>& papers) {
             const auto child = context.newChildContext();
             const ManagedObjectID id = papers[0]->objectID();
             child->performAndWait([&] {
                 child->existingObject(id)->setText(title, QStringLiteral("later"));
                 child->save();
             });
         },
         retitle},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RenamedLibrary library;
        auto& [file, context, papers] = library;
        SaveEnds ends(*context);
        ends.begin(*context);
        test.change(*context, papers);
        ASSERT_TRUE(ends.wait());
        EXPECT_FALSE(ends.failure);
        EXPECT_TRUE(context->hasChanges());
        EXPECT_EQ(differences(file.path(), RenamedLibrary::titled("r")), QStringList());
        context->save();
        EXPECT_FALSE(context->hasChanges());
        QStringList expected = RenamedLibrary::titled("r");
        test.changedTitles(expected);
        EXPECT_EQ(differences(file.path(), expected), QStringList());
    }
}

TEST(BackgroundSave, AFailedSaveChangesNothingAndIsToldToItsCaller) {
    RenamedLibrary library;
    auto& [file, context, papers] = library;
    context->persistentStore().limitValueLength(100);
    papers[3]->setText(title, QString(200, u'x'));
    SaveEnds ends(*context);
    ends.begin(*context);
    ASSERT_TRUE(ends.wait());
    try {
        std::rethrow_exception(ends.failure);
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::SaveFailed);
    } catch (...) {
        FAIL() << "no store error";
    }
    EXPECT_TRUE(ends.reports.empty());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(papers[0]->isUpdated());
    EXPECT_EQ(differences(file.path(), RenamedLibrary::titled("p")), QStringList());

    context->persistentStore().limitValueLength(1000);
    context->save();
    QStringList expected = RenamedLibrary::titled("r");
    expected.replace(expected.indexOf(QStringLiteral("r3")), QString(200, u'x'));
    EXPECT_EQ(differences(file.path(), expected), QStringList());
}

// A save() meanwhile ends the save under way first, announced and told in their order, then
// saves what came after it; the late turn of the first then finds nothing to do.
TEST(BackgroundSave, ASaveMeanwhileEndsTheOneUnderWayFirst) {
    RenamedLibrary library;
    auto& [file, context, papers] = library;
    SaveEnds ends(*context);
    ends.begin(*context);
    ManagedObject* later = insertPaper(*context, QStringLiteral("later"));
    context->save();
    EXPECT_EQ(ends.told, 1);
    EXPECT_FALSE(ends.failure);
    ASSERT_EQ(ends.reports.size(), 2u);
    EXPECT_EQ(ends.reports[0].updated, papers);
    EXPECT_TRUE(ends.reports[1].inserted.contains(later));
    EXPECT_FALSE(context->hasChanges());
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.told, 1);
    EXPECT_EQ(ends.reports.size(), 2u);
    EXPECT_EQ(differences(file.path(), RenamedLibrary::titled("r", {QStringLiteral("later")})),
              QStringList());
}

// A context that goes meanwhile waits for the rows: the file holds the save whole.
TEST(BackgroundSave, AContextThatGoesMeanwhileLeavesTheSaveWhole) {
    RenamedLibrary library;
    auto& [file, context, papers] = library;
    SaveEnds ends(*context);
    ends.begin(*context);
    papers.clear();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.told, 0);
    EXPECT_EQ(differences(file.path(), RenamedLibrary::titled("r")), QStringList());
}

// The saved deletions of a large save leave the context over several turns; until the last they
// stay pending, and a change meanwhile ends the save at once. Either way each object is released
// whole: undone, every paper comes back as a row again.
TEST(BackgroundSave, ALargeDeletionEndsOverSeveralTurnsAndUndoesWhole) {
    constexpr int count = 45000; // some parts of the end's
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "an insert once the rows are gone" : "left to end");
        LibraryFile file;
        const auto context = file.open();
        QList<ManagedObject*> papers;
        for (int i = 0; i < count; ++i)
            papers << insertPaper(*context, QStringLiteral("p%1").arg(i));
        context->save();
        context->setUndoManager(std::make_unique<UndoManager>());
        UndoManager& undo = *context->undoManager();
        context->deleteObjects(papers);
        context->processPendingChanges();
        SaveEnds ends(*context);
        ends.begin(*context);
        if (changedMeanwhile) {
            const QDeadlineTimer deadline(60'000);
            while (!storedTitles(file.path()).isEmpty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            insertPaper(*context, QStringLiteral("later"));
            // The change ended the save at once: no deletion is pending. Its caller is told in
            // a later turn, as ever.
            EXPECT_EQ(context->deletedObjects().size(), 0);
        }
        ASSERT_TRUE(ends.wait());
        EXPECT_FALSE(ends.failure);
        ASSERT_EQ(ends.reports.size(), 1u);
        const QList<ManagedObject*>& deleted = ends.reports[0].deleted;
        EXPECT_EQ(std::count_if(deleted.cbegin(), deleted.cend(),
                                [](const ManagedObject* object) {
                                    return object->entity().name() == QStringLiteral("Paper");
                                }),
                  count);
        EXPECT_EQ(context->deletedObjects().size(), 0);
        EXPECT_EQ(storedTitles(file.path()), QStringList());
        if (changedMeanwhile) undo.undo(); // the insert
        undo.undo();
        context->save();
        EXPECT_EQ(storedTitles(file.path()).size(), count);
        EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), count);
    }
}
