/*
 * Exercises the path from a request to quit to the end of the program: typed text is committed,
 * changes are looked for, a save is tried, and a failed save leads to a question or, for a signal,
 * to more tries. The fixture runs a real delegate over a library file on disk, with fakes that
 * write what is asked of them into one shared journal. Tests read the journal for the order of
 * steps, a second read-only context for what reached the file, and captured log records for what
 * was reported lost. Later tests work with real signals, a filled disk and real windows in place
 * of the fakes.
 */
#include "Library.h"
#include "ShellFakes.h"
#include "SmallDisk.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBoxQuitAlerts.h"
#include "app/shell/QuitDecision.h"
#include "app/shell/TerminationSignals.h"

#include "common/ShellTexts.h"
#include "platform/log/Logger.h"
#include "platform/store/Editor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <iterator>
#include <thread>

using shelltest::FakeWindow;
using shelltest::RecordingImporter;
using shelltest::RecordingOpener;
using shelltest::ScriptedAlerts;

namespace {

// An editor holding typed text that reaches the paper only when it commits.
class PendingTitle : public platform::Editor {
public:
    // With accepts false the editor stands for a field whose text can't be taken, which must stop
    // a quit.
    PendingTitle(app::Paper* paper, QString text, bool accepts = true)
        : paper_(paper)
        , text_(std::move(text))
        , accepts_(accepts) {}
    // The paper is touched only on acceptance, so after a refusal the typed text is in neither the
    // paper nor the file. The returned value is what tells the quit whether to go on.
    bool commitEditing() override {
        if (accepts_) paper_->setTitle(text_);
        return accepts_;
    }

private:
    // Borrowed: the paper must outlive the editor.
    app::Paper* paper_;
    QString text_;
    bool accepts_;
};

// Whether a record begins with the text: a failure's line ends with the error's own message.
bool loggedStartingWith(const platform::LogCapture& log, const QString& start) {
    const QList<platform::LogRecord> records = log.records();
    // A prefix match, since the tests can't know the wording of the error that follows the fixed
    // start of the line.
    return std::any_of(records.begin(), records.end(), [&](const platform::LogRecord& record) {
        return record.text.startsWith(start);
    });
}

// A saved library with one paper, a delegate over it and the partners it talks to.
class QuitTest : public Library {
protected:
    // The members, the delegate among them, are already built when this body runs. Saving here
    // leaves the context without changes, so whatever a test later finds unsaved is its own edit.
    QuitTest() {
        saved = paper(QStringLiteral("saved"));
        context->save();
        window.hasTable = false;
        delegate.setLibraryWindowController(&window);
    }

    // The quit question answered by the script unless other alerts are given.
    std::unique_ptr<app::AppDelegate>
    makeDelegate(std::shared_ptr<app::QuitAlerts> questions = {}) {
        // The quit port writes "quit" to the journal instead of ending the process, so a test can
        // go on after terminate() and look at the file, or ask the same delegate again.
        app::AppDelegate::Ports ports{
            [this]() -> platform::ManagedObjectContext& { return *context; },
            questions ? std::move(questions) : alerts,
            std::make_shared<RecordingOpener>(&journal),
            std::make_shared<RecordingImporter>(&journal),
            [this] { journal << QStringLiteral("quit"); },
            QStringLiteral("1.0"),
            std::chrono::milliseconds(1500), // a quit nobody answers tries this long
        };
        return std::make_unique<app::AppDelegate>(std::move(ports));
    }

