/*
 * Drives the application delegate and the debug commands without a real browser, dock badge or
 * library window. The delegate is built over recording ports that write what it asks for as short
 * lines into one journal, and the fake window writes into the same journal, so a test can compare
 * both content and order. Building the delegate already has effects outside it: defaults, value
 * transformers, the application style, and the targets for named actions and notes links. Several
 * tests therefore only need to keep one alive. The debug tests reuse the fixture and swap the
 * window, selection or guide file between calls.
 */
#include "Library.h"
#include "ShellFakes.h"

#include "app/detail/NotesLinks.h"
#include "app/exchange/WorkProgress.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Debugging.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "deskkit/ResponderChain.h"
#include "hostkit/NoFocusRingStyle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/text/ValueTransformer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using shelltest::FakeWindow;
using shelltest::RecordingImporter;
using shelltest::RecordingOpener;
using shelltest::ScriptedAlerts;

namespace {

class AppDelegateTest : public Library {
protected:
    // The context is looked up through the fixture at each call, so a delegate must not outlive
    // the test that made it. Leaving out the version stands for an application without one, which
    // gets no badge.
    std::unique_ptr<app::AppDelegate> makeDelegate(std::optional<QString> version = std::nullopt) {
        return std::make_unique<app::AppDelegate>(shelltest::recordingPorts(
            [this]() -> platform::ManagedObjectContext& { return *context; }, &journal,
            std::move(version)));
    }

    // Declared ahead of the window, which keeps its address, so the list is built first and
    // destroyed last.
    QStringList journal;
    FakeWindow window{&journal};
};

TEST_F(AppDelegateTest, MakingItRegistersTheDefaultsAndTheSixTransformers) {
    const QStringList six{"AbbreviatedCountTransformer",     "AbstractTransformer",
                          "ActiveColorTransformer",          "IntToStringTransformer",
                          "NotesSearchHighlightTransformer", "URLtoStringTransformer"};
    // Other tests register some of them too, so the registry's order is not this test's to see:
    // each name must hold an object the delegate made.
    std::vector<std::shared_ptr<const platform::ValueTransformer>> before;
    // Holding the shared pointers keeps the earlier objects alive, so a new transformer cannot
    // land at an old address and pass for the same one. An entry is null where nothing was
    // registered under that name yet.
    for (const QString& name : six)
        before.push_back(platform::ValueTransformer::valueTransformer(name));
    const auto delegate = makeDelegate();
    const auto registered = app::AppDelegate::registeredDefaults();
    QStringList keys;
    for (const auto& entry : registered)
        keys << entry.first;
    // List equality minds the order, so adding, dropping or moving a default fails here as well as
    // renaming one.
    EXPECT_EQ(keys,
              (QStringList{"Standard_PDF_Handler", "Alternate_PDF_Handler", "Auto_Download",
                           "Copy_Template", "Copy_Alternate_Template", "Tag_Count_Filter",
                           "Hide_Read", "Hide_Rating", "Hide_Tag_Counts",
                           "Automatically_Sanitise_Abstract", "Automatically_Sanitise_Authors",
                           "Import Throttle", "HTTP_Request_Head_Only"}));

    // What a user who never changed a setting reads.
    const auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.string("Standard_PDF_Handler"), QStringLiteral("Preview"));
    EXPECT_EQ(defaults.string("Alternate_PDF_Handler"), QStringLiteral("Preview"));
    EXPECT_EQ(defaults.optionalBool("Auto_Download"), true);
    // The two templates are pinned by length alone, counted in UTF-16 units.
    EXPECT_EQ(defaults.string("Copy_Template")->size(), 28);
    EXPECT_EQ(defaults.string("Copy_Alternate_Template")->size(), 78);
    EXPECT_EQ(defaults.optionalInteger("Tag_Count_Filter"), 1);
    EXPECT_EQ(defaults.optionalBool("Hide_Read"), true);
    EXPECT_EQ(defaults.optionalBool("Hide_Rating"), false);
    EXPECT_EQ(defaults.optionalDouble("Import Throttle"), 20.0);
    EXPECT_EQ(defaults.optionalBool("HTTP_Request_Head_Only"), false);
    // These keys have no registered fallback, so code that reads them has to cope with an absent
    // value.
    for (const char* absent :
         {"PDF_Location", "ClipboardFavorites", "Tag_Count_Scope", "Use_Beta_Channel_For_Updates"})
        EXPECT_FALSE(defaults.object(QString::fromLatin1(absent))) << absent;

