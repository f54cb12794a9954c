/*
 * Runs the library stack against real SQLite files: opening, saving by hand and by timer,
 * quitting, a full disk and a damaged file. A test typically puts papers into the view context,
 * saves or waits for a timed save, and then opens the same file again, since only a fresh read
 * shows what reached the disk. A stack built plainly inside a test run starts no timers, so tests
 * of timed saving use stackWithTimers, with a short period for the timer under test and an hour
 * for those that must stay out of it. Captured log texts show which work ran.
 */
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SaveFailureAlert.h"
#include "app/stack/CoreDataStack.h"

#include "GTestQtPrinters.h"
#include "LibraryFileFixtures.h"
#include "SmallDisk.h"
#include "StackFolders.h"
#include "TestEnvironment.h"

#include "platform/log/Logger.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using app::CoreDataStack;
using app::Paper;
using stacktest::freshFolder;
using stacktest::stackWithTimers;

namespace {

// A paper without a title adds an empty string instead of being left out, so the size of the list
// is also the number of papers fetched. Tests below rely on that when they compare only the size.
QStringList titles(platform::ManagedObjectContext& context) {
    QStringList found;
    // The cast is unchecked and rests on the request asking for the Paper entity only.
    for (platform::ManagedObject* object : context.fetch(Paper::fetchRequest()))
        found << static_cast<Paper*>(object)->title().value_or(QString());
    return found;
}

} // namespace

// The first stack lives in an inner block, so it is gone before the second one opens the folder.
// The title found at the end can then come only from the file.
TEST(CoreDataStack, OpensNothingUntilTheContainerIsReadThenReopensTheSameLibrary) {
    const QString folder = freshFolder();
    const QString storePath = folder + QStringLiteral("/Lumetra.sqlite");
    {
        // Must exist before the stack, because the constructor itself writes the line looked for
        // next.
        platform::LogCapture log;
        CoreDataStack stack(folder);
        EXPECT_TRUE(log.contains(
            QStringLiteral("Testing - don't set up CoreDataStack saving and purging")));
        EXPECT_FALSE(QFileInfo::exists(storePath));

        // This first read creates the file. Further reads must give the same object, hence the
        // comparison of addresses.
        app::PersistentContainer& container = stack.persistentContainer();
        EXPECT_EQ(&container, &stack.persistentContainer());
        EXPECT_EQ(container.storePath(), storePath);
        EXPECT_TRUE(QFileInfo::exists(storePath));
        EXPECT_TRUE(log.contains(QStringLiteral("Load store at \"") + storePath + u'"'));
        EXPECT_NE(container.viewContext().undoManager(), nullptr);
        EXPECT_TRUE(container.viewContext().automaticallyMergesChangesFromParent());

        // Without the clearing, a line from an earlier step could be taken for this save. With
        // nothing changed, the call must not log a save at all.
        log.clear();
        stack.saveMainContext();
        EXPECT_FALSE(log.contains(QStringLiteral("Saving main context")));

        container.viewContext()
            .insertObject<Paper>(Paper::entityName())
            ->setTitle(QStringLiteral("Kept"));
        stack.saveMainContext();
        EXPECT_TRUE(log.contains(QStringLiteral("Saving main context")));
        EXPECT_FALSE(container.viewContext().hasChanges());
    }
    CoreDataStack reopened(folder);
    EXPECT_EQ(titles(reopened.persistentContainer().viewContext()),
              QStringList{QStringLiteral("Kept")});
}

TEST(CoreDataStack, FileDeletionQueueIsOneSerialQueue) {
    CoreDataStack stack(freshFolder());
    EXPECT_EQ(&stack.fileDeletionQueue(), &stack.fileDeletionQueue());
    EXPECT_TRUE(CoreDataStack::fileDeletionQueueLabel().endsWith(QStringLiteral(".file-deletion")));
    // The list has no lock. That works because the queue runs one block at a time and drain()
    // comes before the list is read here. A queue running blocks side by side could mix up the
    // numbers.
    QList<int> order;
    for (int i = 0; i < 20; ++i)
        stack.fileDeletionQueue().async([&order, i] { order << i; });
    stack.fileDeletionQueue().drain();
    QList<int> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    EXPECT_EQ(order, expected);
}

