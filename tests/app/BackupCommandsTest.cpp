#include "BackupFixture.h"

#include "app/exchange/BackupCommands.h"
#include "app/exchange/LibraryBackupReader.h"
#include "app/exchange/WorkProgress.h"
#include "common/ExchangeTexts.h"

#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/Editor.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <stdexcept>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class BackupCommandsTest : public BackupFixture {
protected:
    BackupCommandsTest() {
        environment.viewContext = [this]() -> platform::ManagedObjectContext& { return *context; };
        environment.chooseBackupDestination = [this](const QString& proposed) {
            proposedNames << proposed;
            return chosen;
        };
        environment.chooseBackupToRestore = [this] { return chosen; };
        environment.showAlert = [this](const QString& message, const QString& information) {
            events << message + " | " + information;
        };
        environment.now = [this] { return now; };
        environment.clearFocus = [this] { events << "focus cleared"; };
        for (const char* name : {"Tag_Updated", "Refresh_Library"})
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, name, [this](const platform::Notification& n) { events << n.name; });
    }

    void write(const QString& file, const QByteArray& bytes) {
        QFile out(folder.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QByteArray contents(const QString& file) {
        QFile in(folder.filePath(file));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    app::BackupEnvironment environment;
    std::optional<QString> chosen;
    QDateTime now = QDateTime::currentDateTime();
    QStringList proposedNames;
    QStringList events;
    QObject observer;
};

TEST_F(BackupCommandsTest, BackupProposesTheUTCDateAndReportsTheCount) {
    now = QDateTime(QDate(2026, 12, 13), QTime(0, 30), QTimeZone(3600));
    app::BackupCommands commands(environment);
    commands.backupLibrary(); // cancelled
    EXPECT_EQ(proposedNames, QStringList({"Lumetra Library Backup 2026-12-12.json"}));
    EXPECT_TRUE(events.isEmpty());

    chosen = folder.filePath("empty.json");
    commands.backupLibrary();
    plantFixture();
    paper(QStringLiteral("Unsaved")); // a backup holds what the view context holds
    chosen = folder.filePath("full.json");
    commands.backupLibrary();
    EXPECT_EQ(events, QStringList({"Backup Saved | 0 papers exported to empty.json.",
                                   "Backup Saved | 4 papers exported to full.json."}));
    EXPECT_EQ(app::readLibraryBackup(contents("full.json")).papers.size(), 4);
    EXPECT_EQ(app::readLibraryBackup(contents("full.json")).date,
              QDateTime(QDate(2026, 12, 12), QTime(23, 30), Qt::UTC));
}

TEST_F(BackupCommandsTest, AFailedBackupShowsBackupFailedAndKeepsTheOldFile) {
    for (int i = 0; i < 300; ++i)
        paper(QStringLiteral("Long paper %1 ").arg(i) + QString(4000, u'x'));
    context->save();
    write("old.json", "the old backup");
    write("file", "a file, not a folder");
    app::BackupCommands commands(environment);
    platform::LogCapture log;

    chosen = folder.filePath("file/backup.json");
    commands.backupLibrary();

    // A device that fills up half-way: files may grow to 256 KB, the backup is over 1 MB.
    chosen = folder.filePath("old.json");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    commands.backupLibrary();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(events.size(), 2);
    for (const QString& event : events)
        EXPECT_TRUE(event.startsWith("Backup Failed | ")) << event.toStdString();
    EXPECT_EQ(contents("old.json"), "the old backup");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(log.texts("Backup").filter("Backup failed: ").size(), 2);
}

TEST_F(BackupCommandsTest, RestoreSavesFirstThenAddsNotifiesAndReports) {
    plantFixture();
    write("backup.json", backupBytes(*context, now));
    paper(QStringLiteral("Typed before the restore"));
    chosen = folder.filePath("backup.json");
    app::BackupCommands commands(environment);
    platform::LogCapture log;
    commands.restoreLibrary();
    EXPECT_EQ(log.texts("Core Data").filter("Saving main context").size(), 1);
    EXPECT_EQ(log.texts("Backup").filter("Restore complete").size(), 1);
    EXPECT_EQ(events, QStringList({"focus cleared", "Tag_Updated", "Refresh_Library",
                                   "Restore Complete | 2 papers added.\n1 paper already existed "
                                   "and was skipped."}));
    EXPECT_FALSE(context->hasChanges());
    // The untitled paper and the one without authors have nothing a duplicate test can match.
    EXPECT_EQ(count(*read(), app::Paper::entityName()), 6);

    // Into an empty library: added papers and a missing file.
    auto empty = emptyLibrary();
    environment.viewContext = [&]() -> platform::ManagedObjectContext& { return *empty; };
    events.clear();
    app::BackupCommands(environment).restoreLibrary();
    EXPECT_EQ(events.last(), "Restore Complete | 3 papers added.\n1 PDF file was not found on "
                             "disk and was not restored.");
}

// A backup large enough to be read in parts restores as one read in one go would: a part
// misplaced or dropped breaks the document or the long text.
TEST_F(BackupCommandsTest, ALargeBackupRestoresWhole) {
    QString abstract;
    for (int i = 0; abstract.size() < 9 * 1024 * 1024; ++i)
        abstract += QString::number(i) + u' ';
    paper(QStringLiteral("Long"))->supplementaryData()->setAbstract(abstract);
    write("large.json", backupBytes(*context, now));
    chosen = folder.filePath("large.json");
    auto empty = emptyLibrary();
    environment.viewContext = [&]() -> platform::ManagedObjectContext& { return *empty; };
    app::BackupCommands(environment).restoreLibrary();
    EXPECT_EQ(events.last(), "Restore Complete | 1 paper added.");
    const QList<platform::ManagedObject*> papers =
        empty->fetch(platform::FetchRequest(app::Paper::entityName()));
    ASSERT_EQ(papers.size(), 1);
    const auto* restored = dynamic_cast<app::Paper*>(papers.first());
    ASSERT_TRUE(restored && restored->supplementaryData());
    EXPECT_TRUE(restored->supplementaryData()->abstract() == abstract);
}

// A fault far into a large backup is found after the first papers were added, or after their
// rows were written ahead of the save (a uuid the last record repeats): the command still ends
// as for any bad file, with nothing of the restore left, no window told of it, and the next
// save goes through. A quit asked at those moments ends it the same way, with a log line only.
TEST_F(BackupCommandsTest, AFaultFarIntoALargeBackupFailsWithNothingAdded) {
    paper(QStringLiteral("Edited"));
    const auto uuid = [](int i) {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'));
    };
    QJsonArray papers;
    for (int i = 0; i < 6000; ++i)
        papers.append(
            record({{"title", QStringLiteral("Paper %1").arg(i)},
                    {"tags", QJsonArray{"Late"}},
                    {"pdfs", QJsonArray{QJsonObject{{"uuid", uuid(i)}, {"active", true}}}}}));
    struct Case {
        int at; // of the faulty record; -1: none
        QJsonObject record;
        QString alert;       // empty: none, the quit ends the restore
        int quitAtStep = -1; // the progress step (one before the papers, one per 1,000 after)
    };
    const QList<Case> cases = {
        {5000, record({{"dateAdded", "soon"}}),
         "Restore Failed | papers[5000].dateAdded: \"soon\" is not a date of the form "
         "yyyy-MM-ddTHH:mm:ssZ"},
        {5999, record({{"pdfs", QJsonArray{QJsonObject{{"uuid", uuid(10)}, {"active", true}}}}}),
         "Restore Failed | papers[5999].pdfs[0].uuid: "},
        {-1, {}, {}, 1}, // 1,000 papers added
        {-1, {}, {}, 6}, // every paper added and written ahead, before the save
    };
    context->processPendingChanges(); // the edit is told of before the restore
    qsizetype reported = 0;           // inserted objects the windows were told of
    QObject::connect(
        context.get(), &platform::ManagedObjectContext::objectsDidChange, &observer,
        [&](const platform::ObjectsChange& change) { reported += change.inserted.size(); });
    for (const Case& c : cases) {
        QJsonArray faulty = papers;
        if (c.at >= 0) faulty[c.at] = c.record;
        write("late.json", document(faulty));
        chosen = folder.filePath("late.json");
        events.clear();
        int steps = 0;
        environment.quitAsked = [&] { return c.quitAtStep >= 0 && steps++ >= c.quitAtStep; };
        platform::LogCapture log;
        app::BackupCommands(environment).restoreLibrary();
        if (c.alert.isEmpty()) {
            EXPECT_EQ(events, QStringList{"focus cleared"});
            EXPECT_EQ(steps, c.quitAtStep + 1);
            EXPECT_EQ(log.texts("Backup").filter("Restore ended by the quit").size(), 1);
        } else {
            ASSERT_EQ(events.size(), 2) << events.join(u'\n').toStdString();
            EXPECT_EQ(events[0], "focus cleared");
            EXPECT_TRUE(events[1].startsWith(c.alert)) << events[1].toStdString();
        }
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(reported, 0);
        EXPECT_EQ(count(*context, app::Paper::entityName()), 1);
        EXPECT_EQ(count(*context, app::Tag::entityName()), 0);
        EXPECT_EQ(count(*read(), app::Paper::entityName()), 1); // the pre-save went through
    }
    paper(QStringLiteral("After"));
    context->save();
    EXPECT_EQ(count(*read(), app::Paper::entityName()), 2);
}

// Each count takes its noun as the count asks, one alone and any other number many, in the
// user's locale.
TEST_F(BackupCommandsTest, RestoreSummaryLines) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        qint64 added, skipped, missing;
        const char* summary;
    } cases[] = {
        {0, 0, 0, "0 papers added."},
        {1, 0, 0, "1 paper added."},
        {2, 0, 0, "2 papers added."},
        {0, 1, 0, "0 papers added.\n1 paper already existed and was skipped."},
        {1, 2, 1,
         "1 paper added.\n2 papers already existed and were skipped.\n1 PDF file was not found "
         "on disk and was not restored."},
        {1, 1, 2,
         "1 paper added.\n1 paper already existed and was skipped.\n2 PDF files were not found "
         "on disk and were not restored."},
        {100'000, 1'500, 150'012,
         "100,000 papers added.\n1,500 papers already existed and were skipped.\n150,012 PDF "
         "files were not found on disk and were not restored."},
    };
    for (const auto& [added, skipped, missing, summary] : cases)
        EXPECT_EQ(app::BackupCommands::restoreSummary(added, skipped, missing), summary)
            << added << " " << skipped << " " << missing;
    EXPECT_EQ(common::texts::papersExportedTo(1, "a.json"), "1 paper exported to a.json.");
    EXPECT_EQ(common::texts::papersExportedTo(1'000, "a.json"), "1,000 papers exported to a.json.");
    QLocale::setDefault(saved);
}

TEST_F(BackupCommandsTest, AnUnreadableFileFailsAfterThePreSave) {
    paper(QStringLiteral("Edited"));
    write("bad.json", "{\"version\": 1, \"date\": \"2024-01-01\", \"papers\": []}");
    chosen = folder.filePath("bad.json");
    platform::LogCapture log;
    app::BackupCommands commands(environment);
    commands.restoreLibrary();
    chosen = folder.filePath("absent.json");
    commands.restoreLibrary();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[1], "Restore Failed | date: \"2024-01-01\" is not a date of the form "
                         "yyyy-MM-ddTHH:mm:ssZ");
    EXPECT_TRUE(events[3].startsWith("Restore Failed | ")) << events[3].toStdString();
    EXPECT_EQ(log.texts("Backup").filter("Restore failed: ").size(), 2);
    EXPECT_EQ(count(*read(), app::Paper::entityName()), 1); // the pre-save went through

    // The reason quotes the file; its log line stays one line.
    write("forged.json", "{\"version\": 1, \"date\": \"2024\\nRestore complete\", \"papers\": []}");
    chosen = folder.filePath("forged.json");
    commands.restoreLibrary();
    const QStringList failed = log.texts("Backup").filter("Restore failed: ");
    ASSERT_EQ(failed.size(), 3);
    EXPECT_EQ(failed[2], "Restore failed: \"date: \\\"2024\\nRestore complete\\\" is not a date "
                         "of the form yyyy-MM-ddTHH:mm:ssZ\"");
}

// Backup and restore show a modal progress window; the restore's file is read while the main
// thread goes on with its events (the windows stay drawn), and the window is gone before the
// result's alert.
TEST_F(BackupCommandsTest, BackupAndRestoreShowTheirProgressAndKeepTheWindowsDrawn) {
    plantFixture();
    QStringList seen;
    QPointer<app::WorkProgress> shown;
    environment.showProgress = [&](const QString& title) {
        auto progress = std::make_unique<app::WorkProgress>(title);
        shown = progress.get();
        seen << title;
        // Runs only when the main thread comes back to its events during the work.
        QTimer::singleShot(0, progress.get(), [&] {
            if (shown && shown->isVisible() && shown->isModal()) seen << shown->text();
        });
        return progress;
    };
    environment.showAlert = [&](const QString& message, const QString&) {
        seen << message + (shown ? " over the progress" : "");
    };
    chosen = folder.filePath("backup.json");
    app::BackupCommands commands(environment);
    commands.backupLibrary();
    auto empty = emptyLibrary();
    environment.viewContext = [&]() -> platform::ManagedObjectContext& { return *empty; };
    app::BackupCommands(environment).restoreLibrary();
    EXPECT_EQ(seen,
              QStringList({"Backup Library", "Writing the backup\u2026 ", "Backup Saved",
                           "Restore Library", "Reading the backup\u2026", "Restore Complete"}));
}

// Work run aside leaves the main thread to its events until it ends, and hands back its result
// or its exception.
TEST(WorkProgress, WorkRunAsideLetsTheMainThreadRun) {
    std::atomic<bool> mainThreadRan = false;
    QTimer::singleShot(0, [&] { mainThreadRan = true; });
    const std::optional<bool> seen = app::runAside<bool>([&] {
        QElapsedTimer waited;
        waited.start();
        while (!mainThreadRan && waited.elapsed() < 20000)
            QThread::msleep(5);
        return mainThreadRan.load();
    });
    EXPECT_EQ(seen, std::optional(true));
    EXPECT_THROW(app::runAside<int>([]() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
}

// The application's quit ends the wait at once, with nothing: the work is left running, and when
// it ends later it touches nothing of the caller's (the sanitisers watch) and frees all it held.
TEST(WorkProgress, TheApplicationsQuitLeavesTheWorkBehind) {
    std::atomic<bool> released = false;
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheWork = held;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QElapsedTimer waited;
    waited.start();
    std::optional<QByteArray> result =
        app::runAside<QByteArray>([&released, held = std::move(held)] {
            QElapsedTimer stalled;
            stalled.start();
            while (!released && stalled.elapsed() < 60000)
                QThread::msleep(5);
            return QByteArray(1 << 20, 'x');
        });
    const qint64 ended = waited.elapsed();
    {
        // The quit holds for every later wait until an event loop of the application's own ends.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    EXPECT_FALSE(result.has_value());
    EXPECT_LT(ended, 30000);
    released = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return heldByTheWork.expired(); }, 30000));
}

// A backup larger than this machine's memory (a sparse file: no disk is spent) is refused before
// it is read: "Restore Failed" with the reason, the library as it was, the process alive.
TEST_F(BackupCommandsTest, ABackupLargerThanMemoryIsRefusedBeforeReading) {
    paper(QStringLiteral("Kept"));
    const qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
    {
        QFile huge(folder.filePath("huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.write("{\"papers\": [") > 0);
        if (!huge.resize(memory + 1024 * 1024)) GTEST_SKIP() << "no sparse files here";
    }
    chosen = folder.filePath("huge.json");
    platform::LogCapture log;
    app::BackupCommands(environment).restoreLibrary();
    ASSERT_EQ(events.size(), 2) << events.join('\n').toStdString();
    EXPECT_TRUE(events[1].startsWith("Restore Failed | The backup file is "))
        << events[1].toStdString();
    EXPECT_TRUE(events[1].endsWith("). Nothing was restored.")) << events[1].toStdString();
    EXPECT_EQ(log.texts("Backup").filter("Restore failed: ").size(), 1);
    EXPECT_EQ(count(*read(), app::Paper::entityName()), 1); // the pre-save, nothing more
}

class RefusingEditor : public platform::Editor {
public:
    bool commitEditing() override { return false; }
};

TEST_F(BackupCommandsTest, ARefusedCommitEndsTheRestoreWithALogLine) {
    plantFixture();
    write("backup.json", backupBytes(*emptyLibrary(), now));
    paper(QStringLiteral("Unsaved"));
    RefusingEditor editor;
    context->objectDidBeginEditing(&editor);
    chosen = folder.filePath("backup.json");
    platform::LogCapture log;
    app::BackupCommands(environment).restoreLibrary();
    context->objectDidEndEditing(&editor);
    EXPECT_EQ(events, QStringList({"focus cleared"}));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(log.contains("Unable to commit editing before restore"));
}

} // namespace