    for (qsizetype i = 0; i < six.size(); ++i) {
        const auto now = platform::ValueTransformer::valueTransformer(six[i]);
        EXPECT_TRUE(now) << six[i].toStdString();
        // If the earlier entry was null, this holds for any object, and the line above has already
        // ruled out a null one.
        EXPECT_NE(now, before[std::size_t(i)]) << six[i].toStdString();
    }
}

// The commands travel by name through the responder chain, with no call on the delegate, so
// constructing it must be enough to make it a target.
TEST_F(AppDelegateTest, BackupAndRestoreSentByNameOpenTheirPanels) {
    const auto delegate = makeDelegate();
    const struct {
        const char* action;
        QString panelTitle;
    } cases[] = {
        {"backupLibrary", QStringLiteral("Save Library Backup")},
        {"restoreLibrary", QStringLiteral("Choose Library Backup")},
    };
    for (const auto& c : cases) {
        // The panel is cancelled as soon as it shows; its title tells which command opened it.
        QString shown;
        // The panel runs its own event loop inside sendAction, so nothing after that call can
        // close it. The timer goes on firing in that nested loop and does it instead.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A tick that comes before the panel is on screen does nothing, and the next one, 20
            // ms later, looks again.
            if (!panel || !panel->isVisible()) return;
            shown = panel->windowTitle();
            panel->reject();
        });
        poll.start(20);
        EXPECT_TRUE(deskkit::ResponderChain::sendAction(c.action)) << c.action;
        // The title stays empty if no panel opened, so a command that is accepted but shows
        // nothing still fails.
        EXPECT_EQ(shown, c.panelTitle) << c.action;
    }
}

TEST_F(AppDelegateTest, TextFieldsDrawNoFocusRing) {
    const auto delegate = makeDelegate();
    EXPECT_TRUE(qobject_cast<hostkit::NoFocusRingStyle*>(QApplication::style()));
}

// The letter decides, not its place: "1.0ba" has the b first and still counts as alpha, because an
// a anywhere wins over a b. Case matters, so "2.0A1" gets no badge, and neither does a missing
// version.
TEST_F(AppDelegateTest, TheBadgeMarksAlphaAndBetaVersions) {
    const struct {
        std::optional<QString> version;
        QString badge;
    } cases[] = {
        {QStringLiteral("2.0a1"), QStringLiteral("⍺")},
        {QStringLiteral("2.0b3"), QStringLiteral("β")},
        {QStringLiteral("1.0ab"), QStringLiteral("⍺")},
        {QStringLiteral("1.0ba"), QStringLiteral("⍺")},
        {QStringLiteral("2.0"), QString()},
        {QStringLiteral("2.0A1"), QString()},
        {std::nullopt, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::AppDelegate::badgeText(c.version), c.badge)
            << c.version.value_or("-").toStdString();
}

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndKeepsTheDebugMenuHidden) {
    // A leftover value is planted so that its absence after launch proves the launch removed it.
    platform::UserDefaults::standard().set(common::settings::legacyFavouriteTemplate(),
                                           QStringLiteral("{}"));
    const auto delegate = makeDelegate(QStringLiteral("3.1b2"));
    delegate->setLibraryWindowController(&window);
    QAction debugMenu;
    debugMenu.setVisible(false);
    delegate->setDebugMenu(&debugMenu);
    // Cleared first, so the undo manager found afterwards can only have been set during the
    // launch.
    context->setUndoManager(nullptr);
    platform::LogCapture log;

    delegate->applicationDidFinishLaunching();

    EXPECT_FALSE(
        platform::UserDefaults::standard().object(common::settings::legacyFavouriteTemplate()));
    EXPECT_TRUE(context->undoManager());
    // The whole journal is compared: the badge comes before the purge, and the launch asks nothing
    // else of the recording ports or the window. The badge is β because "3.1b2" contains a b and
    // no a.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("badge β"), QStringLiteral("purge 3600")}));
    EXPECT_EQ(delegate->badge(), QStringLiteral("β"));
    EXPECT_TRUE(log.contains(QStringLiteral("RELEASE")));
    EXPECT_FALSE(debugMenu.isVisible());
}