// With XDG_DATA_HOME set to /tmp/h, the expected folder is /tmp/h/Lumetra.
TEST(CoreDataStack, StoreLiesInTheDataFolder) {
    EXPECT_EQ(app::PersistentContainer::defaultDirectoryURL(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lumetra"));
}

// Uses the shared stack in the default folder, not a folder of its own, so the file may hold
// papers from elsewhere in the run. The last check therefore looks for one title and not for an
// exact list.
TEST(CoreDataStack, ClosingTheWindowSavesTheSharedLibrary) {
    // Wired as the program wires it: closing the window asks the quit decision. Only the last
    // step is a stand-in: a real exit would end every later event loop of this test run.
    app::AppDelegate::Ports ports = app::AppDelegate::applicationPorts();
    bool quitAsked = false;
    ports.quit = [&quitAsked] { quitAsked = true; };
    app::AppDelegate delegate(ports);
    // Declared after the delegate and so destroyed before it: the close handler holds the delegate
    // by reference.
    app::MainWindow window;
    window.setCloseHandler([&delegate] { return delegate.libraryWindowShouldClose(); });
    window.show();
    app::PersistentContainer& container = CoreDataStack::shared().persistentContainer();
    EXPECT_EQ(container.storePath(),
              app::PersistentContainer::defaultDirectoryURL() + QStringLiteral("/Lumetra.sqlite"));
    container.viewContext()
        .insertObject<Paper>(Paper::entityName())
        ->setTitle(QStringLiteral("Saved on quit"));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(quitAsked);

    // A second, read-only context on the file while the shared stack still has it open. It sees
    // only what was committed, so an edit left in memory would fail the test.
    const auto reopened = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        container.storePath(), app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
    EXPECT_TRUE(titles(*reopened).contains(QStringLiteral("Saved on quit")));
}

TEST(CoreDataStack, TimersWaitWhileAModalDialogOrMenuIsOpenAndTickOnceAfter) {
    using namespace std::chrono_literals;
    // Both holders open without blocking: open() and popup() return at once, while exec() would
    // keep the test inside the dialog or menu until it closed.
    const std::function<std::unique_ptr<QWidget>()> holders[] = {
        [] {
            auto dialog = std::make_unique<QDialog>();
            dialog->open();
            return dialog;
        },
        [] {
            auto menu = std::make_unique<QMenu>();
            menu->addAction(QStringLiteral("Item"));
            menu->popup(QPoint(10, 10));
            return menu;
        },
    };
    for (const auto& hold : holders) {
        // At 20 ms a period, the 300 ms wait below spans about 15 periods of each timer. Every
        // holder gets a new stack, so nothing carries over from the dialog to the menu.
        const std::unique_ptr<CoreDataStack> stack = stackWithTimers({20ms, 20ms});
        platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
        std::unique_ptr<QWidget> holder = hold();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
        SCOPED_TRACE(holder->metaObject()->className());
        // Starts only once the holder is on screen. Housekeeping that ran between the making of
        // the stack and that moment is allowed and must not be counted.
        platform::LogCapture log;
        context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Pending"));

        QTest::qWait(300); // many ticks of both timers
        EXPECT_TRUE(context.hasChanges());
        EXPECT_FALSE(log.contains(QStringLiteral("Saving main context")));
        EXPECT_FALSE(log.contains(QStringLiteral("Perform housekeeping")));

        holder->close();
        QDeadlineTimer deadline(10'000);
        // The save and the housekeeping have timers of their own and may run in different passes,
        // so the loop waits for both. The deadline turns a missing tick into failed checks instead
        // of an endless loop.
        while ((context.hasChanges() || !log.contains(QStringLiteral("Perform housekeeping"))) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(context.hasChanges());
        EXPECT_TRUE(log.contains(QStringLiteral("Saving main context")));
        EXPECT_TRUE(log.contains(QStringLiteral("Perform housekeeping")));
    }
}

TEST(CoreDataStackDeathTest, StoreThatCannotBeOpenedEndsTheProgram) {
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, instead of going on from a bare fork, which is unreliable once other threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = freshFolder();
    // A directory stands where the database file belongs. SQLite cannot open it even as root,
    // whereas permission bits would not stop root.
    QDir().mkpath(folder + QStringLiteral("/Lumetra.sqlite"));
    EXPECT_DEATH(CoreDataStack(folder).persistentContainer(), "Unresolved error ");
}

// Edits are written a moment after they settle, not only every two minutes, so a crash loses
// seconds at most; but never while the user is typing.
TEST(CoreDataStack, SettledEditsAreSavedSoonButNotWhileTheUserTypes) {
    using namespace std::chrono_literals;
    // Only the third period, the wait after an edit, is short enough to save within this test.
    const std::unique_ptr<CoreDataStack> stack = stackWithTimers({1h, 1h, 1500ms});
    platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
    // The field belongs to no paper. Typing as such must hold the save back, not new changes in
    // the context.
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));

    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Settled"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }, 30000));

    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Typed"));
    // The 4000 ms of typing are more than twice the 1500 ms period. A save that took no notice of
    // the keys would come at about key 15.
    for (int key = 0; key < 40; ++key) { // four seconds of typing, a key each tenth
        QTest::keyClick(&field, Qt::Key_A);
        QTest::qWait(100);
        ASSERT_TRUE(context.hasChanges()) << "saved while typing, at key " << key;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }, 30000));
    const auto reopened = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        stack->persistentContainer().storePath(), app::libraryModel(),
        platform::SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(titles(*reopened).size(), 2);
}

