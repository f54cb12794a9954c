/*
 * Feeds a detail pane papers, status values and synthetic keys, then checks which tab, paper and
 * focused widget result. Each test pushes a paper in through showPaper and reads the outcome back
 * from the pane's own views and controllers. Tests that need a field to hold the keyboard call
 * showPane first, because the window must be active for that. Keys arrive either through press,
 * which sets the key code itself, or through QTest::keyClick where only the key and modifiers
 * matter. Jumps to the search field are seen through searchFieldFocused, a counter raised by the
 * fixture's callback.
 */
#include "DetailFixture.h"

#include "app/detail/AbstractTextView.h"
#include "app/detail/AbstractViewController.h"
#include "app/detail/LinksViewController.h"
#include "app/detail/SummaryViewController.h"
#include "common/NotificationNames.h"
#include "deskkit/TokenField.h"
#include "hostkit/AuthorsTextView.h"
#include "platform/notify/NotificationCenter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>

namespace {

using app::DetailTabViewController;
using app::NoSelectionView;
using Tab = DetailTabViewController::DetailTabIndex;

// The tests name tabs by index: 0 is the summary, 1 the abstract and 2 the links.
class DetailPaneTest : public DetailFixture {
protected:
    // Sends the key to the focused widget as X11 would: key, modifiers and key code.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
               const QString& text = {}) {
        // Without a focused widget the pane itself receives the key, so there is a receiver even
        // before a field was chosen.
        QWidget* target =
            pane->window()->focusWidget() ? pane->window()->focusWidget() : pane.get();
        // Qt offers a key as a ShortcutOverride before the KeyPress, and a widget that accepts the
        // offer claims the key as its own input. Sending both in that order lets text fields
        // behave as they do with a real keyboard.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &override);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
        // Handling the key may delete the widget. The QPointer then turns null and the release
        // goes to the pane instead of through a dangling pointer.
        const QPointer<QWidget> pressed = target;
        const bool accepted = QApplication::sendEvent(target, &event);
        // Let go of the key and its modifiers: Qt keeps the last key event's modifiers as the
        // keyboard's, and a later test would find Ctrl still held.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0, text);
        QApplication::sendEvent(pressed ? pressed.get() : pane.get(), &release);
        return accepted;
    }
    app::SummaryViewController& summary() { return *pane->summaryViewController(); }
    int tab() const { return pane->tabView()->currentIndex(); }
};

// One pane is led through all its states in turn, so each step starts from what the step before
// left behind.
TEST_F(DetailPaneTest, OverlayAndTabsFollowTheSelection) {
    app::Paper* first = paper("First");
    app::Paper* second = paper("Second");
    // Covered from the start.
    EXPECT_TRUE(pane->noSelectionView()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->noSelectionView()->label()->text(), "No Selection");

    showPaper(first);
    EXPECT_FALSE(pane->noSelectionView()->isVisibleTo(pane.get()));
    EXPECT_EQ(summary().paper(), first);
    EXPECT_EQ(pane->abstractViewController()->paper(), first);
    EXPECT_EQ(pane->linksViewController()->paper(), first);
    EXPECT_EQ(summary().titleView()->toPlainText(), "First");

    // Nothing changes nothing.
    pane->setRepresentedObject(std::monostate{});
    EXPECT_EQ(summary().paper(), first);
    EXPECT_FALSE(pane->noSelectionView()->isVisibleTo(pane.get()));

    // A status in place of a paper clears the paper from all three controllers, and the overlay's
    // text follows the status.
    pane->setRepresentedObject(NoSelectionView::Status::multipleSelection);
    EXPECT_TRUE(pane->noSelectionView()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->noSelectionView()->label()->text(), "Multiple Selection");
    EXPECT_EQ(summary().paper(), nullptr);
    EXPECT_EQ(pane->abstractViewController()->paper(), nullptr);
    EXPECT_EQ(pane->linksViewController()->paper(), nullptr);

    // A deleted paper, whichever it is, resets the pane on the next turn.
    showPaper(second);
    platform::NotificationCenter::defaultCenter().post(common::notification::paperDeleted());
    EXPECT_EQ(summary().paper(), second);
    // Runs the queued reset. Until then the second paper is still shown, as the check above
    // proves.
    QApplication::processEvents();
    EXPECT_EQ(summary().paper(), nullptr);
    EXPECT_EQ(pane->noSelectionView()->label()->text(), "No Selection");
    EXPECT_TRUE(pane->noSelectionView()->isVisibleTo(pane.get()));
}

