#include "Library.h"
#include "ShellFakes.h"

#include "app/detail/NotesEditorWindow.h"
#include "app/detail/PDFDiffWindow.h"
#include "app/find/AdvancedFindWindowController.h"
#include "app/integrity/LibraryIntegrityWindow.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/MainWindow.h"
#include "app/window/LibraryWindowController.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <functional>

namespace {

constexpr int patience = 5000;

// The library window as the program builds it, shown, beside the application's other windows.
class WindowKeysTest : public Library {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        window.hide();
        QApplication::setQuitOnLastWindowClosed(true);
        Library::TearDown();
    }

    static void press(QWidget& shown, QKeyCombination keys) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == &shown ? focused : &shown, keys.key(),
                        keys.keyboardModifiers());
    }

    QStringList journal;
    app::AppDelegate delegate{shelltest::recordingPorts(
        [this]() -> platform::ManagedObjectContext& { return *context; }, &journal)};
    app::MainWindow window;
};

// Ctrl+Q quits from whichever window is active, through the File menu's Quit; Ctrl+W closes the
// active secondary window, as it closes Settings.
TEST_F(WindowKeysTest, CtrlQQuitsFromEveryWindowAndCtrlWClosesTheSecondaryOnes) {
    // The transfer window's beacons stay on loopback, on a port of this test's own.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    qputenv("LUMETRA_PEER_BROADCAST", "127.255.255.255");
    qputenv("LUMETRA_PEER_PORT", QByteArray::number(probe.localPort()));
    QTemporaryDir folder;
    std::unique_ptr<app::PDFDiffWindow> comparison;
    app::Paper* noted = paper(QStringLiteral("Noted"));
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"Advanced Find",
         [&] {
             delegate.showAdvancedFindWindow();
             return delegate.advancedFindWindowController();
         }},
        {"Notes",
         [&] {
             delegate.applicationActions().showNotesWindow({}, nullptr);
             return delegate.applicationActions().notesWindow();
         }},
        {"Sync PDFs",
         [&] {
             window.menuAction(QStringLiteral("showTransferMediaWindow"))->trigger();
             return window.controller().transferMediaWindow();
         }},
        {"Compare PDFs",
         [&] {
             const app::PDFDiffWindow::Side side{QStringLiteral("one"), std::nullopt,
                                                 folder.filePath(QStringLiteral("gone.pdf"))};
             comparison = std::make_unique<app::PDFDiffWindow>(side, side);
             comparison->show();
             comparison->activateWindow();
             return comparison.get();
         }},
        {"Library Integrity",
         [&] {
             delegate.applicationActions().checkLibrary();
             return delegate.applicationActions().libraryIntegrityWindow();
         }},
        {"Edit Notes", [&] { return app::openNotesEditor(noted); }},
        {"Settings",
         [&] {
             delegate.showPreferencesWindow();
             return delegate.preferencesWindowController();
         }},
    };
    QSignalSpy quits(window.quitAction(), &QAction::triggered);
    for (const auto& [name, open] : windows) {
        const QPointer<QWidget> shown = open();
        ASSERT_TRUE(shown) << name;
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown)) << name;
        const qsizetype before = quits.size();
        press(*shown, Qt::CTRL | Qt::Key_Q);
        EXPECT_EQ(quits.size(), before + 1) << name;
        press(*shown, Qt::CTRL | Qt::Key_W);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, patience))
            << name;
    }
    // The library window quits as before.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const qsizetype before = quits.size();
    press(window, Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(quits.size(), before + 1);
}

// Esc with a drop-down list of Settings open closes only the list; the next Esc the window.
TEST_F(WindowKeysTest, EscapeWithASettingsDropDownListOpenClosesOnlyTheList) {
    delegate.showPreferencesWindow();
    app::SettingsWindow& settings = *delegate.preferencesWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    settings.showPane(QStringLiteral("PDFs"));
    QComboBox* list = nullptr;
    for (QComboBox* box : settings.findChildren<QComboBox*>())
        if (box->isVisible()) list = box;
    ASSERT_NE(list, nullptr);
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, patience));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
    EXPECT_TRUE(settings.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    press(settings, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings.isVisible(); }, patience));
}

// A second launch shows the library window: one that was minimised comes back as it was.
TEST_F(WindowKeysTest, ShowingTheLibraryWindowBringsItBackFromMinimised) {
    for (const Qt::WindowStates before :
         {Qt::WindowStates(), Qt::WindowStates(Qt::WindowMaximized)}) {
        window.setWindowState(before | Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());
        window.showWindow();
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.windowState(), before);
        EXPECT_TRUE(window.isVisible());
    }
    window.setWindowState(Qt::WindowNoState);
}

} // namespace