// A full disk: the user is told once that the changes are not saved and why; every later save
// tries them again, and they reach the file once there is room.
TEST(CoreDataStack, AFailedSaveIsToldOnceAndTriedAgainUntilTheEditsReachTheFile) {
    using namespace std::chrono_literals;
    // Declared before the stack, so that the stack is destroyed first and the disk is unmounted
    // after it.
    SmallDisk disk;
    if (!disk.isMounted()) GTEST_SKIP() << "mounting a small disk needs root";
    const std::unique_ptr<CoreDataStack> stack =
        stackWithTimers({1h, 1h, 100ms}, disk.path() + QStringLiteral("/Lumetra"));
    QStringList told;
    QMessageBox* alert = nullptr;
    stack->setSaveFailureHandler(
        [&](const QString& reason) {
            told << reason;
            alert = app::showSaveFailureAlert(reason);
        },
        [] {});
    // Reading the container creates the store, which has to happen before the disk is filled.
    platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
    disk.fill();

    platform::LogCapture log;
    // Counts failed attempts from the log, apart from how often the user was told: the first
    // number grows while the second has to stay at one.
    const auto failures = [&log] {
        return log.texts(QStringLiteral("Core Data"))
            .filter(QStringLiteral("Unable to save core data scheduled timer: "))
            .size();
    };
    // The filler stops when a block of 4096 bytes no longer fits, while this title needs at least
    // 25 such blocks.
    const QString longTitle(100'000, u't'); // pages the full disk has no room for
    context.insertObject<Paper>(Paper::entityName())->setTitle(longTitle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures() == 1; }, 30000));
    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Second"));
    // At least two and not exactly two, since the stack may also try again without a new edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures() >= 2; }, 30000));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("full"))) << told[0].toStdString();
    EXPECT_TRUE(context.hasChanges());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    // A modal alert would stand in the way of the retries, because timed saves wait while a modal
    // dialog is open.
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Your changes could not be saved"));
    EXPECT_TRUE(alert->informativeText().contains(told[0]));
    alert->close();

    disk.free();
    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Third"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }, 30000));
    EXPECT_TRUE(log.contains(QStringLiteral("Saved the changes that could not be saved before")));
    EXPECT_EQ(told.size(), 1);
    const auto reopened = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        stack->persistentContainer().storePath(), app::libraryModel(),
        platform::SqliteDatabase::Mode::ReadOnly));
    // Three papers: the edits of the failed saves were neither lost nor written twice.
    EXPECT_EQ(titles(*reopened).size(), 3);
}