// The expected index is the digit less one, so Ctrl+2 gives tab 1. Ctrl+4 has no tab and a plain
// digit is text, so both must leave the tab alone.
TEST_F(DetailPaneTest, CtrlDigitsChooseTabsWhereverTheFocusIs) {
    showPane();
    showPaper(paper("Keys"));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<int> tab; // none: passed through
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Keypad digits carry the same Qt key as the upper row plus KeypadModifier, so a test for
    // exactly Ctrl would miss them.
    const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
    // The key alone does not decide: with Shift held the 2 key arrives as Key_At, but its key code
    // is still 11, as for Ctrl+2, and it must still choose tab 1.
    const Case cases[] = {
        {"Ctrl+2", Qt::Key_2, ctrl, 11, 1},
        {"Ctrl+1", Qt::Key_1, ctrl, 10, 0},
        {"Ctrl+3", Qt::Key_3, ctrl, 12, 2},
        {"Ctrl+keypad 1", Qt::Key_1, keypad, 87, 0},
        {"Ctrl+keypad 2", Qt::Key_2, keypad, 88, 1},
        {"Ctrl+keypad 3", Qt::Key_3, keypad, 89, 2},
        {"Ctrl+Shift+2 as @", Qt::Key_At, ctrl | Qt::ShiftModifier, 11, 1},
        {"Ctrl+Alt+3", Qt::Key_3, ctrl | Qt::AltModifier, 12, 2},
        {"Ctrl+4", Qt::Key_4, ctrl, 13, std::nullopt},
        {"Ctrl+keypad 4", Qt::Key_4, keypad, 83, std::nullopt},
        {"plain 1", Qt::Key_1, Qt::NoModifier, 10, std::nullopt},
    };
    // Typed in a text field of the tab shown, which would otherwise take the key.
    for (const Case& c : cases) {
        // Starts on a tab other than the expected one, so that a key without effect cannot pass:
        // tab 2 is approached from 0, everything else from 2. It also keeps Ctrl+1 from being
        // pressed on the summary, where it would toggle the notes.
        pane->tabView()->setCurrentIndex(c.tab == 2 ? 0 : 2);
        const int before = tab();
        QWidget* field = before == 0 ? static_cast<QWidget*>(summary().titleView())
                                     : pane->linksViewController()->doiField();
        focus(field);
        ASSERT_EQ(pane->window()->focusWidget(), field) << c.name;
        press(c.key, c.modifiers, c.scanCode, QString());
        // A key that passes through has no tab of its own, so value_or expects the starting tab,
        // here 2.
        EXPECT_EQ(tab(), c.tab.value_or(before)) << c.name;
    }

    // A digit without Ctrl reaches the title view.
    pane->tabView()->setCurrentIndex(0);
    focus(summary().titleView());
    // The digit is inserted at the cursor, so the cursor must stand behind "Keys" to give "Keys1".
    summary().titleView()->moveCursor(QTextCursor::End);
    QTest::keyClick(summary().titleView(), Qt::Key_1);
    EXPECT_EQ(summary().titleView()->toPlainText(), "Keys1");
    EXPECT_EQ(tab(), 0);
}

TEST_F(DetailPaneTest, ChoosingSummaryAgainTogglesItsNotes) {
    showPane();
    showPaper(paper("Notes"));
    // The summary has to be the current tab already, or the first Ctrl+1 would merely switch to it
    // and toggle nothing.
    pane->tabView()->setCurrentIndex(0);
    ASSERT_EQ(summary().notesTabView()->currentIndex(), 0);
    press(Qt::Key_1, Qt::ControlModifier, 10);
    EXPECT_EQ(summary().notesTabView()->currentIndex(), 1);
    EXPECT_EQ(pane->window()->focusWidget(), summary().notesEditingView());
    // The focus is now in the notes editor and press sends to the focused widget, so this also
    // shows that the editor does not swallow the shortcut.
    press(Qt::Key_1, Qt::ControlModifier, 10);
    EXPECT_EQ(summary().notesTabView()->currentIndex(), 0);

    // The Abstract tab chosen again stays as it is.
    press(Qt::Key_2, Qt::ControlModifier, 11);
    press(Qt::Key_2, Qt::ControlModifier, 11);
    EXPECT_EQ(tab(), 1);
    EXPECT_EQ(summary().notesTabView()->currentIndex(), 0);
}

