#include "FailingReads.h"
#include "FailureAlerts.h"
#include "GTestQtPrinters.h"
#include "LibraryFileFixtures.h"
#include "PeerAnswers.h"
#include "TestEnvironment.h"
#include "TestPdf.h"

#include "app/exchange/BackupCommands.h"
#include "app/exchange/JSONExportCommand.h"
#include "app/exchange/PDFExport.h"
#include "app/import/LibraryHandOverImporter.h"
#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"
#include "app/peer/LumetraMissingMediaManager.h"
#include "app/shell/Application.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/SaveFailureAlert.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"

#include "basekit/DataHelpers.h"
#include "common/ExchangeTexts.h"
#include "common/SavingTexts.h"
#include "common/ShellTexts.h"
#include "peerkit/MediaMessage.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using platform::StoreError;

// Before any library of this binary opens: the writer's VFS wraps the default it finds first.
[[maybe_unused]] const bool failingReadsInstalled = (testsupport::FailingReads::install(), true);

// A library folder of its own with the file closed, for a test to damage or to fail reads of.
class LibraryReadFailure : public testing::Test {
protected:
    LibraryReadFailure()
        : folder(testsupport::homeFolder() + QStringLiteral("/read-failure-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QDir().mkpath(folder);
    }
    void TearDown() override {
        closeAlerts();
        QDir(folder).removeRecursively();
    }

    // 300 papers of long titles, each with further data (a DOI), two PDF records and one of 300
    // tags of long labels: every table spans several of SQLite's 16 KB pages. Saved and closed.
    void makeLibrary() {
        app::CoreDataStack maker(folder);
        platform::ManagedObjectContext& context = maker.persistentContainer().viewContext();
        for (int i = 0; i < 300; ++i) {
            auto* paper = context.insertObject<app::Paper>(app::Paper::entityName());
            paper->setTitle(
                QStringLiteral("A paper of some length, number %1. ").arg(i).repeated(6));
            paper->setUrl(url(i));
            paper->supplementaryData()->setDoi(QStringLiteral("10.1000/%1").arg(i));
            paper->supplementaryData()->setNotes(QString(200, u'n'));
            for (int j = 0; j < 2; ++j) {
                auto* pdf = context.insertObject<app::PDF>(app::PDF::entityName());
                pdf->setPaper(paper);
                pdf->setLabel(QStringLiteral("a label of some length %1 ").arg(j).repeated(4));
            }
            auto* tag = context.insertObject<app::Tag>(app::Tag::entityName());
            tag->setLabel(
                QStringLiteral("a tag label long enough to fill pages %1 ").arg(i).repeated(5));
            tag->addPapersObject(paper);
        }
        maker.saveMainContext();
    }

    static QUrl url(int i) { return QUrl(QStringLiteral("https://example.org/paper/%1").arg(i)); }
    QString libraryPath() const { return app::CoreDataStack(folder).storePath(); }
    QString file(const char* name) const { return folder + u'/' + QLatin1String(name); }

    QString folder;
};

// A backup or an export of a library with a damaged page leaves a record out: each fails with the
// reason, the file at the path stays byte for byte the older one, and nothing else is written
// beside it. The developer tool's backup runs as its own process.
TEST_F(LibraryReadFailure, BackupsAndExportsOfADamagedLibraryFailAndKeepTheOlderFile) {
    const QByteArray older = "the older backup, kept as it is";
    for (const char* table : {"PDF", "Supplementary"}) {
        SCOPED_TRACE(table);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        makeLibrary();
        ASSERT_TRUE(testsupport::damageTablePage(libraryPath(), QString::fromLatin1(table)));
        for (const char* name : {"backup.json", "tool.json", "export.json"})
            ASSERT_TRUE(testsupport::writeFile(file(name), older));

        QProcess tool;
        tool.start(QStringLiteral(LUMETRA_DEVTOOL),
                   {QStringLiteral("backup"), libraryPath(), file("tool.json")});
        ASSERT_TRUE(tool.waitForFinished(90000));
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError())
                        .contains(common::texts::libraryPartlyUnread()));
        EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());

        app::CoreDataStack stack(folder);
        platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
        QStringList alerts;
        const auto alert = [&](const QString& message, const QString& information) {
            alerts << message + " | " + information;
        };
        app::BackupEnvironment backup;
        backup.viewContext = [&]() -> platform::ManagedObjectContext& { return context; };
        backup.chooseBackupDestination = [&](const QString&) { return file("backup.json"); };
        backup.showAlert = alert;
        backup.now = [] { return QDateTime::currentDateTime(); };
        app::BackupCommands(backup).backupLibrary();

        app::JSONExportEnvironment json;
        json.viewContext = backup.viewContext;
        json.arrangedObjects =
            json.selectedObjects = [] { return QList<platform::ManagedObject*>(); };
        json.runOptionsSheet = [](app::JSONExportOptions&) { return true; };
        json.chooseDestination = [&](const QString&) { return file("export.json"); };
        json.showAlert = alert;
        json.now = backup.now;
        app::exportAsJSON(json);

        const QString reason = common::texts::libraryPartlyUnread();
        EXPECT_EQ(alerts, QStringList({common::texts::backupFailed() + " | " + reason,
                                       common::texts::exportFailed() + " | " + reason}));

        // The PDF export writes each file on its own: it starts nothing.
        const QString pdfs = file("pdfs");
        QDir().mkpath(pdfs);
        QList<app::PDF*> records;
        for (app::Paper* paper : app::typedObjects<app::Paper>(
                 context.fetch(platform::FetchRequest(app::Paper::entityName()))))
            records << paper->pdfsArray();
        QStringList failures;
        std::atomic<bool> done = false;
        app::exportPDFs(
            context, records, pdfs,
            {[&](const QString& name, const QString& why) { failures << name + " | " + why; },
             [&] { done = true; }});
        ASSERT_TRUE(QTest::qWaitFor([&] { return done && !failures.isEmpty(); }, 30000));
        EXPECT_EQ(failures, QStringList{common::texts::exportPDFs() + " | " + reason});
        EXPECT_TRUE(QDir(pdfs).isEmpty());

        for (const char* name : {"backup.json", "tool.json", "export.json"})
            EXPECT_EQ(testsupport::whatIsAt(file(name)), older) << name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".json").size(), 3);
    }
}