// A page of the papers table overwritten: the library is not shown as an empty one without a
// word. The user is told once that it is damaged and what to do; a paper added next (a link
// taken in) is not saved into it, and the file is left byte for byte as it was.
TEST(CoreDataStack, ADamagedLibraryIsToldAndLeftAsItIs) {
    using namespace std::chrono_literals;
    const QString folder = freshFolder();
    const QString storePath = folder + QStringLiteral("/Lumetra.sqlite");
    {
        CoreDataStack maker(folder);
        platform::ManagedObjectContext& context = maker.persistentContainer().viewContext();
        // The titles come to 77,800 characters, more than the largest page SQLite allows (65,536
        // bytes), so the table has to spread over several pages.
        for (int i = 0; i < 400; ++i)
            context.insertObject<Paper>(Paper::entityName())
                ->setTitle(QStringLiteral("paper %1 ").arg(i).repeated(20));
        maker.saveMainContext();
    }
    ASSERT_TRUE(testsupport::damageTablePage(storePath, Paper::entityName()));
    const auto bytes = [&storePath] {
        QFile file(storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Taken after the damage and before the next stack opens the file, so that a byte changed by
    // opening, reading, saving or closing would show.
    const QByteArray before = bytes();

    std::unique_ptr<CoreDataStack> stack = stackWithTimers({1h, 1h, 100ms}, folder);
    QStringList told;
    QMessageBox* alert = nullptr;
    // Both handlers are set before the container is read, so they are in place when the file is
    // first touched.
    stack->setTroubleHandler(
        [&](platform::PersistentStore::Trouble trouble, const QString& details) {
            EXPECT_EQ(trouble, platform::PersistentStore::Trouble::Damaged);
            told << details;
            alert = app::showLibraryDamagedAlert(storePath, details);
        });
    int saveFailuresTold = 0;
    stack->setSaveFailureHandler([&](const QString&) { ++saveFailuresTold; }, {});
    platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
    // As the library window reads its papers: the damage is an error, never fewer papers.
    EXPECT_THROW(storagekit::arrayOfObjects(context, Paper::entityName()), platform::StoreError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert != nullptr; }, 30000));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("The library is damaged"));
    EXPECT_TRUE(alert->informativeText().contains(storePath));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Restore Library")));
    EXPECT_TRUE(alert->informativeText().contains(told.value(0)));

    platform::LogCapture log;
    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Imported"));
    // The failed attempt has to be seen in the log. Without it, an unchanged file could just mean
    // that no save was tried yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !log.texts(QStringLiteral("Core Data"))
                        .filter(QStringLiteral("Unable to save core data scheduled timer: "))
                        .isEmpty();
        },
        30000));
    // Gives a second telling that is still queued the chance to arrive before the counts are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(saveFailuresTold, 0); // the damage was told already
    alert->close();
    // The stack goes before the comparison, so that anything written on closing counts too.
    stack.reset();
    EXPECT_EQ(bytes(), before);
}

// Room comes back on its own while nobody edits: the edits reach the file within seconds, and the
// alert that said they were not saved goes.
TEST(CoreDataStack, WhileSavesFailTheyAreRetriedAndTheAlertClosesOnceOneSucceeds) {
    using namespace std::chrono_literals;
    SmallDisk disk;
    if (!disk.isMounted()) GTEST_SKIP() << "mounting a small disk needs root";
    // The fourth period, 300 ms, spaces the retries while saves fail. No edit follows disk.free(),
    // so the save that succeeds has to come from a retry.
    const std::unique_ptr<CoreDataStack> stack =
        stackWithTimers({1h, 1h, 100ms, 300ms}, disk.path() + QStringLiteral("/Lumetra"));
    app::alertWhileSavesFail(*stack);
    platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
    disk.fill();

    // The alert is made out of the test's reach, so it is looked up by its text among the
    // top-level windows. A fresh search at each call avoids holding a pointer to a box that may be
    // deleted.
    const auto alert = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() &&
                box->text() == QStringLiteral("Your changes could not be saved"))
                return box;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // needs.
        return static_cast<QMessageBox*>(nullptr);
    };
    context.insertObject<Paper>(Paper::entityName())->setTitle(QString(100'000, u'r'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert() != nullptr; }, 30000));
    ASSERT_TRUE(context.hasChanges());

    platform::LogCapture log;
    disk.free();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }, 30000));
    EXPECT_TRUE(log.contains(QStringLiteral("Saved the changes that could not be saved before")));
    // Waits on its own, as the alert may close in a later pass of the event loop than the save.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert() == nullptr; }, 5000));
    const auto reopened = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        stack->persistentContainer().storePath(), app::libraryModel(),
        platform::SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(titles(*reopened).size(), 1);
}
