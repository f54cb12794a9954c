#include "ShellFakes.h"
#include "StackFolders.h"

#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/shell/QuitDecision.h"
#include "app/stack/CoreDataStack.h"

#include "GTestQtPrinters.h"
#include "LibraryFileFixtures.h"
#include "TestEnvironment.h"

#include "platform/log/Logger.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using app::CoreDataStack;
using app::Paper;
using platform::StoreError;
using stacktest::freshFolder;
using stacktest::stackWithTimers;

namespace {

int countOf(const platform::LogCapture& log, const QString& start) {
    int count = 0;
    for (const platform::LogRecord& record : log.records())
        count += record.text.startsWith(start) ? 1 : 0;
    return count;
}

// SQLite's log and shared memory beside the file.
QStringList companions(const QString& storePath) {
    QStringList found;
    for (const char* suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(storePath + QLatin1String(suffix)))
            found << QString::fromLatin1(suffix);
    return found;
}

// A library whose papers table has a page overwritten; the view context met the damage.
std::unique_ptr<CoreDataStack> damagedLibrary() {
    const QString folder = freshFolder();
    {
        CoreDataStack maker(folder);
        platform::ManagedObjectContext& context = maker.persistentContainer().viewContext();
        for (int i = 0; i < 400; ++i)
            context.insertObject<Paper>(Paper::entityName())
                ->setTitle(QStringLiteral("paper %1 ").arg(i).repeated(20));
        maker.saveMainContext();
    }
    EXPECT_TRUE(testsupport::damageTablePage(folder + QStringLiteral("/Lumetra.sqlite"),
                                             Paper::entityName()));
    auto stack = std::make_unique<CoreDataStack>(folder);
    EXPECT_THROW(
        storagekit::arrayOfObjects(stack->persistentContainer().viewContext(), Paper::entityName()),
        platform::StoreError);
    EXPECT_TRUE(stack->persistentContainer().viewContext().persistentStore().isDamaged());
    return stack;
}

} // namespace

// The program's end: its timers stop, an edit still pending is saved, and the store closes
// while others (windows, queues) still hold the view context: SQLite leaves no log beside the
// file, and what reaches the store later fails as an error instead of touching a closed file.
TEST(LibraryEnd, ClosingSavesThenLeavesNoLogAndRefusesWhatComesLater) {
    using namespace std::chrono_literals;
    std::unique_ptr<CoreDataStack> stack = stackWithTimers({1h, 1h, 100ms, 100ms});
    const std::shared_ptr<platform::ManagedObjectContext> context =
        stack->persistentContainer().viewContext().shared_from_this();
    const QString storePath = stack->persistentContainer().storePath();
    context->insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("settled"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->hasChanges(); }, 30000));
    context->insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("pending"));
    ASSERT_EQ(companions(storePath), (QStringList{"-wal", "-shm"}));

    platform::LogCapture log;
    stack->close();
    EXPECT_TRUE(log.contains(QStringLiteral("Closed the store at \"") + storePath + u'"'));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(companions(storePath), QStringList());

    // A late edit is neither saved by a timer nor written through the context.
    context->insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("late"));
    QTest::qWait(500);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_THROW(context->save(), StoreError);
    context->rollback();
    EXPECT_THROW(context->count(Paper::fetchRequest()), StoreError);
    stack->close(); // a second end changes nothing
    EXPECT_EQ(companions(storePath), QStringList());

    // The file is whole, with what was saved, and free for the next program.
    const auto reopened = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(storePath, app::libraryModel()));
    EXPECT_EQ(reopened->count(Paper::fetchRequest()), 2);
}

// A stack whose library was never opened (the launch was refused) opens nothing at its end.
TEST(LibraryEnd, ClosingALibraryNeverOpenedOpensNothing) {
    const QString folder = freshFolder();
    CoreDataStack stack(folder);
    stack.close();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Lumetra.sqlite")));
}

// A save refused for its data (a broken constraint) fails the same way however often it is tried:
// the user is told once and the timed retry does not run; an edit later tries again.
TEST(LibraryEnd, ASaveRefusedForItsDataIsToldOnceAndNotRetried) {
    using namespace std::chrono_literals;
    const std::unique_ptr<CoreDataStack> stack = stackWithTimers({1h, 1h, 100ms, 100ms});
    QStringList told;
    stack->setSaveFailureHandler([&](const QString& reason) { told << reason; }, {});
    platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
    platform::LogCapture log;
    const QString warning = QStringLiteral("Unable to save core data scheduled timer: ");

    auto* paper = context.insertObject<Paper>(Paper::entityName());
    paper->setValue(QStringLiteral("read"), QVariant()); // "read" may not be absent
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 30000));
    QTest::qWait(1500); // fifteen retry periods
    EXPECT_EQ(countOf(log, warning), 1);
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("NOT NULL"))) << told[0].toStdString();

    paper->setRead(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.hasChanges(); }, 30000));
    EXPECT_TRUE(log.contains(QStringLiteral("Saved the changes that could not be saved before")));
}

// A quit nobody answers (a signal, the session's end) waits only for a save that may pass: one
// refused for damage or for its data is tried once, and what is lost is logged at once.
TEST(LibraryEnd, AnUnattendedQuitTriesASaveThatCannotPassOnce) {
    struct Case {
        const char* name;
        std::function<void(platform::ManagedObjectContext&)> edit;
    };
    const Case cases[] = {
        {"broken constraint",
         [](platform::ManagedObjectContext& context) {
             context.insertObject<Paper>(Paper::entityName())
                 ->setValue(QStringLiteral("read"), QVariant());
         }},
        {"damaged library",
         [](platform::ManagedObjectContext& context) {
             context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("new"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CoreDataStack> stack =
            std::string(c.name) == "damaged library"
                ? damagedLibrary()
                : std::make_unique<CoreDataStack>(freshFolder());
        platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
        QStringList journal;
        shelltest::ScriptedAlerts alerts(&journal);
        app::QuitDecision decision([&]() -> platform::ManagedObjectContext& { return context; },
                                   alerts, [] { return nullptr; });
        c.edit(context);
        platform::LogCapture log;
        decision.saveUnattended();
        EXPECT_EQ(countOf(log, QStringLiteral("Saving main context")), 1);
        EXPECT_EQ(countOf(log, QStringLiteral("Could not save changes while quitting: ")), 1);
        EXPECT_EQ(countOf(log, QStringLiteral("Unsaved changes lost at quit: ")), 1);
        EXPECT_TRUE(journal.isEmpty()) << journal.join(u',').toStdString();
        context.rollback();
    }
}