    // Reads through a new read-only context on the same file, so edits that exist just in the
    // fixture's context don't show. With a count other than one the answer is text such as "2
    // papers", which fails a comparison with a title and says why.
    QString titleOnDisk() {
        const auto reopened =
            platform::ManagedObjectContext::create(platform::PersistentStore::open(
                path, app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
        const auto papers = reopened->fetch(app::Paper::fetchRequest());
        return papers.size() == 1 ? static_cast<app::Paper*>(papers[0])->title().value_or(QString())
                                  : QStringLiteral("%1 papers").arg(papers.size());
    }

    // The save fails until mended: "read" may not be absent.
    void breakTheNextSave() { saved->setValue(QStringLiteral("read"), QVariant()); }
    // Gives "read" a value again and leaves other pending edits alone, so the next save writes
    // them too.
    void mend() { saved->setRead(false); }

    app::Paper* saved = nullptr;
    // Declared before the alerts, the window and the delegate because they keep its address:
    // members are built in this order and destroyed in reverse. For the same reason the delegate
    // comes after the alerts that makeDelegate() hands it.
    QStringList journal;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>(&journal);
    FakeWindow window{&journal};
    std::unique_ptr<app::AppDelegate> owner = makeDelegate();
    app::AppDelegate& delegate = *owner;
};

// Editing is ended even here, because text still in a field could be the one change there is.
TEST_F(QuitTest, NothingChangedQuitsAtOnceWithoutSavingOrAsking) {
    platform::LogCapture log;
    delegate.terminate();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("end editing"), QStringLiteral("quit")}));
    EXPECT_FALSE(log.contains(QStringLiteral("Saving main context")));
    EXPECT_TRUE(log.contains(QStringLiteral("Should terminate")));
}

// Before terminate() the context has no changes: the title waits in the editor and the journal
// name in the window's callback. Were changes looked for before both are committed, the quit would
// go through with nothing saved, and both values would be absent from the file.
TEST_F(QuitTest, TheFieldBeingEditedAndTheEditorsCommitBeforeTheChangeCheck) {
    PendingTitle editor(saved, QStringLiteral("typed"));
    context->objectDidBeginEditing(&editor);
    window.onEndEditing = [&] { saved->setJournal(QStringLiteral("field")); };
    delegate.terminate();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("end editing"), QStringLiteral("quit")}));
    EXPECT_EQ(titleOnDisk(), QStringLiteral("typed"));
    EXPECT_EQ(static_cast<app::Paper*>(read()->fetch(app::Paper::fetchRequest())[0])->journal(),
              QStringLiteral("field"));
    // The editor is a local that goes before the fixture's context does, so the context is told to
    // let go of it here.
    context->objectDidEndEditing(&editor);
}

TEST_F(QuitTest, AnEditorThatRefusesCancelsTheQuitSilently) {
    PendingTitle editor(saved, QStringLiteral("typed"), false);
    context->objectDidBeginEditing(&editor);
    // A change that could be saved on its own: the old title in the file then shows that the
    // refusal stopped the quit before the save, not that there was nothing to write.
    saved->setTitle(QStringLiteral("edited"));
    delegate.terminate();
    EXPECT_EQ(journal, QStringList{QStringLiteral("end editing")});
    EXPECT_EQ(titleOnDisk(), QStringLiteral("saved"));
    context->objectDidEndEditing(&editor);
}

TEST_F(QuitTest, AFailedSaveAsksOnceWithTheReasonAndCancelKeepsTheEditInMemory) {
    saved->setTitle(QStringLiteral("edited"));
    breakTheNextSave();
    delegate.terminate();
    EXPECT_EQ(journal,
              (QStringList{QStringLiteral("end editing"), QStringLiteral("quit anyway?")}));
    ASSERT_EQ(alerts->reasons.size(), 1);
    // The reason has to name the attribute that failed, which is "read" here.
    EXPECT_TRUE(alerts->reasons[0].contains(QStringLiteral("read")))
        << alerts->reasons[0].toStdString();
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(saved->title(), QStringLiteral("edited"));
    EXPECT_EQ(titleOnDisk(), QStringLiteral("saved"));

    // The decision holds nothing over: mended, the next quit saves.
    journal.clear();
    mend();
    delegate.terminate();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("end editing"), QStringLiteral("quit")}));
    EXPECT_EQ(titleOnDisk(), QStringLiteral("edited"));
}