// Ctrl+F is taken from the title, authors, tags and link fields, but left to the notes editor and
// the abstract.
TEST_F(DetailPaneTest, CtrlFInTheTabsOwnFieldsGoesToTheSearchField) {
    showPane();
    showPaper(paper("Find"));
    struct Case {
        const char* name;
        int tab;
        QWidget* field;
        bool taken;
    };
    const Case cases[] = {
        {"title", 0, summary().titleView(), true},
        {"authors", 0, summary().authorsView(), true},
        {"tags", 0, summary().tokenField(), true},
        {"links field", 2, pane->linksViewController()->doiField(), true},
        {"notes editing", 0, summary().notesEditingView(), false},
        {"abstract", 1, pane->abstractViewController()->abstractTextView(), false},
    };
    for (const Case& c : cases) {
        pane->tabView()->setCurrentIndex(c.tab);
        // The notes editor lies on the second notes page, which must be in front before the editor
        // can take the focus.
        if (c.field == summary().notesEditingView()) summary().notesTabView()->setCurrentIndex(1);
        focus(c.field);
        ASSERT_EQ(pane->window()->focusWidget(), c.field) << c.name;
        // The counter runs on across the cases, so only its rise counts: the fourth case takes it
        // from 3 to 4.
        const int before = searchFieldFocused;
        press(Qt::Key_F, Qt::ControlModifier, 41);
        EXPECT_EQ(searchFieldFocused - before, c.taken ? 1 : 0) << c.name;
    }
}

// An inactive window still remembers its focus widget. A shortcut that looked only at that would
// take Ctrl+F from whichever window the user is typing in.
TEST_F(DetailPaneTest, CtrlFInAnotherWindowLeavesTheSearchFieldAlone) {
    showPane();
    showPaper(paper("Find"));
    focus(summary().titleView());
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    ASSERT_EQ(pane->window()->focusWidget(), summary().titleView()); // remembered while inactive
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(searchFieldFocused, 0);
    // Back in the pane's window the shortcut works again.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QTest::keyClick(summary().titleView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(searchFieldFocused, 1);
}

// The same key has two meanings: in the title it moves the focus and leaves the text alone, in the
// notes it is a character.
TEST_F(DetailPaneTest, TabMovesOnFromTheTitleButTypesInTheNotes) {
    showPane();
    showPaper(paper("Tabbing"));
    focus(summary().titleView());
    QTest::keyClick(summary().titleView(), Qt::Key_Tab);
    EXPECT_NE(pane->window()->focusWidget(), summary().titleView());
    EXPECT_EQ(summary().titleView()->toPlainText(), "Tabbing");

    summary().notesTabView()->setCurrentIndex(1);
    focus(summary().notesEditingView());
    QTest::keyClick(summary().notesEditingView(), Qt::Key_Tab);
    EXPECT_EQ(pane->window()->focusWidget(), summary().notesEditingView());
    EXPECT_EQ(summary().notesEditingView()->toPlainText(), "\t");
}

TEST_F(DetailPaneTest, ShortcutsWorkOnlyWhileThePaneIsShown) {
    showPaper(paper("Hidden"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // One event serves both sends, so the only difference between them is whether the pane is
    // shown.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier, 12, 0, 0);
    QApplication::sendEvent(&other, &event);
    EXPECT_EQ(tab(), 0);
    showPane();
    // The key still goes to the other window, yet the tab changes: the pane need not be the
    // receiver, only shown and active.
    QApplication::sendEvent(&other, &event);
    EXPECT_EQ(tab(), 2);
}

} // namespace
