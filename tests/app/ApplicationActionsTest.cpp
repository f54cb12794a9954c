#include "Library.h"
#include "ShellFakes.h"

#include "app/exchange/JSONExportCommand.h"
#include "app/exchange/JSONExportOptions.h"
#include "app/integrity/LibraryIntegrityWindow.h"
#include "app/model/Tag.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/PaperOpenActions.h"
#include "app/window/LibraryWindowController.h"
#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/pdf/PdfDocument.h"
#include "storagekit/ContextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

class ApplicationActionsTest : public Library {
protected:
    ApplicationActionsTest() {
        actions = std::make_unique<app::ApplicationActions>(app::ApplicationActions::Ports{
            [this]() -> platform::ManagedObjectContext& { return *context; },
            [this]() -> app::LibraryWindowPort* { return &window; },
            [this] {
                ++panels;
                return chosen;
            },
            [this](const QList<QUrl>& urls) { imported << urls; },
            [this](const QString& message) { alerts << message; },
            [this](const QUrl& url) {
                opened << url.toString();
                return true;
            },
            [] {
                return std::optional(QUrl::fromLocalFile(QStringLiteral("/guide/User Guide.pdf")));
            },
            [] { return std::optional(QUrl(QStringLiteral("mailto:support@lumetra.org"))); },
            [] { return QUrl::fromLocalFile(testsupport::homeFolder()); },
        });
    }
    ~ApplicationActionsTest() override {
        actions.reset();
        deskkit::resetModifierSource();
    }

    // Runs duplicate detection to its end.
    void detect() {
        QSignalSpy ended(actions.get(), &app::ApplicationActions::duplicateDetectionEnded);
        actions->detectDuplicates();
        ASSERT_TRUE(ended.wait(10000));
    }

    QStringList windowJournal;
    shelltest::FakeWindow window{&windowJournal};
    int panels = 0;
    QList<QUrl> chosen;
    QList<QUrl> imported;
    QStringList alerts;
    QStringList opened;
    std::unique_ptr<app::ApplicationActions> actions;
};

} // namespace

TEST_F(ApplicationActionsTest, ImportAsksForPDFsOrWithOptionAddsOneBlankPaper) {
    actions->importPDFs();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(imported.isEmpty()); // cancelled
    chosen = {QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))};
    actions->importPDFs();
    EXPECT_EQ(imported, chosen);

    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    actions->importPDFs();
    EXPECT_EQ(panels, 2);
    const QList<platform::ManagedObject*> all =
        storagekit::arrayOfObjects(*context, app::Paper::entityName());
    ASSERT_EQ(all.size(), 1);
    const auto* blank = static_cast<app::Paper*>(all.first());
    EXPECT_EQ(blank->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(blank->journal(), QStringLiteral("Lumetra"));
    EXPECT_TRUE(context->hasChanges()); // left for the next save
}

TEST_F(ApplicationActionsTest, DuplicateDetectionTagsOrSaysNoneWereFound) {
    int toggled = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, common::notification::tagToggled(), [&](const auto&) { ++toggled; });
    paper(QStringLiteral("One"))->supplementaryData()->setDoi(QStringLiteral("10.1000/a"));
    paper(QStringLiteral("Two"))->supplementaryData()->setDoi(QStringLiteral("10.1000/b"));
    context->save();
    detect();
    EXPECT_EQ(alerts, QStringList{"No Duplicates Found"});
    EXPECT_EQ(toggled, 0);
    // The whole library was shown first.
    EXPECT_EQ(windowJournal, QStringList{"reset view and search"});

    paper(QStringLiteral("Three"))->supplementaryData()->setDoi(QStringLiteral("10.1000/a"));
    context->save();
    detect();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(toggled, 1);
}

TEST_F(ApplicationActionsTest, SecondaryWindowsAreMadeOnceAndTitled) {
    actions->showNotesWindow({}, nullptr);
    QWidget* notes = actions->notesWindow();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->windowTitle(), QStringLiteral("Notes"));
    app::Tag* reviews = tag(QStringLiteral("Reviews"));
    notes->close();
    actions->showNotesWindow({}, reviews);
    EXPECT_EQ(actions->notesWindow(), notes);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->windowTitle(), QStringLiteral("Notes \u2014 Reviews"));

    // A maker given later stands in only for a window not yet made.
    int made = 0;
    actions->setAdvancedFindWindowMaker([&made] {
        ++made;
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Advanced Find"));
        return window;
    });
    actions->showAdvancedFindWindow();
    actions->showAdvancedFindWindow();
    EXPECT_EQ(made, 1);

    actions->checkLibrary();
    app::LibraryIntegrityWindow* integrity = actions->libraryIntegrityWindow();
    ASSERT_TRUE(integrity);
    EXPECT_EQ(integrity->windowTitle(), QStringLiteral("Library Integrity"));
    actions->checkLibrary();
    EXPECT_EQ(actions->libraryIntegrityWindow(), integrity);
    for (QWidget* window : {notes, actions->advancedFindWindow(), static_cast<QWidget*>(integrity)})
        window->close();
}