// The answer is the opposite of the flag passed in, whether or not a window controller is set. The
// controller only decides whether there is something to show.
TEST_F(AppDelegateTest, ReopeningShowsTheWindowOnlyWhenNoneIsVisible) {
    const auto delegate = makeDelegate();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(true)); // no window yet: nothing to do
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    delegate->setLibraryWindowController(&window);
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(true));
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(journal, QStringList{QStringLiteral("show")});
}

// Losing the focus saves the library in the background, as the timed saves do, so the window
// answers through the save of a large change; not while long work shows its progress, which
// saves at its end.
TEST_F(AppDelegateTest, LosingFocusSavesTheLibraryInTheBackground) {
    const auto delegate = makeDelegate();
    paper(QStringLiteral("unsaved"));
    {
        // The progress object counts as running work for as long as it lives. The end of this
        // block destroys it, and that lets the second call save.
        app::WorkProgress working(QStringLiteral("Undo"));
        delegate->applicationWillResignActive();
        EXPECT_FALSE(context->isSavingInBackground());
        EXPECT_TRUE(context->hasChanges());
    }
    delegate->applicationWillResignActive();
    // Checked straight after the call, while the save is still under way. The wait that follows
    // runs the event loop so that the save can finish.
    EXPECT_TRUE(context->isSavingInBackground());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->isSavingInBackground(); }, 30000));
    EXPECT_FALSE(context->hasChanges());
    // Fetched through read() rather than the context that made the paper, so the count does not
    // rest on objects that context already holds.
    EXPECT_EQ(read()->fetch(app::Paper::fetchRequest()).size(), 1);
}

TEST_F(AppDelegateTest, NotesLinksReachTheBrowserAndTheLinkHandlerBeforeAnyNotesWindow) {
    app::Paper* linked = paper(QStringLiteral("Linked"));
    linked->supplementaryData()->setDoi(QStringLiteral("10.1000/x"));
    context->save();
    {
        const auto delegate = makeDelegate();
        delegate->setLibraryWindowController(&window);
        EXPECT_TRUE(app::NotesLinks::follow(QUrl(QStringLiteral("https://example.org/a"))));
        EXPECT_TRUE(app::NotesLinks::follow(QUrl(QStringLiteral("lumetra://?doi=10.1000/x"))));
        // The selection may arrive only after follow() has returned, so the test runs the event
        // loop until the journal shows it.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return journal.contains(QStringLiteral("select Linked")); }, 10000))
            << journal.join(u'|').toStdString();
        EXPECT_TRUE(journal.contains(QStringLiteral("web https://example.org/a")));
    }
    // A delegate gone takes its targets along.
    journal.clear();
    // The result is ignored; what counts is that nothing reaches the recording opener once the
    // delegate is destroyed.
    app::NotesLinks::follow(QUrl(QStringLiteral("https://example.org/b")));
    EXPECT_TRUE(journal.isEmpty());
}