TEST_F(QuitTest, AFailedSaveQuitsWhenTheUserSaysQuitAnywayAndLogsWhatIsLost) {
    saved->setTitle(QStringLiteral("edited"));
    breakTheNextSave();
    alerts->quitAnyway = true;
    platform::LogCapture log;
    delegate.terminate();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("end editing"), QStringLiteral("quit anyway?"),
                                    QStringLiteral("quit")}));
    EXPECT_EQ(titleOnDisk(), QStringLiteral("saved"));
    // The reason is quoted for the log in the same way as the delegate does it, so the comparison
    // holds when quoting alters or shortens the text.
    EXPECT_TRUE(log.contains(
        QStringLiteral("Could not save changes while quitting: ") +
        platform::quotedForLog(alerts->reasons.value(0), platform::logQuoteLength).text()));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsaved changes lost at quit: 1 objects")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Lost: changed ") +
        platform::quotedForLog(saved->objectID().uriRepresentation(), platform::logQuoteLength)
            .text() +
        QStringLiteral(" \"edited\"")));
    mend();
}

// The program's own alert, answered as a user would: every alert that comes up gets the answer,
// and what each said is kept.
TEST_F(QuitTest, TheQuitQuestionIsOneAlertWhoseDefaultKeepsTheEdits) {
    // This delegate is given no library window, so no "end editing" is journaled for it; the tests
    // below look just for "quit".
    auto questions = std::make_shared<app::MessageBoxQuitAlerts>();
    const auto fresh = makeDelegate(questions);
    QList<std::pair<QString, QString>> shown;
    // terminate() does not return while the alert is open, so the answer has to come from a timer
    // started beforehand, which fires inside the alert's own event loop. The caller keeps the
    // returned timer for the length of one quit; its destruction stops the polling. The answer is
    // captured by copy because the parameter is gone by the time the timer fires.
    const auto answeringWith = [&](std::function<void(QMessageBox&)> answer) {
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(50);
        QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [&shown, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The texts are taken before the answer, which closes the box. A second alert
                // would be recorded as well, so a size of 1 proves there was one question.
                shown << std::pair{box->text(), box->informativeText()};
                answer(*box);
            }
        });
        poll->start();
        return poll;
    };
    saved->setTitle(QStringLiteral("edited"));
    breakTheNextSave();

    {
        // Return presses the default button, so this round shows that a hasty key press keeps the
        // edits.
        const auto poll =
            answeringWith([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
        fresh->terminate();
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, common::texts::couldNotSaveWhileQuitting());
    EXPECT_TRUE(shown[0].second.contains(QStringLiteral("read"))) << shown[0].second.toStdString();
    EXPECT_FALSE(journal.contains(QStringLiteral("quit")));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(saved->title(), QStringLiteral("edited"));

    shown.clear();
    platform::LogCapture log;
    {
        // The button is found by its text, since the box is made inside the alerts and the test
        // has no pointer to its buttons.
        const auto poll = answeringWith([](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                if (button->text() == common::texts::quitAnyway()) button->click();
        });
        fresh->terminate();
    }
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(journal.contains(QStringLiteral("quit")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsaved changes lost at quit: 1 objects")));
    mend();
}

TEST_F(QuitTest, EveryWayOfQuittingWritesTheEditFirst) {
    const struct {
        const char* route;
        std::function<void(app::AppDelegate&)> quit;
        bool quitsItself; // the session ends the process itself
    } routes[] = {
        {"quit command", [](app::AppDelegate& d) { d.terminate(); }, true},
        {"window closed", [](app::AppDelegate& d) { EXPECT_TRUE(d.libraryWindowShouldClose()); },
         true},
        {"session ends", [](app::AppDelegate& d) { EXPECT_TRUE(d.commitData(true)); }, false},
        {"session ends unattended", [](app::AppDelegate& d) { EXPECT_TRUE(d.commitData(false)); },
         false},
        {"signal", [](app::AppDelegate& d) { d.terminationSignalReceived(); }, true},
    };
    for (const auto& r : routes) {
        // A delegate that has agreed to quit lets later requests pass at once, so every route
        // needs a new one; with a shared one, the second route would end without saving.
        auto fresh = makeDelegate();
        fresh->setLibraryWindowController(&window);
        // The route's name serves as the title, so a title left in the file by the route before
        // can't pass for this one's save.
        saved->setTitle(QString::fromUtf8(r.route));
        journal.clear();
        r.quit(*fresh);
        // When the session ends, the delegate just agrees and must not call the quit port; the
        // other routes must.
        EXPECT_EQ(journal.contains(QStringLiteral("quit")), r.quitsItself) << r.route;
        EXPECT_EQ(titleOnDisk(), QString::fromUtf8(r.route));
        // Once agreed, later requests (the windows closing on the way out) pass at once.
        journal.clear();
        EXPECT_TRUE(fresh->libraryWindowShouldClose()) << r.route;
        EXPECT_FALSE(journal.contains(QStringLiteral("end editing"))) << r.route;
    }
}

TEST_F(QuitTest, TerminationSignalsSaveWithoutAskingAndQuitEvenWhenTheSaveFails) {
    // Caught however the test run was started: a signal ignored then (a background job's SIGINT,
    // nohup's SIGHUP) would stay ignored.
    const int numbers[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction inherited[std::size(numbers)] = {};
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        sigaction(numbers[i], &byDefault, &inherited[i]);
    // Declared before the TerminationSignals object and so run after its destructor: the inherited
    // actions are put back last, whatever that destructor restores.
    const auto putBack = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            sigaction(numbers[i], &inherited[i], nullptr);
    });
    app::TerminationSignals termination;
    ASSERT_TRUE(termination.isActive());
    std::unique_ptr<app::AppDelegate> target;
    // The connection is made once and captures the pointer by reference, so each signal reaches
    // the delegate that deliver() has just put there.
    QObject::connect(&termination, &app::TerminationSignals::received, &termination,
                     [&target](int) { target->terminationSignalReceived(); });
    // raise() returns once the handler has run, but the delegate is told from the event loop,
    // which qWaitFor turns. The 10 seconds leave room for the 1500 ms during which a failing save
    // is tried again.
    const auto deliver = [&](int number) {
        target = makeDelegate();
        journal.clear();
        ASSERT_EQ(std::raise(number), 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return journal.contains(QStringLiteral("quit")); }, 10000));
    };
    for (const int number : numbers) {
        saved->setTitle(QStringLiteral("signal %1").arg(number));
        deliver(number);
        EXPECT_EQ(titleOnDisk(), QStringLiteral("signal %1").arg(number));
    }

    saved->setTitle(QStringLiteral("lost"));
    breakTheNextSave();
    platform::LogCapture log;
    deliver(SIGTERM);
    // Nobody may be there to answer after a signal, so the question must not come up even though
    // the save failed.
    EXPECT_FALSE(journal.contains(QStringLiteral("quit anyway?")));
    EXPECT_TRUE(loggedStartingWith(log, QStringLiteral("Could not save changes while quitting: ")));
    // Tried again for a while, then what is lost is logged.
    EXPECT_TRUE(log.contains(QStringLiteral("Unsaved changes lost at quit: 1 objects")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Lost: changed ") +
        platform::quotedForLog(saved->objectID().uriRepresentation(), platform::logQuoteLength)
            .text() +
        QStringLiteral(" \"lost\"")));
    mend();
}

