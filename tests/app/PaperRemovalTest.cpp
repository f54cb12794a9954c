/*
 * Checks what removing selected papers does, from the confirmation alert to the files in the
 * Trash. Most tests replace the alert with a scripted answer, while one meets the real modal alert
 * and answers it from a timer. The fixture records the services called and the notifications
 * posted, so their order and arguments can be compared after removeSelectedPapers() returns. The
 * removal itself saves nothing: files leave the disk only after the context is saved and the
 * deletion queue has run.
 */
#include "PapersTableFixture.h"

#include "TestPdf.h"

#include "app/import/DuplicateDetector.h"
#include "app/stack/CoreDataStack.h"
#include "app/stack/PDFAdding.h"

#include "basekit/Trash.h"
#include "common/ImportTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using app::Paper;
namespace notification = common::notification;

namespace {

class PaperRemovalTest : public PapersTable {
protected:
    // Answers the alert as told and keeps its texts.
    void answer(bool deletes) {
        // The callback stands in for showing the alert: it gets the finished message box, and its
        // return value is taken as the user's choice. Texts add up over several removals, while
        // the buttons are those of the last alert.
        array().setRemovalConfirmation([this, deletes](QMessageBox& alert) {
            shown << alert.text() + QStringLiteral(" | ") + alert.informativeText();
            QStringList buttons;
            for (const QAbstractButton* button : alert.buttons())
                buttons << button->text();
            buttonTexts = buttons;
            return deletes;
        });
    }

    QList<Paper*> papers(int count) {
        QList<Paper*> made;
        for (int i = 0; i < count; ++i)
            made << paper(QStringLiteral("P%1").arg(i));
        return made;
    }

    QStringList shown, buttonTexts;
};

TEST_F(PaperRemovalTest, TheAlertNamesTheCountAndCancelChangesNothing) {
    const QList<Paper*> three = papers(3);
    answer(false);
    // One paper, then three, to cover both "1 paper" and "3 papers". The second alert still counts
    // three because the first was cancelled.
    select({three[0]});
    library->removeSelectedPapers();
    select(three);
    library->removeSelectedPapers();
    EXPECT_EQ(shown,
              (QStringList{"Delete Papers | Are you sure you want to delete 1 paper from your "
                           "library?\n\nThis can not be undone.",
                           "Delete Papers | Are you sure you want to delete 3 papers from your "
                           "library?\n\nThis can not be undone."}));
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Delete")));
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(array().arrangedObjects().size(), 3);
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_TRUE(dequeued.isEmpty());
    EXPECT_TRUE(cleanedUp.isEmpty());
    EXPECT_TRUE(context->deletedObjects().isEmpty());
}

// The alert as the user meets it: Escape and closing the window keep the papers; only Delete
// removes them.
TEST_F(PaperRemovalTest, TheRealAlertDeletesOnlyWhenDeleteIsClicked) {
    const QList<Paper*> two = papers(2);
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        // Papers left after the case. The cases share the same two papers, so Delete has to come
        // last: the first two need the selected paper to survive.
        qsizetype left;
    };
    const Case cases[] = {
        {"Escape", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }, 2},
        {"close", [](QMessageBox& alert) { alert.close(); }, 2},
        {"Delete",
         [](QMessageBox& alert) {
             for (QAbstractButton* button : alert.buttons())
                 if (button->text() == QStringLiteral("Delete")) button->click();
         },
         1},
    };
    for (const Case& c : cases) {
        select({two[0]});
        bool answered = false;
        QTimer poll;
        // removeSelectedPapers() blocks while the alert is open, so the answer must come from its
        // nested event loop, where this timer keeps firing. The flag keeps later ticks from
        // answering twice.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || answered) return;
            answered = true;
            c.answer(*alert);
        });
        poll.start(10);
        library->removeSelectedPapers();
        poll.stop();
        EXPECT_TRUE(answered) << c.name;
        EXPECT_EQ(array().arrangedObjects().size(), c.left) << c.name;
    }
    EXPECT_EQ(array().arrangedObjects(), QList<platform::ManagedObject*>{two[1]});
}

TEST_F(PaperRemovalTest, DeleteDequeuesCleansUpPostsInOrderAndTrashesPDFsOnSave) {
    const QList<Paper*> three = papers(3);
    // Only one of the two papers to be removed has a PDF, so the removal meets both kinds.
    ASSERT_TRUE(app::addPDF(*context, three[2], testsupport::makePdf({}, {"gone"})));
    // The path is kept now because the record that knows it is about to be deleted.
    const QString stored = three[2]->pdfsArray().first()->fileURL()->toLocalFile();
    context->save();
    answer(true);
    select({three[0], three[2]});
    library->removeSelectedPapers();

    EXPECT_EQ(dequeued, (QList<QList<Paper*>>{{three[0], three[2]}}));
    EXPECT_EQ(cleanedUp, dequeued);
    // Two papers are removed, so the download notice comes twice, before the single tag and paper
    // notices.
    EXPECT_EQ(posts, (QStringList{notification::finishedAnHTMLDownload(),
                                  notification::finishedAnHTMLDownload(),
                                  notification::tagUpdated(), notification::paperDeleted()}));
    EXPECT_EQ(array().arrangedObjects(), QList<platform::ManagedObject*>{three[1]});
    EXPECT_TRUE(QFile::exists(stored)); // nothing is saved by the removal
    context->save();
    // Waits for the queued file work. Without it the check below could run while the file is still
    // in place.
    app::CoreDataStack::shared().fileDeletionQueue().drain(); // files are trashed off the save
    EXPECT_FALSE(QFile::exists(stored));
    // The Trash stamps each name with the time it was trashed.
    EXPECT_EQ(QDir(basekit::Trash::homeTrashPath() + QStringLiteral("/files"))
                  .entryList({QFileInfo(stored).completeBaseName() + QStringLiteral(" (*).pdf")},
                             QDir::Files)
                  .size(),
              1);
    QCoreApplication::sendPostedEvents();
}

TEST_F(PaperRemovalTest, RemovingOneOfTwoDuplicatesTakesTheOtherOutOfTheTag) {
    // The services are given by position, and only the fourth, the clean-up, is filled in. It runs
    // the real duplicate clean-up in place of the fixture's recorder.
    library->setServices(app::PapersTableServices{
        {},
        {},
        {},
        [](const QList<Paper*>& removed, platform::ManagedObjectContext& child) {
            app::cleanUpDuplicates(removed, child);
        },
        {},
        {},
        {}});
    answer(true);
    app::Tag* duplicates = tag(common::texts::duplicatesTagLabel());
    const QList<Paper*> two = papers(2);
    for (Paper* each : two)
        each->addTags({duplicates});
    context->save();
    select({two[0]});
    library->removeSelectedPapers();
    QElapsedTimer clock;
    clock.start();
    // The clean-up reaches this context some time after the removal returns, so events are
    // processed until the tag is empty or 20 seconds have passed. A paper left without its twin is
    // no longer a duplicate.
    while (!duplicates->paperSet().isEmpty() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(two[1]->tagSet().contains(duplicates));
}

} // namespace