// The Debug commands walk the chain to the papers table and stop quietly where it ends.
class DebuggingTest : public AppDelegateTest {
protected:
    // The checks here are EXPECT because ASSERT returns from the function, which a constructor
    // does not allow. The file is closed, and so flushed, when it goes out of scope.
    DebuggingTest() {
        guide = folder.filePath(QStringLiteral("guide.pdf"));
        QFile file(guide);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 user guide\n");
    }

    // Each call builds a fresh object whose lambdas read the fixture when they run, so changing
    // hasWindow, the selection or the guide takes effect at the next command.
    app::Debugging debugging() {
        return app::Debugging([this] { return hasWindow ? &window : nullptr; },
                              [this]() -> platform::ManagedObjectContext& { return *context; },
                              [this] { return QUrl::fromLocalFile(guide); });
    }

    QTemporaryDir folder;
    QString guide;
    bool hasWindow = true;
};

TEST_F(DebuggingTest, RefreshRebuildsFiltersAndRedrawsTheTable) {
    debugging().refreshLibraryView();
    EXPECT_EQ(journal,
              (QStringList{QStringLiteral("updateTags"), QStringLiteral("rearrangeObjects"),
                           QStringLiteral("reloadData")}));
    journal.clear();
    // First the window is there without its table, then there is no window at all. In both cases
    // not even the tag update is written, so the table is looked for before any step runs.
    window.hasTable = false;
    debugging().refreshLibraryView();
    hasWindow = false;
    debugging().refreshLibraryView();
    debugging().addDummyPDF();
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(DebuggingTest, TheUserGuideIsAddedToTheOneSelectedPaperEachTime) {
    app::Paper* first = paper(QStringLiteral("first"));
    app::Paper* second = paper(QStringLiteral("second"));
    context->save();
    int posted = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, common::notification::updatedPDFs(), [&](const auto&) { ++posted; });

    // No selection, an empty one and one of two papers are all turned down: the command acts only
    // on exactly one paper.
    for (const auto& selection : {std::optional<QList<app::Paper*>>{},
                                  std::optional<QList<app::Paper*>>{QList<app::Paper*>{}},
                                  std::optional<QList<app::Paper*>>{{first, second}}}) {
        window.selection = selection;
        debugging().addDummyPDF();
    }
    EXPECT_EQ(first->pdfsArray().size() + second->pdfsArray().size(), 0);

    window.selection = QList<app::Paper*>{first};
    debugging().addDummyPDF();
    debugging().addDummyPDF();
    // Lets notifications that are delivered through the event loop arrive before they are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(first->pdfsArray().size(), 2);
    EXPECT_TRUE(first->pdfsArray()[0]->fileExists());
    // The command saves its own addition. The count of two below matches the two accepted calls,
    // so the three refused ones posted nothing.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(posted, 2);

    // An unreadable guide adds nothing, and says so.
    QFile::remove(guide);
    platform::LogCapture log;
    debugging().addDummyPDF();
    EXPECT_EQ(first->pdfsArray().size(), 2);
    EXPECT_FALSE(log.texts(QStringLiteral("Filing"))
                     .filter(QStringLiteral("Unable to import PDF at URL: "))
                     .isEmpty());
}

TEST_F(DebuggingTest, AnOrphanedFurtherDataRecordIsPlanted) {
    const auto orphans = [this] {
        // The store is read afresh at each count, so a record counts only once it has been saved.
        // The reader stays in scope while its objects are examined.
        const auto reopened = read();
        const auto all = reopened->fetch(app::Supplementary::fetchRequest());
        return std::count_if(all.begin(), all.end(), [](platform::ManagedObject* object) {
            return !static_cast<app::Supplementary*>(object)->paper();
        });
    };
    // The number is compared with this starting count, so the test does not depend on the library
    // holding no orphans beforehand.
    const auto before = orphans();
    debugging().createOrphanSupplementary();
    EXPECT_EQ(orphans(), before + 1);
}

} // namespace
