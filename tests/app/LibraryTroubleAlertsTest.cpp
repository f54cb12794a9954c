#include "FailureAlerts.h"
#include "GTestQtPrinters.h"
#include "TestEnvironment.h"

#include "app/model/Paper.h"
#include "app/shell/LibraryLaunch.h"
#include "app/shell/SaveFailureAlert.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

using app::CoreDataStack;
using app::Paper;

namespace {

QString freshFolder() {
    const QString folder = testsupport::homeFolder() + QStringLiteral("/trouble-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

// A saved library of one paper in the folder, closed.
void makeLibrary(const QString& folder) {
    CoreDataStack maker(folder);
    platform::ManagedObjectContext& context = maker.persistentContainer().viewContext();
    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("paper"));
    maker.saveMainContext();
}

} // namespace

// A launch refused at opening says what happened and what to do, as the alerts of a running
// program do, with the store's reason after them; a damaged file is told as damage.
TEST(LibraryTroubleAlerts, ARefusedLaunchSaysWhatHappenedAndWhatToDo) {
    closeAlerts(); // any an earlier test left open are not this launch's
    const QString folder = freshFolder();
    makeLibrary(folder);
    CoreDataStack stack(folder);
    {
        QFile file(stack.storePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, 'x')); // over SQLite's header: not a database any more
    }
    app::SingleInstance instance;
    app::TerminationSignals termination;
    QStringList texts;
    QStringList information;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }, 30000));
        texts = shownAlerts();
        information = shownAlerts(&QMessageBox::informativeText);
        closeAlerts();
    });
    EXPECT_FALSE(app::openLibraryAtLaunch(stack, instance, termination));
    ASSERT_EQ(texts, QStringList{QStringLiteral("Lumetra cannot open the library")});
    ASSERT_EQ(information.size(), 1);
    for (const QString& said : {stack.storePath(), QStringLiteral("is damaged"),
                                QStringLiteral("Restore Library"), QStringLiteral("Reason: ")})
        EXPECT_TRUE(information[0].contains(said)) << information[0].toStdString();
    EXPECT_FALSE(information[0].contains(QStringLiteral("Unresolved error")));
}

// The running program's library file renamed over by another: the next save is refused and
// writes nothing, one alert names the file and says what to do, and the edits stay in the view
// context.
TEST(LibraryTroubleAlerts, AReplacedLibraryIsToldOnceNamingTheFile) {
    const QString folder = freshFolder();
    const QString otherFolder = freshFolder();
    makeLibrary(otherFolder);
    CoreDataStack stack(folder);
    app::alertOnLibraryTrouble(stack);
    platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("saved"));
    stack.saveMainContext();
    const QString other = CoreDataStack(otherFolder).storePath();
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QByteArray otherBytes = otherFile.readAll();
    otherFile.close();
    ASSERT_EQ(std::rename(QFile::encodeName(other).constData(),
                          QFile::encodeName(stack.storePath()).constData()),
              0);

    context.insertObject<Paper>(Paper::entityName())->setTitle(QStringLiteral("in the window"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            stack.saveMainContext();
            ADD_FAILURE() << "saved into a file no longer at the path";
        } catch (const platform::StoreError& error) {
            EXPECT_EQ(error.code(), platform::StoreError::Code::Replaced);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(shownAlerts(), QStringList{QStringLiteral("The library file was replaced")});
    const QString information = shownAlerts(&QMessageBox::informativeText).value(0);
    for (const QString& said : {stack.storePath(), QStringLiteral("Backup Library"),
                                QStringLiteral("quit Lumetra and open it again")})
        EXPECT_TRUE(information.contains(said)) << information.toStdString();
    closeAlerts();
    EXPECT_TRUE(context.hasChanges());
    QFile now(stack.storePath());
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), otherBytes);
}
