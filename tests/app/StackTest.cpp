#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindow.h"
#include "app/stack/CoreDataStack.h"

#include "GTestQtPrinters.h"
#include "TestEnvironment.h"

#include "platform/log/Logger.h"
#include "platform/store/ManagedObjectContext.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using app::CoreDataStack;
using app::Paper;

namespace {

QString freshFolder() {
    return testsupport::homeFolder() + QStringLiteral("/stack-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList titles(platform::ManagedObjectContext& context) {
    QStringList found;
    for (platform::ManagedObject* object : context.fetch(Paper::fetchRequest()))
        found << static_cast<Paper*>(object)->title().value_or(QString());
    return found;
}

// Outside a test run the stack starts its timers; the flag is put back at once.
std::unique_ptr<CoreDataStack> stackWithTimers(CoreDataStack::TimerPeriods periods) {
    const QByteArray flag = qgetenv("XCTestConfigurationFilePath");
    qunsetenv("XCTestConfigurationFilePath");
    auto stack =
        std::make_unique<CoreDataStack>(freshFolder(), &QDateTime::currentDateTime, periods);
    qputenv("XCTestConfigurationFilePath", flag);
    return stack;
}

} // namespace

TEST(CoreDataStack, OpensNothingUntilTheContainerIsReadThenReopensTheSameLibrary) {
    const QString folder = freshFolder();
    const QString storePath = folder + QStringLiteral("/Lumetra.sqlite");
    {
        platform::LogCapture log;
        CoreDataStack stack(folder);
        EXPECT_TRUE(log.contains(
            QStringLiteral("Testing - don't set up CoreDataStack saving and purging")));
        EXPECT_FALSE(QFileInfo::exists(storePath));

        app::PersistentContainer& container = stack.persistentContainer();
        EXPECT_EQ(&container, &stack.persistentContainer());
        EXPECT_EQ(container.storePath(), storePath);
        EXPECT_TRUE(QFileInfo::exists(storePath));
        EXPECT_TRUE(log.contains(QStringLiteral("Load store at ") + storePath));
        EXPECT_NE(container.viewContext().undoManager(), nullptr);
        EXPECT_TRUE(container.viewContext().automaticallyMergesChangesFromParent());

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
    QList<int> order;
    for (int i = 0; i < 20; ++i)
        stack.fileDeletionQueue().async([&order, i] { order << i; });
    stack.fileDeletionQueue().drain();
    QList<int> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    EXPECT_EQ(order, expected);
}

TEST(CoreDataStack, StoreLiesInTheDataFolder) {
    EXPECT_EQ(app::PersistentContainer::defaultDirectoryURL(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lumetra"));
}

TEST(CoreDataStack, ClosingTheWindowSavesTheSharedLibrary) {
    // Wired as the program wires it: closing the window asks the quit decision. Only the last
    // step is a stand-in: a real exit would end every later event loop of this test run.
    app::AppDelegate::Ports ports = app::AppDelegate::applicationPorts();
    bool quitAsked = false;
    ports.quit = [&quitAsked] { quitAsked = true; };
    app::AppDelegate delegate(ports);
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

    const auto reopened = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(container.storePath(), app::libraryModel()));
    EXPECT_TRUE(titles(*reopened).contains(QStringLiteral("Saved on quit")));
}

TEST(CoreDataStack, TimersWaitWhileAModalDialogOrMenuIsOpenAndTickOnceAfter) {
    using namespace std::chrono_literals;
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
        const std::unique_ptr<CoreDataStack> stack = stackWithTimers({20ms, 20ms});
        platform::ManagedObjectContext& context = stack->persistentContainer().viewContext();
        std::unique_ptr<QWidget> holder = hold();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
        SCOPED_TRACE(holder->metaObject()->className());
        platform::LogCapture log;
        context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("Pending"));

        QTest::qWait(300); // many ticks of both timers
        EXPECT_TRUE(context.hasChanges());
        EXPECT_FALSE(log.contains(QStringLiteral("Saving main context")));
        EXPECT_FALSE(log.contains(QStringLiteral("Perform housekeeping")));

        holder->close();
        QDeadlineTimer deadline(10'000);
        while ((context.hasChanges() || !log.contains(QStringLiteral("Perform housekeeping"))) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(context.hasChanges());
        EXPECT_TRUE(log.contains(QStringLiteral("Saving main context")));
        EXPECT_TRUE(log.contains(QStringLiteral("Perform housekeeping")));
    }
}

TEST(CoreDataStackDeathTest, StoreThatCannotBeOpenedEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = freshFolder();
    QDir().mkpath(folder + QStringLiteral("/Lumetra.sqlite"));
    EXPECT_DEATH(CoreDataStack(folder).persistentContainer(), "Unresolved error ");
}