// With reads of one page of the Paper table failing from the launch on (a network home that
// stopped answering), a hand-over of a paper the library holds adds nothing, whether it is found
// by its address or by the DOI of a resolver link, and the file still holds each paper once.
TEST_F(LibraryReadFailure, AHandOverWhileReadsFailAddsNoPaper) {
    makeLibrary();
    const qint64 offset = testsupport::middleLeafOffset(libraryPath(), QStringLiteral("Paper"));
    ASSERT_GE(offset, 0);
    const int unreadable = [&] {
        const testsupport::FailingReads failing(libraryPath(), offset);
        auto store = platform::PersistentStore::open(libraryPath(), app::libraryModel(),
                                                     platform::SqliteDatabase::Mode::ReadOnly);
        const platform::EntityDescription& entity =
            *app::libraryModel()->entity(app::Paper::entityName());
        for (qint64 key = 1; key <= 300; ++key) {
            try {
                store->load(store->objectID(entity, key));
            } catch (const StoreError&) {
                return int(key) - 1; // the papers were made in key order from 0 on
            }
        }
        return -1;
    }();
    ASSERT_GE(unreadable, 0);

    for (const QString& link : {url(unreadable).toString(),
                                QStringLiteral("https://dx.doi.org/10.1000/%1").arg(unreadable)}) {
        SCOPED_TRACE(link.toStdString());
        {
            const testsupport::FailingReads failing(libraryPath(), offset);
            app::CoreDataStack stack(folder);
            app::alertOnLibraryTrouble(stack);
            platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
            QStringList queued;
            app::LibraryHandOverImporter importer(
                {[&]() -> platform::ManagedObjectContext& { return context; },
                 folder,
                 [&](const QList<app::Paper*>& papers) {
                     queued << QString::number(papers.size());
                 },
                 {},
                 {},
                 {},
                 [] { return QDateTime::currentDateTime(); }});
            importer.handleSafariImport({QUrl(QStringLiteral("lumetra://localhost?url=") +
                                              QString::fromLatin1(QUrl::toPercentEncoding(link)))});
            EXPECT_TRUE(queued.isEmpty());
            EXPECT_FALSE(context.hasChanges());
            EXPECT_GT(testsupport::FailingReads::failures(), 0);
            ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }, 30000));
            EXPECT_EQ(shownAlerts(), QStringList{common::texts::libraryUnreadable()});
            closeAlerts();
            stack.close();
        }
        auto read = platform::ManagedObjectContext::create(platform::PersistentStore::open(
            libraryPath(), app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
        EXPECT_EQ(read->count(platform::FetchRequest(app::Paper::entityName())), 300);
    }
}

