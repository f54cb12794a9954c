#include "BackupFixture.h"
#include "LibraryGenerator.h"

#include "app/exchange/BackupCommands.h"
#include "app/exchange/UndoStep.h"
#include "app/exchange/WorkProgress.h"
#include "app/stack/CoreDataStack.h"
#include "common/ExchangeTexts.h"

#include "platform/log/Logger.h"
#include "platform/store/UndoManager.h"

#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// A library of generated papers, as the user's grows, large enough that its backup and restore
// take many steps.
class BackupProgress : public BackupFixture {
protected:
    void generate(platform::ManagedObjectContext& library, int papers) {
        benchsupport::Generator(7).insertLibrary(library, papers, 50);
    }

    // The counts ("1,234 of 5,000 papers") in the texts, in order, each once.
    static QStringList countsIn(const QStringList& texts) {
        static const QRegularExpression count(QStringLiteral("\\S+ of \\S+ papers"));
        QStringList counts;
        for (const QString& text : texts)
            if (const QRegularExpressionMatch match = count.match(text); match.hasMatch())
                if (counts.isEmpty() || counts.last() != match.captured())
                    counts << match.captured();
        return counts;
    }
};

// What the progress window showed while a command ran: the texts it was painted with, and those
// it showed when a timer of the main thread's event loop fired.
class Watch : public QObject {
public:
    QStringList painted;
    QStringList seenByTheEventLoop;
    QPointer<app::WorkProgress> window;

    std::unique_ptr<app::WorkProgress> show(const QString& title) {
        auto progress = std::make_unique<app::WorkProgress>(title);
        window = progress.get();
        for (QWidget* child : progress->findChildren<QWidget*>())
            child->installEventFilter(this);
        auto* timer = new QTimer(progress.get());
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (window && window->isVisible()) seenByTheEventLoop << window->text();
        });
        timer->start(0);
        return progress;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && window) painted << window->text();
        return false;
    }
};

// The progress window of a backup and of a restore is painted over and over while the work
// runs, and the count it shows moves; during the backup the main thread comes back to its event
// loop (its timers fire and see the count move). The work is done once the window goes.
TEST_F(BackupProgress, TheWindowIsPaintedAndItsCountMovesWhileTheWorkRuns) {
    constexpr int papers = 5000;
    generate(*context, papers);
    app::BackupEnvironment environment;
    environment.viewContext = [this]() -> platform::ManagedObjectContext& { return *context; };
    const QString file = folder.filePath("backup.json");
    environment.chooseBackupDestination = [&](const QString&) { return file; };
    environment.chooseBackupToRestore = [&] { return file; };
    QStringList alerts;
    environment.showAlert = [&](const QString& message, const QString&) { alerts << message; };
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    Watch watch;
    environment.showProgress = [&](const QString& title) { return watch.show(title); };

    app::BackupCommands(environment).backupLibrary();
    ASSERT_EQ(alerts, QStringList{"Backup Saved"});
    EXPECT_GE(countsIn(watch.painted).size(), 2) << watch.painted.join('\n').toStdString();
    const QStringList backupCounts = countsIn(watch.seenByTheEventLoop);
    EXPECT_GE(backupCounts.size(), 2) << watch.seenByTheEventLoop.join('\n').toStdString();
    for (const QString& count : backupCounts)
        EXPECT_TRUE(count.endsWith(" of " + QLocale().toString(papers) + " papers"))
            << count.toStdString();

    auto empty = emptyLibrary();
    environment.viewContext = [&]() -> platform::ManagedObjectContext& { return *empty; };
    watch.painted.clear();
    watch.seenByTheEventLoop.clear();
    app::BackupCommands(environment).restoreLibrary();
    ASSERT_EQ(alerts, (QStringList{"Backup Saved", "Restore Complete"}));
    EXPECT_EQ(count(*empty, app::Paper::entityName()), papers);
    EXPECT_GE(countsIn(watch.painted).size(), 2) << watch.painted.join('\n').toStdString();
    // The loop turns while the file is read; while papers go in, only the window is painted,
    // so the inserts are announced, and undone, as one.
    EXPECT_TRUE(watch.seenByTheEventLoop.contains("Reading the backup\u2026"));
    EXPECT_TRUE(countsIn(watch.seenByTheEventLoop).isEmpty())
        << watch.seenByTheEventLoop.join('\n').toStdString();
    // Once the file is read, the window moves on to the papers at once, before their first count.
    const qsizetype adding = watch.painted.indexOf(QRegularExpression("Adding.*"));
    ASSERT_GE(adding, 1) << watch.painted.join('\n').toStdString();
    EXPECT_EQ(watch.painted[adding], common::texts::addingBackupPapers().arg(QString()));
    EXPECT_TRUE(watch.painted[adding - 1].startsWith("Reading the backup\u2026"));
}

