#include "Library.h"

#include "app/shell/MainWindow.h"

#include "common/ShellTexts.h"
#include "common/WindowTexts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// In milliseconds, for a popup to open or to close.
constexpr int patience = 5000;

class MenuMnemonicsTest : public Library {
protected:
    void SetUp() override {
        // Hiding the window in TearDown must not end the application that later tests run in.
        QApplication::setQuitOnLastWindowClosed(false);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        // A failed assertion can leave a menu open, and it would keep taking the keys.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        window.hide();
        QApplication::setQuitOnLastWindowClosed(true);
        Library::TearDown();
    }

    app::MainWindow window;
};

// Each menu of the bar has a letter of its own, and Alt with that letter opens that menu:
// Library takes L.
TEST_F(MenuMnemonicsTest, EachMenuHasItsOwnLetterAndAltLOpensLibrary) {
    QHash<QKeySequence, QString> owners;
    for (const QAction* menu : window.menuBar()->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(menu->text());
        // A title without a marked letter gives an empty sequence; two such titles are not a
        // clash.
        if (letter.isEmpty()) continue;
        EXPECT_FALSE(owners.contains(letter))
            << menu->text().toStdString() << " and " << owners.value(letter).toStdString();
        owners.insert(letter, menu->text());
    }
    EXPECT_EQ(owners.value(QKeySequence(Qt::ALT | Qt::Key_L)), common::texts::libraryMenu());

    for (const auto& [key, title] : {std::pair{Qt::Key_L, common::texts::libraryMenu()},
                                     std::pair{Qt::Key_I, common::texts::filterMenu()}}) {
        QTest::keyClick(&window, key, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, patience))
            << title.toStdString();
        auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(opened->title(), title);
        QTest::keyClick(opened, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
        QTest::keyClick(window.menuBar(), Qt::Key_Escape); // leaves the menu bar's keyboard mode
    }
}

} // namespace