// With reads of one page of the PDF records failing (a network home that stopped answering),
// removing a paper whose record lies there, together with a paper that reads, deletes neither and
// changes nothing; a peer asking for that record is declined, nothing escaping to the event loop.
// The failure is told once, and the file still holds every paper and record.
TEST_F(LibraryReadFailure, APaperWhoseRecordCannotBeReadStaysAndAPeerAskingForItIsDeclined) {
    makeLibrary();
    const qint64 offset = testsupport::middleLeafOffset(libraryPath(), QStringLiteral("PDF"));
    ASSERT_GE(offset, 0);
    const auto readOnly = [&] {
        return platform::ManagedObjectContext::create(platform::PersistentStore::open(
            libraryPath(), app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
    };
    qint64 unreadable = -1; // a PDF record's key
    {
        const testsupport::FailingReads failing(libraryPath(), offset);
        auto read = readOnly();
        const platform::EntityDescription& entity =
            *app::libraryModel()->entity(app::PDF::entityName());
        for (qint64 key = 1; key <= 600 && unreadable < 0; ++key) {
            try {
                read->persistentStore().load(read->persistentStore().objectID(entity, key));
            } catch (const StoreError&) {
                unreadable = key;
            }
        }
    }
    ASSERT_GT(unreadable, 2); // not a record of the first paper
    const auto before = readOnly();
    const app::PDF* record =
        app::typedObjects<app::PDF>(before->fetch(platform::FetchRequest(app::PDF::entityName())))
            .at(unreadable - 1);
    const QString uuid = basekit::uuidString(*record->uuid());
    const QUrl kept = *record->paper()->url();
    {
        const testsupport::FailingReads failing(libraryPath(), offset);
        app::CoreDataStack stack(folder);
        app::alertOnLibraryTrouble(stack);
        platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
        app::LibraryViewController library(context.shared_from_this());
        app::LibraryArrayController& papers = library.libraryArrayController();
        papers.rearrangeObjects();
        ASSERT_EQ(papers.arrangedObjects().size(), 300);
        QList<int> rows;
        for (int row = 0; row < papers.arrangedObjects().size(); ++row) {
            const QUrl url = *dynamic_cast<app::Paper*>(papers.arrangedObjects()[row])->url();
            if (url == kept || url == LibraryReadFailure::url(0)) rows << row;
        }
        ASSERT_EQ(rows.size(), 2);
        papers.setRemovalConfirmation([](QMessageBox&) { return true; });
        papers.removeObjectsAtArrangedObjectIndexes(rows);
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(papers.arrangedObjects().size(), 300);

        app::LumetraMissingMediaManager peer(&context, folder + QStringLiteral("/PDFs"));
        PeerAnswers answers;
        peer.receiveData(peerkit::mediamessage::encode(
                             {{QStringLiteral("UUID"), uuid},
                              {QStringLiteral("File_Extension"), QStringLiteral("pdf")}}),
                         answers, platform::peer::PeerID(QStringLiteral("Asker")), [] {});
        EXPECT_EQ(answers.refusals, 1);
        EXPECT_TRUE(answers.files.isEmpty());

        EXPECT_GT(testsupport::FailingReads::failures(), 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }, 30000));
        QTest::qWait(100);
        EXPECT_EQ(shownAlerts(), QStringList{common::texts::libraryUnreadable()});
        closeAlerts();
        stack.close();
    }
    auto read = readOnly();
    EXPECT_EQ(read->count(platform::FetchRequest(app::Paper::entityName())), 300);
    EXPECT_EQ(read->count(platform::FetchRequest(app::PDF::entityName())), 600);
}