// Undoing a large restore, and redoing it, runs as the restore did: under a progress window
// painted while the main thread turns its event loop between parts, then saved, so the file
// holds the step at its end.
TEST_F(BackupProgress, UndoingAndRedoingALargeRestoreShowsItsProgressTurningTheLoopAndSaves) {
    constexpr int papers = 5000;
    generate(*context, papers);
    const QByteArray bytes = backupBytes(*context, QDateTime::currentDateTimeUtc());
    auto library = emptyLibrary();
    library->setUndoManager(std::make_unique<platform::UndoManager>());
    ASSERT_EQ(app::restoreLibraryBackup(*library, bytes).added, papers);
    library->processPendingChanges();
    const int tags = count(*library, app::Tag::entityName());
    ASSERT_GT(tags, 0);

    Watch watch;
    int saves = 0;
    for (const bool undoing : {true, false}) {
        SCOPED_TRACE(undoing ? "undone" : "redone");
        watch.seenByTheEventLoop.clear();
        app::runUndoStep(
            *library, undoing, [&](const QString& title) { return watch.show(title); },
            [&] {
                ++saves;
                library->save();
            });
        EXPECT_EQ(saves, undoing ? 1 : 2);
        EXPECT_FALSE(library->hasChanges());
        for (const auto& [entity, made] : {std::pair{app::Paper::entityName(), papers},
                                           std::pair{app::Tag::entityName(), tags}}) {
            platform::FetchRequest saved(entity);
            saved.includesPendingChanges = false;
            EXPECT_EQ(library->count(saved), undoing ? 0 : made) << entity.toStdString();
        }
        const QString doing =
            undoing ? "Undoing the last change\u2026" : "Redoing the last change\u2026";
        EXPECT_GE(watch.seenByTheEventLoop.count(doing), 2)
            << watch.seenByTheEventLoop.join('\n').toStdString();
    }
}

// While a large undo turns the event loop, an edit lands (a lookup's answer): it is no part of
// the undo, so the redo leaves it, and it can be undone on its own. A quit asked during the
// undo ends it there and takes it back: the library is as it was before it, saved.
TEST_F(BackupProgress, AnEditDuringALargeUndoSurvivesItsRedoAndAQuitTakesTheUndoBack) {
    constexpr int papers = 5000;
    generate(*context, papers);
    const QByteArray bytes = backupBytes(*context, QDateTime::currentDateTimeUtc());
    auto library = emptyLibrary();
    library->setUndoManager(std::make_unique<platform::UndoManager>());
    auto* own = library->insertObject<app::Paper>(app::Paper::entityName());
    own->setTitle(QStringLiteral("Before the restore"));
    library->save();
    ASSERT_EQ(app::restoreLibraryBackup(*library, bytes).added, papers);
    library->processPendingChanges();
    platform::FetchRequest savedPapers(app::Paper::entityName());
    savedPapers.includesPendingChanges = false;
    const auto step = [&](bool undoing, const std::function<bool()>& quitAsked = {}) {
        Watch watch;
        app::runUndoStep(
            *library, undoing, [&](const QString& title) { return watch.show(title); },
            [&] { library->save(); }, quitAsked);
        return watch.painted;
    };

    QTimer::singleShot(0, [own] { own->setTitle(QStringLiteral("Looked up during the undo")); });
    step(true);
    EXPECT_EQ(library->count(savedPapers), 1);
    EXPECT_EQ(own->title(), QStringLiteral("Looked up during the undo"));
    step(false);
    EXPECT_EQ(library->count(savedPapers), papers + 1);
    EXPECT_EQ(own->title(), QStringLiteral("Looked up during the undo"));
    const QStringList painted = [&] {
        platform::LogCapture log;
        int asked = 0;
        const QStringList shown = step(true, [&] { return ++asked >= 2; });
        EXPECT_EQ(asked, 2);
        // Other lines may come meanwhile: a bounded batch of earlier work says its count late.
        EXPECT_EQ(log.texts("Core Data").count("Undo ended by the quit: the library is as before it"),
                  1);
        return shown;
    }();
    EXPECT_TRUE(painted.contains("Undoing the last change\u2026"))
        << painted.join('\n').toStdString();
    EXPECT_FALSE(library->hasChanges());
    EXPECT_EQ(library->count(savedPapers), papers + 1);
    EXPECT_EQ(own->title(), QStringLiteral("Looked up during the undo"));
    EXPECT_FALSE(library->undoManager()->canUndo());
}

