#include "app/find/AdvancedFindRuleRowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <string>

namespace {

using app::AdvancedFindField;
using app::AdvancedFindRuleRowView;

constexpr int patience = 5000;

// Types the text as a person does: a capital is a Shift press, the letter with Shift held, and
// the Shift's release.
void typeAsAPerson(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(widget, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
}

enum class Entry { selectAll, tab, clickAtTheEnd };
enum class End { tab, backtab, returnKey };

// A year or a whole date typed into the date field is taken however the field was entered: its
// whole text selected, by Tab (which selects its first element), or by a click at the end of its
// text (the year). A whole date is read in the shown format, which is the one the program shows
// dates in, and as "3 Mar 2017" in every locale; one or two digits go into the day or month where
// the typing began. Capitals are typed with Shift; Return, Tab or Shift+Tab end the typing.
TEST(AdvancedFindDateTyping, AYearOrAWholeDateIsTakenHoweverTheFieldWasEntered) {
    const QLocale saved;
    const struct {
        const char* locale;
        QString shownFormat;
        QString typed;
        Entry entry;
        End end;
        QDate taken;
    } cases[] = {
        {"C", "MMM d, yyyy", "1985", Entry::selectAll, End::tab, {1985, 2, 28}}, // no 29 Feb
        {"C", "MMM d, yyyy", "1985", Entry::selectAll, End::backtab, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "1985", Entry::tab, End::tab, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "1985", Entry::clickAtTheEnd, End::returnKey, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "3 Mar 2017", Entry::selectAll, End::tab, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "3 Mar 2017", Entry::tab, End::returnKey, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "Mar 3, 2017", Entry::clickAtTheEnd, End::tab, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "3 Mzr 2017", Entry::selectAll, End::tab, {2024, 2, 29}}, // as it was
        {"C", "MMM d, yyyy", "7", Entry::tab, End::tab, {2024, 7, 29}},                // the month
        {"de_DE", "dd.MM.yyyy", "1985", Entry::tab, End::tab, {1985, 2, 28}},
        {"de_DE", "dd.MM.yyyy", "1985", Entry::clickAtTheEnd, End::tab, {1985, 2, 28}},
        {"de_DE", "dd.MM.yyyy", "03.03.2017", Entry::tab, End::returnKey, {2017, 3, 3}},
        {"de_DE", "dd.MM.yyyy", "3 Mar 2017", Entry::clickAtTheEnd, End::tab, {2017, 3, 3}},
        {"de_DE", "dd.MM.yyyy", "7", Entry::tab, End::tab, {2024, 2, 7}}, // the day
        {"de_DE", "dd.MM.yyyy", "31", Entry::tab, End::tab, {2024, 2, 29}}, // no such day
    };
    for (const auto& [locale, shownFormat, typed, entry, end, taken] : cases) {
        const std::string label = std::string(locale) + " " + typed.toStdString() + " entered " +
                                  std::to_string(int(entry)) + " ended " + std::to_string(int(end));
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* row = new AdvancedFindRuleRowView(&window);
        auto* after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(row);
        layout->addWidget(after);
        row->setField(AdvancedFindField::publicationDate);
        auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->displayFormat(), shownFormat) << label;
        picker->setDate(QDate(2024, 2, 29));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        switch (entry) {
        case Entry::selectAll:
            picker->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience));
            QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
            break;
        case Entry::tab: // from the field before, through the rule's two pop-up menus
            before->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, patience));
            for (int presses = 0; presses < 3; ++presses)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Entry::clickAtTheEnd: {
            QLineEdit* text = picker->findChild<QLineEdit*>();
            const int x = text->fontMetrics().horizontalAdvance(picker->text());
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
            ASSERT_EQ(picker->currentSection(), QDateTimeEdit::YearSection) << label;
            break;
        }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience)) << label;
        typeAsAPerson(picker, typed);
        EXPECT_EQ(picker->text(), typed) << label;
        if (end == End::tab)
            QTest::keyClick(picker, Qt::Key_Tab);
        else if (end == End::backtab)
            QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(picker, Qt::Key_Return);
        EXPECT_EQ(picker->date(), taken) << label;
        EXPECT_EQ(picker->text(), QLocale().toString(taken, shownFormat)) << label;
        // Tab leaves the field: the typed text has no sections to move between.
        if (end != End::returnKey) {
            EXPECT_FALSE(picker->hasFocus()) << label;
        }
        row->commitValue();
        EXPECT_EQ(std::get<QDateTime>(row->rule()->value).date(), taken) << label;
    }
    QLocale::setDefault(saved);
}

} // namespace