// A hang-up the program was started ignoring (nohup) stays ignored, and so it is once the
// signals are let go. A signal caught is pending, for work that keeps the event loop waiting,
// until it is told.
TEST(TerminationSignals, AHangUpIgnoredAtTheStartStaysIgnored) {
    // The ignored state is set before the TerminationSignals object is made, because what it finds
    // then decides whether it catches SIGHUP. The old action is kept in "before" for the end of
    // the test.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        app::TerminationSignals termination;
        ASSERT_TRUE(termination.isActive());
        QList<int> received;
        QObject::connect(&termination, &app::TerminationSignals::received, &termination,
                         [&received](int number) { received << number; });
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_FALSE(app::TerminationSignals::pending());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        // No event loop has turned since the raise, so received is still empty; pending() must
        // know of the signal by itself.
        EXPECT_TRUE(app::TerminationSignals::pending());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
        // A little longer in the event loop, so that a late SIGHUP or a second report of SIGTERM
        // would show in the list.
        QTest::qWait(100);
        EXPECT_EQ(received, QList<int>{SIGTERM});
        EXPECT_FALSE(app::TerminationSignals::pending());
    }
    struct sigaction after = {};
    // One call does both: it puts back the action from before the test and hands over the one in
    // force until now, which has to be SIG_IGN still.
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A signal's quit on a full disk keeps trying: room made meanwhile lets the edit reach the file.
TEST_F(QuitTest, AnUnattendedQuitKeepsTryingToSave) {
    SmallDisk disk;
    if (!disk.isMounted()) GTEST_SKIP() << "mounting a small disk needs root";
    const QString file = disk.path() + QStringLiteral("/Library.sqlite");
    auto library = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(file, app::libraryModel()));
    // The decision is used directly, without a delegate, so that it can have its own library on
    // the small disk and a limit of 60 seconds, far beyond the 1.5 seconds until room is made.
    app::QuitDecision decision([&]() -> platform::ManagedObjectContext& { return *library; },
                               *alerts, [] { return nullptr; }, std::chrono::seconds(60));
    // Filled after the store is opened, so that it is the save that meets the full disk and not
    // the making of the file.
    disk.fill();
    library->insertObject<app::Paper>(app::Paper::entityName())
        ->setTitle(QString(100'000, u'k')); // pages the full disk has no room for
    // saveUnattended() holds this thread while it tries, so the room has to be made from another
    // one. With the disk freed after 1500 ms, the first tries fail and a later one succeeds.
    std::thread clearing([&disk] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        disk.free();
    });
    platform::LogCapture log;
    decision.saveUnattended();
    clearing.join();
    // Without a logged failure the first try went through, and the checks below would say nothing
    // about trying again.
    if (!loggedStartingWith(log, QStringLiteral("Could not save changes while quitting: ")))
        GTEST_SKIP() << "the filled disk still had room for the save";
    EXPECT_FALSE(library->hasChanges());
    // The writing context is let go before the file is opened again, so the count comes from what
    // the file holds.
    library.reset();
    const auto reopened = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        file, app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(reopened->count(app::Paper::fetchRequest()), 1);
}