// "Filter to All" and a tag's item, chosen in the papers table's menu while a page of the Tag
// table is damaged: the damage is told once, nothing changes, and the table goes on answering.
TEST_F(LibraryReadFailure, TagCommandsOverADamagedTagTableTellTheDamageAndGoOn) {
    makeLibrary();
    ASSERT_TRUE(testsupport::damageTablePage(libraryPath(), QStringLiteral("Tag")));
    // The commands catch it themselves: past the menu's own code the error would leave its state
    // behind, so the application's wall must not be reached.
    auto& application = dynamic_cast<app::Application&>(*QCoreApplication::instance());
    int reachedWall = 0;
    application.setStoreErrorHandler([&](const StoreError&) { ++reachedWall; });
    const auto restore = qScopeGuard([&] { app::alertOnUnhandledStoreErrors(application); });
    app::CoreDataStack stack(folder);
    app::alertOnLibraryTrouble(stack);
    platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
    app::LibraryViewController library(context.shared_from_this());
    library.view()->show();
    library.libraryArrayController().updateTags();
    library.libraryArrayController().rearrangeObjects();
    ASSERT_FALSE(library.libraryArrayController().arrangedObjects().isEmpty());
    const auto* paper =
        dynamic_cast<app::Paper*>(library.libraryArrayController().arrangedObjects().first());
    ASSERT_NE(paper, nullptr);

    const QString tagItem = paper->tagSet().isEmpty()
                                ? QString()
                                : paper->tagSet().first()->label().value_or(QString());
    for (const QString& command : {QStringLiteral("Filter to All"), tagItem}) {
        if (command.isEmpty()) continue;
        SCOPED_TRACE(command.toStdString());
        std::unique_ptr<QMenu> menu = library.contextMenu(0);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == command) chosen = action;
        ASSERT_NE(chosen, nullptr);
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
        QTest::mouseClick(menu.get(), Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 30000));
        EXPECT_FALSE(context.hasChanges());
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(shownAlerts(), QStringList{common::texts::libraryDamaged()});
    EXPECT_EQ(reachedWall, 0);
    EXPECT_FALSE(library.contextMenu(0)->isEmpty());
}

// The wall behind the sites: a store error that a timer's slot, a queued call or a perform block
// on a private queue lets through ends nothing. One the store told itself is not told again; any
// other is shown once as the save failure alert, and an error of another kind while that alert is
// open adds its reason to it. (Past a menu's or another widget's own handler the error leaves
// Qt's state behind, which those sites' own catches spare it.)
TEST(StoreErrorWall, AStoreErrorReachingTheEventLoopIsToldAndTheProgramGoesOn) {
    ASSERT_NE(dynamic_cast<app::Application*>(QCoreApplication::instance()), nullptr);
    closeAlerts();
    const auto thrower = [](StoreError::Code code,
                            const QString& message = QStringLiteral("refused for the test")) {
        return [code, message] { throw StoreError(code, message); };
    };
    const auto root = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        testsupport::homeFolder() + QStringLiteral("/wall-") +
            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite"),
        app::libraryModel()));
    const std::function<void(std::function<void()>)> ways[] = {
        [](std::function<void()> throwing) { QTimer::singleShot(0, throwing); },
        [](std::function<void()> throwing) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), throwing, Qt::QueuedConnection);
        },
        [&root](std::function<void()> throwing) {
            root->newChildContext(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue)
                ->perform(throwing);
        },
    };
    for (const auto& way : ways) {
        way(thrower(StoreError::Code::Damaged)); // told by the store when it met it
        way(thrower(StoreError::Code::SaveFailed));
        way(thrower(StoreError::Code::SaveFailed)); // while the first alert is up
        way(thrower(StoreError::Code::SaveFailed, QStringLiteral("disk I/O error")));
        const auto told = [] { return shownAlerts(&QMessageBox::informativeText).join(u'|'); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return told().contains("disk I/O error"); }, 30000))
            << told().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(shownAlerts(), QStringList{common::texts::changesNotSaved()});
        // Each reason once, in whatever order a private queue brought them.
        for (const char* reason : {"refused for the test", "disk I/O error"})
            EXPECT_EQ(told().count(QStringLiteral("Reason: ") + QLatin1String(reason)), 1)
                << told().toStdString();
        closeAlerts();
        QTest::qWait(10);
    }
}

} // namespace

