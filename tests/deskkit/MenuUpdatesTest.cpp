#include "deskkit/MenuUpdates.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int patience = 5000;

// A window whose Tools menu enables and checks its one item from `enabled` as it opens.
class MenuUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        field->setFocusPolicy(Qt::StrongFocus);
        window.setCentralWidget(field);
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        item->setCheckable(true);
        deskkit::keepMenuCurrent(*tools, [this] {
            ++updates;
            item->setEnabled(enabled);
            item->setChecked(enabled);
        });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }, patience));
    }

    // Alt+T opens the menu, Esc closes it, and the menu bar lets go of the keys.
    void openAndClose() {
        QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, patience));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
        field->setFocus();
    }

    QMainWindow window;
    QWidget* field = new QWidget; // a text field would take Ctrl+K itself
    QMenu* tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* item = tools->addAction(QStringLiteral("Act"));
    bool enabled = false;
    int updates = 0;
};

// Opened while the item was disabled, the menu's key still acts once the item would be enabled;
// opened while enabled, the key does nothing once it would not be. Other keys update nothing.
TEST_F(MenuUpdatesTest, AnItemsKeyFindsItAsTheMenuWouldShowItWhenPressed) {
    QSignalSpy triggered(item, &QAction::triggered);
    openAndClose();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(item->isEnabled());

    enabled = true;
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggered.size(), 1);
    EXPECT_EQ(updates, 2);

    openAndClose();
    ASSERT_TRUE(item->isEnabled());
    enabled = false;
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggered.size(), 1);
    EXPECT_FALSE(item->isChecked());

    const int before = updates;
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_K);
    EXPECT_EQ(updates, before);
}

} // namespace
