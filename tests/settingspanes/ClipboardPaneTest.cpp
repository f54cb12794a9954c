/*
 * Drives the clipboard pane with simulated clicks and compares its two template editors with the
 * settings store. A double click on a macro cell appends the macro to the stored template of that
 * tab, and the editor shows the stored text, whether the pane or other code wrote it. Templates
 * that were never stored are shown from defaults and must stay unstored. Both tabs share one
 * expansion state for their macro grids.
 */
#include "settingspanes/MacroItemView.h"
#include "settingspanes/MacrosView.h"
#include "settingspanes/SettingsClipboardView.h"

#include "platform/defaults/UserDefaults.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using platform::UserDefaults;
using settingspanes::MacroItemView;

namespace {

const QString defaultKey = QStringLiteral("Copy_Template");
const QString alternateKey = QStringLiteral("Copy_Alternate_Template");

// Members are built from top to bottom and destroyed in reverse, so the store has its folder and
// the pane has its store for as long as each needs it. Moving a member breaks that.
struct ClipboardPaneTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("Lumetra.conf")};
    settingspanes::SettingsClipboardView pane{defaults};

    // Finds a cell by its macro text and returns nullptr when the tab has none.
    MacroItemView* cell(int tab, const QString& macro) {
        for (MacroItemView* each : pane.macros(tab).cells())
            if (each->macro() == macro) return each;
        return nullptr;
    }
    // Shows the tab with its macros expanded, so that its cells take clicks.
    void showTab(int tab) {
        pane.show();
        pane.tabs().setCurrentIndex(tab);
        pane.macros(tab).setExpanded(true);
        // Pending show and layout events have to run first, or the cells would not yet have the
        // positions that clicks and geometry checks rely on.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ClipboardPaneTest, EditorsShowTheDefaultsWithNothingStoredAndFollowOutsideWrites) {
    // The spy is in place before the pane is first shown, so a write caused by merely filling the
    // editors would be counted.
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    showTab(0);
    EXPECT_EQ(pane.editor(0).toPlainText(), "{{TITLE}} ({{YEAR}})\n{{URL}}");
    EXPECT_EQ(pane.editor(1).toPlainText(), "{{TITLE}} ({{YEAR}})\n{{ABBREVIATED_AUTHORS}}\n"
                                            "{{JOURNAL}}\n{{URL}}\n\n{{ABSTRACT}}");
    EXPECT_EQ(writes.count(), 0) << "showing the pane wrote a template";
    EXPECT_EQ(pane.tabs().tabText(0), "Default");
    EXPECT_EQ(pane.tabs().tabText(1), "Alternate");

    defaults.set(alternateKey, "{{DOI}}");
    EXPECT_EQ(pane.editor(1).toPlainText(), "{{DOI}}");
    EXPECT_FALSE(defaults.object(defaultKey).has_value());
}

TEST_F(ClipboardPaneTest, DoubleClickedMacrosAppendToTheirOwnTabsTemplateOnly) {
    defaults.set(alternateKey, "A");
    showTab(1);
    // The caret at the start does not matter: macros go at the end.
    pane.editor(1).moveCursor(QTextCursor::Start);
    MacroItemView* year = cell(1, "{{YEAR}}");
    ASSERT_NE(year, nullptr);
    // QTest's double click ends on a press: let go, or Qt reports the button held to later tests.
    const auto doubleClick = [](QWidget* widget) {
        QTest::mouseDClick(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
    };
    doubleClick(year);
    doubleClick(year);
    EXPECT_EQ(defaults.string(alternateKey), "A{{YEAR}}{{YEAR}}");
    EXPECT_EQ(pane.editor(1).toPlainText(), "A{{YEAR}}{{YEAR}}");
    // Both appends went to the alternate key; the default template is still only a fallback.
    EXPECT_FALSE(defaults.object(defaultKey).has_value());

    // A single click, and the empty cell, write nothing: not even the default becomes stored.
    showTab(0);
    // Created after the tab is shown, so that only the clicks below can add to the count.
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    QTest::mouseClick(cell(0, "{{DOI}}"), Qt::LeftButton);
    MacroItemView* empty = cell(0, "");
    ASSERT_NE(empty, nullptr);
    doubleClick(empty);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_FALSE(defaults.object(defaultKey).has_value());
    EXPECT_EQ(empty->toolTip(), "Double-click to append this macro.");
}

TEST_F(ClipboardPaneTest, MacroGridFillsColumnByColumnAndItsExpansionIsSharedByBothTabs) {
    EXPECT_FALSE(pane.macros(0).isExpanded());
    EXPECT_FALSE(pane.macros(1).isExpanded());
    showTab(0);
    // showTab has already expanded the grid, so the first click on the disclosure button collapses
    // it and the second opens it again, this time seen from the other tab.
    pane.macros(0).disclosure().click();
    EXPECT_FALSE(pane.macros(0).isExpanded());
    pane.macros(0).disclosure().click();
    EXPECT_TRUE(pane.macros(1).isExpanded());
    pane.tabs().setCurrentIndex(1);
    QCoreApplication::processEvents();
    // isVisible also requires every parent to be shown, so this proves that the second tab's grid
    // is really open and not just flagged as expanded.
    EXPECT_TRUE(cell(1, "{{CITED_BY_URL}}")->isVisible());
    pane.macros(1).setExpanded(false);
    EXPECT_FALSE(pane.macros(0).isExpanded());

    // Five rows: {{TITLE}} heads the first column, {{DOI}} the second; the empty cell ends it.
    showTab(0);
    const auto at = [&](const QString& macro) { return cell(0, macro)->geometry(); };
    EXPECT_EQ(at("{{DOI}}").top(), at("{{TITLE}}").top());
    EXPECT_GT(at("{{DOI}}").left(), at("{{ABBREVIATED_AUTHORS}}").left());
    EXPECT_EQ(at("").left(), at("{{DOI}}").left());
    // QRect centres are rounded to whole pixels, so cells of one row may differ by one.
    EXPECT_NEAR(at("{{CITED_BY_URL}}").center().y(), at("").center().y(), 1);
}