// Detect Duplicates over a library whose every paper has a twin by DOI, while one page of the
// further-data records cannot be read (EIO): the developer tool's run tags nothing, saves
// nothing, says why and fails; the window's run changes nothing and tells it in an alert. Once
// the page reads again, the tool tags every paper.
TEST_F(LibraryReadFailure, DetectDuplicatesOverAPageThatCannotBeReadTagsNothingAndSaysSo) {
    makeLibrary();
    {
        app::CoreDataStack stack(folder);
        platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
        const QList<app::Paper*> papers = app::typedObjects<app::Paper>(
            context.fetch(platform::FetchRequest(app::Paper::entityName())));
        for (qsizetype i = 0; i < papers.size(); ++i)
            papers[i]->supplementaryData()->setDoi(QStringLiteral("10.1000/twin-%1").arg(i / 2));
        stack.saveMainContext();
    }
    const qint64 offset = testsupport::middleLeafOffset(libraryPath(), QStringLiteral("Supplementary"));
    ASSERT_GE(offset, 0);
    const QStringList before = testsupport::libraryRows(libraryPath());

    const QString unreadable = file("unreadable");
    ASSERT_TRUE(testsupport::writeFile(unreadable, "while this file is here"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FAILING_READS_SHIM));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_OF"), libraryPath());
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_FROM"), QString::number(offset));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_LENGTH"),
               testsupport::sqliteAnswer(libraryPath(), "PRAGMA page_size"));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_WHILE"), unreadable);
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    const auto detectWithTheTool = [&](QByteArray& said, QByteArray& told) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(LUMETRA_DEVTOOL),
                   {QStringLiteral("duplicates"), QStringLiteral("--library"), libraryPath()});
        EXPECT_TRUE(tool.waitForFinished(90000));
        said = tool.readAllStandardOutput();
        told = tool.readAllStandardError();
        return tool.exitCode();
    };
    QByteArray said;
    QByteArray told;
    EXPECT_EQ(detectWithTheTool(said, told), 1) << said.toStdString();
    EXPECT_TRUE(QString::fromUtf8(told).contains(common::texts::libraryPartlyUnread()))
        << told.toStdString();
    EXPECT_FALSE(said.contains("tagged:")) << said.toStdString();
    EXPECT_EQ(testsupport::changedRows(before, testsupport::libraryRows(libraryPath())),
              QStringList());

    {
        const testsupport::FailingReads failing(libraryPath(), offset);
        app::CoreDataStack stack(folder);
        platform::ManagedObjectContext& context = stack.persistentContainer().viewContext();
        QStringList alerts;
        app::ApplicationActions::Ports ports;
        ports.viewContext = [&]() -> platform::ManagedObjectContext& { return context; };
        ports.showInfoAlert = [&](const QString& message) { alerts << message; };
        app::ApplicationActions actions(ports);
        QSignalSpy ended(&actions, &app::ApplicationActions::duplicateDetectionEnded);
        actions.detectDuplicates();
        ASSERT_TRUE(ended.wait(90000));
        EXPECT_GT(testsupport::FailingReads::failures(), 0);
        EXPECT_EQ(alerts, QStringList{common::texts::duplicatesNotDetected().arg(
                              common::texts::libraryPartlyUnread())});
        EXPECT_FALSE(context.hasChanges());
        stack.close();
    }
    EXPECT_EQ(testsupport::changedRows(before, testsupport::libraryRows(libraryPath())),
              QStringList());

    ASSERT_TRUE(QFile::remove(unreadable));
    EXPECT_EQ(detectWithTheTool(said, told), 0) << told.toStdString();
    EXPECT_TRUE(said.contains("tagged: 300")) << said.toStdString();
}
