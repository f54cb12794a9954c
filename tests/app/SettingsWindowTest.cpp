/*
 * Opens the settings window through the application delegate and checks its life cycle, its keys
 * and the commands its buttons send. The delegate creates the window on first use and reuses it,
 * so closing hides it and showing it again must refresh its controls. Button commands travel along
 * the responder chain to whatever is set as application delegate, which one test swaps for a
 * recorder. Several tests wait for the window to become active first, as keys and commands depend
 * on it.
 */
#include "Library.h"
#include "ShellFakes.h"

#include "app/settings/SettingsWindow.h"
#include "app/shell/AppDelegate.h"

#include "deskkit/ResponderChain.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

namespace {

class SettingsWindowTest : public Library {
protected:
    // The standard defaults are shared by the whole process, so the value one test sets is removed
    // before the next test reads it.
    void TearDown() override {
        platform::UserDefaults::standard().removeObject("Auto_Download");
        Library::TearDown();
    }

    // The context is handed over as a function, looked up when it is called. The journal is passed
    // by address, so the delegate must not outlive the fixture; each test holds it in a local
    // variable.
    std::unique_ptr<app::AppDelegate> makeDelegate() {
        return std::make_unique<app::AppDelegate>(shelltest::recordingPorts(
            [this]() -> platform::ManagedObjectContext& { return *context; }, &journal));
    }

    // Counts hidden windows too, so a second window left behind after a close would be noticed.
    static int settingsWindows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == u"settings";
        return count;
    }

    QStringList journal;
};

// Records which commands arrive, in order. It has slots for backup and check but none for restore,
// which lets a test see what becomes of a command without a receiver. Q_OBJECT in a .cpp file is
// why the .moc file is included at the end.
class StandInDelegate : public QObject {
    Q_OBJECT
public:
    QStringList ran;
public slots:
    void backupLibrary() { ran << "backupLibrary"; }
    void checkLibrary() { ran << "checkLibrary"; }
};

} // namespace

TEST_F(SettingsWindowTest, ShownTwiceIsOneWindowAndReopeningShowsChangesMadeMeanwhile) {
    auto delegate = makeDelegate();
    // No window exists until it is first asked for.
    EXPECT_EQ(delegate->preferencesWindowController(), nullptr);
    delegate->showPreferencesWindow();
    app::SettingsWindow* window = delegate->preferencesWindowController();
    ASSERT_NE(window, nullptr);
    delegate->showPreferencesWindow();
    EXPECT_EQ(delegate->preferencesWindowController(), window);
    EXPECT_EQ(settingsWindows(), 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    auto* autoDownload = window->findChild<QAbstractButton*>("Auto_Download");
    ASSERT_NE(autoDownload, nullptr);
    EXPECT_TRUE(autoDownload->isChecked());
    window->close();
    EXPECT_FALSE(window->isVisible());
    platform::UserDefaults::standard().set("Auto_Download", false); // elsewhere, while closed
    delegate->showPreferencesWindow();
    EXPECT_EQ(delegate->preferencesWindowController(), window);
    EXPECT_TRUE(window->isVisible());
    // This is the same button pointer as before the close, so the window was kept and its control
    // read the setting again.
    EXPECT_FALSE(autoDownload->isChecked());
    EXPECT_EQ(settingsWindows(), 1);
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindowFromAnyPane) {
    auto delegate = makeDelegate();
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_Escape, Qt::KeyboardModifiers()),
                                         std::pair(Qt::Key_W, Qt::KeyboardModifiers(Qt::CTRL))}) {
        // The key of the previous round closed the window, so each round opens it again.
        delegate->showPreferencesWindow();
        app::SettingsWindow& window = *delegate->preferencesWindowController();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.showPane("Clipboard");
        // Sends the key to the widget with the focus, as a real key press would go, and to the
        // window itself when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key,
                        modifiers);
        // Polls for up to five seconds, as the window may close a little after the key is handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000)) << key;
    }
}

TEST_F(SettingsWindowTest, CommandsFromTheActiveSettingsWindowReachTheApplicationDelegate) {
    auto delegate = makeDelegate();
    delegate->showPreferencesWindow();
    app::SettingsWindow& window = *delegate->preferencesWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    StandInDelegate standIn;
    // Takes the real delegate's place, so the clicks are recorded and no backup or check is run.
    deskkit::ResponderChain::setApplicationDelegate(&standIn);
    window.showPane("Library");
    QTest::mouseClick(window.findChild<QAbstractButton*>("backupLibrary"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QAbstractButton*>("checkLibrary"), Qt::LeftButton);
    EXPECT_EQ(standIn.ran, QStringList({"backupLibrary", "checkLibrary"}));
    // Nothing on the chain handles a restore here: the command is dropped.
    QTest::mouseClick(window.findChild<QAbstractButton*>("restoreLibrary"), Qt::LeftButton);
    EXPECT_EQ(standIn.ran.size(), 2);
    // standIn is destroyed at the end of the test, before the delegate, so the chain is pointed
    // back first and keeps no pointer to a dead object.
    deskkit::ResponderChain::setApplicationDelegate(delegate.get());
}

TEST_F(SettingsWindowTest, CheckRunsTheLibraryIntegrityCheckInOneWindow) {
    auto delegate = makeDelegate();
    delegate->showPreferencesWindow();
    app::SettingsWindow& window = *delegate->preferencesWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.showPane("Library");
    // Finds the visible windows by title, so a closed one drops out of the list.
    const auto integrityWindows = [] {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowTitle() == u"Library Integrity" && widget->isVisible())
                found << widget;
        return found;
    };
    QTest::mouseClick(window.findChild<QAbstractButton*>("checkLibrary"), Qt::LeftButton);
    const QList<QWidget*> first = integrityWindows();
    ASSERT_EQ(first.size(), 1);
    first[0]->close();
    delegate->checkLibrary();
    // Comparing the lists compares the widget pointers: the second check, called directly this
    // time, must show the very window that was closed.
    EXPECT_EQ(integrityWindows(), first);
}

TEST_F(SettingsWindowTest, BrowserExtensionPaneIsSized600By400EachTimeItIsShown) {
    auto delegate = makeDelegate();
    delegate->showPreferencesWindow();
    app::SettingsWindow& window = *delegate->preferencesWindowController();
    for (int time = 0; time < 2; ++time) {
        // Moves to another pane and shrinks the window first, so that 600 by 400 can't be left
        // over from the round before.
        window.showPane("Advanced");
        window.resize(500, 300);
        window.showPane("Browser Extension");
        // Lets queued layout and resize events run before the size is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.panes().currentWidget()->size(), QSize(600, 400));
    }
}

#include "SettingsWindowTest.moc"
