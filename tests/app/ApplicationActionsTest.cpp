/*
 * Runs the menu commands of the application and checks what they ask of the outside world. The
 * fixture replaces the ports with lambdas that append to lists or return fixed answers, so no
 * panel, alert or browser appears. A test issues a command and then compares those lists or
 * fetches from the context. Duplicate detection ends with a signal, so it goes through a helper
 * that waits for it. The guide test is the exception: it takes the application's own ports,
 * because it checks the real printed PDF.
 */
#include "Library.h"
#include "ShellFakes.h"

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

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

class ApplicationActionsTest : public Library {
protected:
    ApplicationActionsTest() {
        // The ports are filled by position, so the lambdas must keep the order of the fields. The
        // guide and the support link return the same type, and swapping them would still compile.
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
        // The actions go first, while the window, the lists and the context that their ports reach
        // still exist.
        actions.reset();
        // The modifier source is shared by the whole process. Without this, the Option key
        // simulated by one test would stay held down for later ones.
        deskkit::resetModifierSource();
    }

    // Runs duplicate detection to its end.
    void detect() {
        // wait() only notices a signal sent after it starts waiting, so detection has to finish
        // through the event loop and not inside detectDuplicates(). A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        QSignalSpy ended(actions.get(), &app::ApplicationActions::duplicateDetectionEnded);
        actions->detectDuplicates();
        ASSERT_TRUE(ended.wait(10000));
    }

    QStringList windowJournal;
    shelltest::FakeWindow window{&windowJournal};
    int panels = 0;
    // What the fake panel returns; an empty list stands for a cancelled panel.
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
    // Imports are appended, so equality also shows that the cancelled first call passed nothing
    // on.
    EXPECT_EQ(imported, chosen);

    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    actions->importPDFs();
    // Still two, from the calls without Option: the blank paper is made without asking for a file.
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

    // The third paper shares its DOI with the first, which makes the library's only duplicate
    // pair.
    paper(QStringLiteral("Three"))->supplementaryData()->setDoi(QStringLiteral("10.1000/a"));
    context->save();
    detect();
    // The one alert is left from the first run, so finding duplicates raises no alert. It shows as
    // a single tag notification instead.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(toggled, 1);
}

TEST_F(ApplicationActionsTest, SecondaryWindowsAreMadeOnceAndTitled) {
    // The notes window is made once; each request renders what it asks for (the window titles
    // itself, as its own tests show).
    int notesMade = 0;
    QList<std::pair<QList<app::Paper*>, app::Tag*>> rendered;
    actions->setNotesWindow(
        [&notesMade] {
            ++notesMade;
            return std::make_unique<QWidget>();
        },
        [&rendered](QWidget& window, const QList<app::Paper*>& papers, app::Tag* tag) {
            rendered.append({papers, tag});
            window.show();
        });
    app::Paper* shown = paper();
    actions->showNotesWindow({shown}, nullptr);
    QWidget* notes = actions->notesWindow();
    ASSERT_TRUE(notes);
    app::Tag* reviews = tag(QStringLiteral("Reviews"));
    // Closing only hides the window. The next request must show the same widget again, with its
    // new contents, rather than call the maker a second time.
    notes->close();
    actions->showNotesWindow({}, reviews);
    EXPECT_EQ(actions->notesWindow(), notes);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notesMade, 1);
    using Request = std::pair<QList<app::Paper*>, app::Tag*>;
    EXPECT_EQ(rendered, (QList<Request>{{{shown}, nullptr}, {{}, reviews}}));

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
    // No maker was set for this window; the actions create it themselves and keep it for the
    // second check.
    app::LibraryIntegrityWindow* integrity = actions->libraryIntegrityWindow();
    ASSERT_TRUE(integrity);
    EXPECT_EQ(integrity->windowTitle(), QStringLiteral("Library Integrity"));
    actions->checkLibrary();
    EXPECT_EQ(actions->libraryIntegrityWindow(), integrity);
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* window : {notes, actions->advancedFindWindow(), static_cast<QWidget*>(integrity)})
        window->close();
}

TEST_F(ApplicationActionsTest, HelpAndSupportOpenTheirLinksAndEmptyTagsGo) {
    actions->showHelp();
    actions->sendSupportEmail();
    // toString() shows the space in the file name decoded, so the expected text has a plain space
    // and not %20.
    EXPECT_EQ(opened, (QStringList{"file:///guide/User Guide.pdf", "mailto:support@lumetra.org"}));
    tag(QStringLiteral("Empty"));
    paper()->tag(QStringLiteral("Used"));
    actions->deleteEmptyTags();
    // Lets the context work through the deletions before the remaining tags are fetched. "Empty"
    // has no paper and goes, while "Used" stays because one paper carries it.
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
    // The printed text joins "fi" into one ligature; compatibility folding splits it again.
    const QString text = document->text().normalized(QString::NormalizationForm_KC);
    // Two of these titles depend on the folding above: "Searching and filtering" and "Where your
    // files live" both contain "fi", and would not match while it is a single ligature character.
    for (const char* section : {"Getting started", "Adding papers", "Searching and filtering",
                                "Tags", "Notes and templates", "Advanced Find",
                                "Backup and restore", "Sync PDFs", "Where your files live"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
}

// The same paper is tried with two addresses. The javascript one leaves the journal empty, so it
// never reached the opener, and the https one is passed on unchanged.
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