TEST_F(ApplicationActionsTest, HelpAndSupportOpenTheirLinksAndEmptyTagsGo) {
    actions->showHelp();
    actions->sendSupportEmail();
    EXPECT_EQ(opened, (QStringList{"file:///guide/User Guide.pdf", "mailto:support@lumetra.org"}));
    tag(QStringLiteral("Empty"));
    paper()->tag(QStringLiteral("Used"));
    actions->deleteEmptyTags();
    context->processPendingChanges();
    QStringList left;
    for (platform::ManagedObject* object :
         storagekit::arrayOfObjects(*context, app::Tag::entityName()))
        left << object->text(QStringLiteral("label")).value_or(QString());
    EXPECT_EQ(left, QStringList{"Used"});
}

// Help opens the guide the build printed: it is there and it has pages to read.
TEST_F(ApplicationActionsTest, TheGuideHelpOpensIsAPrintedPDF) {
    const app::ApplicationActions::Ports ports = app::ApplicationActions::applicationPorts(
        [this]() -> platform::ManagedObjectContext& { return *context; },
        [this]() -> app::LibraryWindowPort* { return &window; });
    const std::optional<QUrl> guide = ports.userGuide();
    ASSERT_TRUE(guide);
    EXPECT_EQ(QFileInfo(guide->toLocalFile()).fileName(), QStringLiteral("User Guide.pdf"));
    const std::optional<platform::PdfDocument> document =
        platform::PdfDocument::open(guide->toLocalFile());
    ASSERT_TRUE(document) << guide->toLocalFile().toStdString();
    EXPECT_GE(document->pageCount(), 2);
    const QString text = document->text();
    for (const char* section : {"Getting started", "Adding papers", "Searching and filtering",
                                "Tags", "Notes and templates", "Advanced Find",
                                "Backup and restore", "Sync PDFs", "Where your files live"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
}

TEST_F(ApplicationActionsTest, CellActionsOpenOnlyWebPages) {
    // The journal button's open commands go through the one web-page gate.
    QStringList journal;
    shelltest::RecordingOpener opener(&journal);
    app::Paper* item = paper();
    item->setUrl(QUrl(QStringLiteral("javascript:alert(1)")));
    app::openURL(opener, *item);
    EXPECT_TRUE(journal.isEmpty());
    item->setUrl(QUrl(QStringLiteral("https://journal.org/a")));
    app::openURL(opener, *item);
    EXPECT_EQ(journal, QStringList{"web https://journal.org/a"});
}

namespace {

class JSONExportCommandTest : public Library {
protected:
    app::JSONExportEnvironment environment() {
        return {
            [this]() -> platform::ManagedObjectContext& { return *context; },
            [this] { return arranged; },
            [this] { return selected; },
            [this](app::JSONExportOptions& options) {
                hadSelection = options.hasSelection();
                if (sheet) sheet(options);
                return exportChosen;
            },
            [this](const QString& proposed) -> std::optional<QString> {
                proposedName = proposed;
                return destination;
            },
            [this](const QString& message, const QString&) { alerts << message; },
            [] { return QDateTime(QDate(2026, 12, 12), QTime(23, 30), Qt::UTC); },
        };
    }

    QList<platform::ManagedObject*> arranged, selected;
    std::function<void(app::JSONExportOptions&)> sheet;
    bool exportChosen = true;
    bool hadSelection = false;
    QString proposedName;
    std::optional<QString> destination;
    QStringList alerts;
};

} // namespace

TEST_F(JSONExportCommandTest, WritesTheChosenScopeOrStopsSilently) {
    app::Paper* first = paper(QStringLiteral("First"));
    app::Paper* second = paper(QStringLiteral("Second"));
    context->save();
    arranged = {second, first};
    selected = {second};
    const QString path = testsupport::homeFolder() + QStringLiteral("/export.json");
    destination = path;

    exportChosen = false; // cancelled sheet
    app::exportAsJSON(environment());
    EXPECT_TRUE(hadSelection);
    EXPECT_TRUE(proposedName.isEmpty());

    exportChosen = true;
    sheet = [](app::JSONExportOptions& options) {
        options.setScope(app::JSONExportScope::selectedPapers);
        options.setSelectedFields({app::JSONExportField::title});
    };
    app::exportAsJSON(environment());
    EXPECT_EQ(proposedName, QStringLiteral("Lumetra Export 2026-12-12.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.at(0).toObject().keys(), QStringList{"title"});
    EXPECT_EQ(records.at(0).toObject().value("title").toString(), QStringLiteral("Second"));
    file.close();

    // No field, or a folder where the file should go: nothing written, an alert for the folder.
    sheet = [](app::JSONExportOptions& options) { options.setSelectedFields({}); };
    proposedName.clear();
    app::exportAsJSON(environment());
    EXPECT_TRUE(proposedName.isEmpty());
    sheet = {};
    destination = testsupport::homeFolder();
    app::exportAsJSON(environment());
    EXPECT_EQ(alerts, QStringList{"Export Failed"});
    QFile::remove(path);
}
