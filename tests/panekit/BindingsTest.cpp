/*
 * Binds switches, a combo box, a line edit and a plain text edit to a UserDefaults kept in a
 * temporary folder. Between them the binding tests cover one loop: binding shows the current
 * value, a simulated user action has to reach the store, and a change made directly in the store
 * has to come back into the widget. A spy on keyChanged counts the changes, so a binding that
 * wrote a followed change back would give a surplus signal. The SpacedToggle test stands apart and
 * checks only layout.
 */
#include "panekit/Bindings.h"
#include "panekit/SpacedToggle.h"
#include "panekit/Switch.h"

#include "platform/defaults/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

// The folder is declared first because the path of the defaults is built from it, and it is
// destroyed last, after the defaults. Each test gets a fresh fixture, so no keys carry over.
struct BindingsTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("Lumetra.conf")};
};

} // namespace

TEST_F(BindingsTest, SwitchShowsStoredThenRegisteredThenFallback) {
    panekit::Switch none, registered, stored;
    defaults.registerDefaults({{"Registered", false}});
    defaults.set("Stored", true);
    // Created after the set above, so that it counts only what binding does.
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    panekit::bindSwitch(none, defaults, "None", true);
    // The fallback is the opposite of the registered value, so an unchecked switch can only come
    // from the registration. The stored key below is set up the same way.
    panekit::bindSwitch(registered, defaults, "Registered", true);
    panekit::bindSwitch(stored, defaults, "Stored", false);
    EXPECT_TRUE(none.isChecked());
    EXPECT_FALSE(registered.isChecked());
    EXPECT_TRUE(stored.isChecked());
    EXPECT_EQ(writes.count(), 0) << "showing wrote a key";
    EXPECT_FALSE(defaults.object("None").has_value());
}

TEST_F(BindingsTest, SwitchWritesUserChangesAndFollowsOutsideOnes) {
    panekit::Switch button;
    panekit::bindSwitch(button, defaults, "Key", false);
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(defaults.optionalBool("Key"), true);
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(defaults.optionalBool("Key"), false);
    // One change for the click that turned it on, one for the space key that turned it off.
    EXPECT_EQ(writes.count(), 2);

    defaults.set("Key", true); // elsewhere
    EXPECT_TRUE(button.isChecked());
    defaults.removeObject("Key"); // back to the fallback
    EXPECT_FALSE(button.isChecked());
    // The set and the removal add one signal each to the two from the user, hence 4.
    EXPECT_EQ(writes.count(), 4) << "following a change wrote it back";
    EXPECT_FALSE(defaults.object("Key").has_value());
}

TEST_F(BindingsTest, ComboBoxStoresItemDataAndKeepsAnUnlistedValue) {
    QComboBox box;
    box.addItem("Shown A", "a");
    box.addItem("Shown B", "b");
    defaults.set("Key", "gone");
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    panekit::bindComboBox(box, defaults, "Key", "a");
    // "gone" matches no item's data, so nothing is selected, and the stored value has to survive
    // that.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(defaults.string("Key"), "gone");

    box.setCurrentIndex(1); // not a user's choice: nothing written
    EXPECT_EQ(defaults.string("Key"), "gone");
    // Qt emits activated only for a choice by the user, while setCurrentIndex emits just
    // currentIndexChanged. Item 1 carries "b", and that data is stored, not the label "Shown B".
    emit box.activated(1);
    EXPECT_EQ(defaults.string("Key"), "b");
    defaults.set("Key", "a");
    EXPECT_EQ(box.currentIndex(), 0);
    defaults.removeObject("Key");
    EXPECT_EQ(box.currentIndex(), 0) << "fallback";
    // The activation, the set and the removal.
    EXPECT_EQ(writes.count(), 3);
}

TEST_F(BindingsTest, TextWritesWhatTheUserTypes) {
    QLineEdit edit;
    panekit::bindText(edit, defaults, "Key", "fallback");
    EXPECT_EQ(edit.text(), "fallback");
    EXPECT_FALSE(defaults.object("Key").has_value());
    // With everything selected, the first key replaces the fallback instead of adding to it.
    edit.selectAll();
    QTest::keyClicks(&edit, "typed");
    EXPECT_EQ(defaults.string("Key"), "typed");
    defaults.set("Key", "elsewhere");
    EXPECT_EQ(edit.text(), "elsewhere");
    EXPECT_EQ(defaults.string("Key"), "elsewhere");
}

TEST(SpacedToggle, LongLabelKeepsTheSwitchAtTheTrailingEdge) {
    for (const QString& label : {QString("Short"), QString("A very long label ").repeated(8)}) {
        panekit::SpacedToggle row(label);
        // heightForWidth is negative when the layout has no height that depends on width; 60 is
        // used then.
        row.resize(320, row.heightForWidth(320) > 0 ? row.heightForWidth(320) : 60);
        row.show();
        QCoreApplication::processEvents();
        const QRect knob = row.switchButton().geometry();
        // QRect::right() is left + width - 1, so in a row 320 wide the last column is 319.
        EXPECT_EQ(knob.right(), row.width() - 1) << label.toStdString();
        EXPECT_EQ(knob.size(), row.switchButton().sizeHint());
        EXPECT_EQ(row.label().geometry().left(), 0);
        EXPECT_LT(row.label().geometry().right(), knob.left());
    }
}

TEST_F(BindingsTest, PlainTextStoresEveryKeystrokeAndKeepsTheCaretAndUndoOfTheTypist) {
    QPlainTextEdit edit;
    panekit::bindPlainText(edit, defaults, "Key", "{{TITLE}}\n{{URL}}");
    EXPECT_EQ(edit.toPlainText(), "{{TITLE}}\n{{URL}}");
    EXPECT_FALSE(defaults.object("Key").has_value()) << "showing wrote the key";

    // Typing in the middle: each key stored, the caret stays where the typing goes on.
    QTextCursor caret = edit.textCursor();
    // Right after "{{TITLE}}", which is 9 characters long, and before the line break. The two keys
    // then take the caret to 11.
    caret.setPosition(9);
    edit.setTextCursor(caret);
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    QTest::keyClicks(&edit, " x");
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(defaults.string("Key"), "{{TITLE}} x\n{{URL}}");
    EXPECT_EQ(edit.textCursor().position(), 11);
    // Setting the whole text again after a keystroke would clear the undo history and move the
    // caret.
    EXPECT_TRUE(edit.document()->isUndoAvailable());

    // Emptied, it stores the empty text, not the default.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(defaults.string("Key"), "");
    EXPECT_EQ(edit.toPlainText(), "");

    defaults.set("Key", "elsewhere");
    EXPECT_EQ(edit.toPlainText(), "elsewhere");
    EXPECT_EQ(defaults.string("Key"), "elsewhere");
}