TEST_F(QuitTest, ClosingTheLibraryWindowAsksTheDecision) {
    // Closing the last window would otherwise ask the test run itself to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    app::MainWindow libraryWindow;
    // The handler's answer decides the close: false keeps the window open, as the first close()
    // below shows.
    libraryWindow.setCloseHandler([this] { return delegate.libraryWindowShouldClose(); });
    libraryWindow.show();
    saved->setTitle(QStringLiteral("edited"));
    breakTheNextSave();
    // The save fails and the scripted user does not choose to quit anyway, so the close is
    // refused. After mend() the same request saves and goes through.
    EXPECT_FALSE(libraryWindow.close());
    EXPECT_TRUE(libraryWindow.isVisible());
    mend();
    EXPECT_TRUE(libraryWindow.close());
    EXPECT_EQ(titleOnDisk(), QStringLiteral("edited"));
    EXPECT_TRUE(journal.contains(QStringLiteral("quit")));
    QApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(QuitTest, TheLibraryWindowsFieldBeingTypedInHandsOnItsTextBeforeQuitting) {
    QApplication::setQuitOnLastWindowClosed(false);
    app::MainWindow libraryWindow;
    auto* field = new QLineEdit;
    libraryWindow.setCentralWidget(field);
    // editingFinished comes with Return or the loss of focus, not with each key, so the paper
    // knows nothing of the typed text until the quit ends the editing.
    QObject::connect(field, &QLineEdit::editingFinished, field,
                     [&] { saved->setTitle(field->text()); });
    // Takes the place of the fixture's fake window, so the real window's way of ending an edit is
    // what is tested.
    delegate.setLibraryWindowController(&libraryWindow);
    libraryWindow.show();
    libraryWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&libraryWindow));
    field->setFocus();
    // The field needs the real focus: without it there is none to lose, and the text would not be
    // handed on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("typed"));

    delegate.terminate();
    EXPECT_TRUE(journal.contains(QStringLiteral("quit")));
    EXPECT_EQ(titleOnDisk(), QStringLiteral("typed"));
    // The window is a local and the delegate outlives it, so the delegate must drop its pointer
    // first.
    delegate.setLibraryWindowController(nullptr);
    QApplication::setQuitOnLastWindowClosed(true);
}

} // namespace