// A restore's log takes as many lines for a large backup as for a small one: the first few
// skipped papers and absent PDF files by name, then counts; one line for the supplementary
// objects the papers' insertion made.
TEST_F(BackupProgress, ARestoresLogLinesAreBoundedWhateverItsSize) {
    struct Run {
        int papers;
        qsizetype added = 0;   // log records of a restore into an empty library
        qsizetype skipped = 0; // of the same restore again, every paper already there
    };
    QList<Run> runs{{40}, {400}};
    for (Run& run : runs) {
        auto source = emptyLibrary();
        generate(*source, run.papers);
        const QByteArray bytes = backupBytes(*source, QDateTime::currentDateTimeUtc());
        auto target = emptyLibrary();
        {
            platform::LogCapture log;
            const app::RestoreResult result = app::restoreLibraryBackup(*target, bytes);
            ASSERT_EQ(result.added, run.papers);
            ASSERT_GT(result.missingPDFs, 10);
            run.added = log.records().size();
            EXPECT_EQ(log.texts("Core Data"),
                      QStringList{QStringLiteral("Creating supplementary object via insert: %1 "
                                                 "objects")
                                      .arg(run.papers)});
        }
        platform::LogCapture log;
        ASSERT_EQ(app::restoreLibraryBackup(*target, bytes).skipped, run.papers);
        run.skipped = log.records().size();
        const QStringList skipped = log.texts("Backup").filter("Skipping existing paper: ");
        EXPECT_EQ(skipped.size(), 11);
        EXPECT_EQ(skipped.last(),
                  QStringLiteral("Skipping existing paper: %1 more").arg(run.papers - 10));
    }
    EXPECT_EQ(runs[0].added, runs[1].added);
    EXPECT_EQ(runs[0].skipped, runs[1].skipped);
    EXPECT_LE(runs[1].added, 20);
    EXPECT_LE(runs[1].skipped, 20);
}

// Undoing a restore deletes its papers and their PDF records in one save, as does deleting the
// papers: the files that exist go to the Trash, and each kind of line names the first five and
// then says how many more, for 300 papers as for 100,000. The undo first takes back the records'
// values, their uuids with them, so it is the saved uuid that names the file.
TEST_F(BackupProgress, UndoingARestoreTrashesItsFilesAsDeletingItsPapersDoesWithBoundedLines) {
    app::CoreDataStack::shared(); // the deletion queue, made on the main thread
    auto source = emptyLibrary();
    generate(*source, 300);
    // A few of the files are there: other ones in each case, as a name trashed twice within a
    // second clashes.
    QList<QUuid> uuids;
    for (platform::ManagedObject* object :
         source->fetch(platform::FetchRequest(app::PDF::entityName())))
        if (const auto uuid = static_cast<app::PDF*>(object)->uuid()) uuids << *uuid;
    ASSERT_GE(uuids.size(), 30);
    const QByteArray bytes = backupBytes(*source, QDateTime::currentDateTimeUtc());
    const auto fileOf = [](const QUuid& uuid) {
        const QString name = basekit::uuidString(uuid);
        return app::PDF::defaultPDFsURL().toLocalFile() + u'/' +
               basekit::folderPathFromUUID(name, false) + u'/' + name + QStringLiteral(".pdf");
    };
    const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"));
    for (const bool undone : {true, false}) {
        SCOPED_TRACE(undone ? "undone" : "papers deleted");
        const QList<QUuid> present = uuids.mid(undone ? 0 : 15, 15);
        for (const QUuid& uuid : present)
            placePDFFile(uuid);
        auto library = emptyLibrary();
        library->setUndoManager(std::make_unique<platform::UndoManager>());
        ASSERT_EQ(app::restoreLibraryBackup(*library, bytes).added, 300);
        library->processPendingChanges();
        const int pdfs = count(*library, app::PDF::entityName());
        ASSERT_GT(pdfs, 300);

        platform::LogCapture log;
        if (undone)
            library->undoManager()->undo();
        else
            for (platform::ManagedObject* paper :
                 library->fetch(platform::FetchRequest(app::Paper::entityName())))
                library->deleteObject(paper);
        library->save();
        QCoreApplication::sendPostedEvents(); // the turn that saved ends
        app::CoreDataStack::shared().fileDeletionQueue().drain();
        ASSERT_EQ(count(*library, app::PDF::entityName()), 0);

        for (const QUuid& uuid : present) {
            EXPECT_FALSE(QFileInfo::exists(fileOf(uuid))) << fileOf(uuid).toStdString();
            const QString name = basekit::uuidString(uuid) + QStringLiteral(" (*).pdf");
            EXPECT_EQ(trash.entryList({name}).size(), 1) << name.toStdString();
        }
        QStringList texts;
        for (const platform::LogRecord& record : log.records())
            texts << record.text;
        // Each kind: how its named lines begin, its count line, and how many items it has.
        struct Kind {
            QString named;
            QString more;
            qsizetype items;
        };
        for (const Kind& kind :
             {Kind{"Move to trash: ", "Move to trash: ", pdfs},
              Kind{"Move \"", "Move to the Trash: ", present.size()},
              Kind{"Unable to find pdf file to delete: ", "Unable to find pdf file to delete: ",
                   pdfs - present.size()}}) {
            QStringList lines;
            for (const QString& text : texts)
                if (text.startsWith(kind.named) || text.startsWith(kind.more)) lines << text;
            ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.last(), kind.more + QString::number(kind.items - 5) + " more");
        }
        EXPECT_TRUE(texts.filter("Error deleting URL").isEmpty())
            << texts.filter("Error deleting URL").join('\n').toStdString();
        EXPECT_LT(texts.size(), 50) << texts.join('\n').toStdString();
    }
}

} // namespace
