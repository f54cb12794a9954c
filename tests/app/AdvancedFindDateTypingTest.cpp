#include "app/find/AdvancedFindRuleRowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QToolTip>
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
enum class End { tab, backtab, returnKey, click };

constexpr bool refused = true;

// A year or a whole date typed into the date field is taken however the field was entered: its
// whole text selected, by Tab (which selects its first element), or by a click at the end of its
// text (the year). A whole date is read in the shown format, which is the one the program shows
// dates in, in the locale's short forms (a day and a month of one or two digits, a year of two or
// four) and as "3 Mar 2017" in every locale; one or two digits go into the day or month where the
// typing began. Capitals are typed with Shift; Return, Tab, Shift+Tab or a click elsewhere end
// the typing. Anything else is refused whole: the date stays, the field shows the refusal, and
// when a key ended the typing the text stays there, with the focus.
TEST(AdvancedFindDateTyping, AYearOrAWholeDateIsTakenHoweverTheFieldWasEntered) {
    const QLocale saved;
    const QDate before(2024, 2, 29);
    const struct {
        const char* locale;
        QString shownFormat;
        QString typed;
        Entry entry;
        End end;
        QDate taken;
        bool refused = false;
    } cases[] = {
        {"C", "MMM d, yyyy", "1985", Entry::selectAll, End::tab, {1985, 2, 28}}, // no 29 Feb
        {"C", "MMM d, yyyy", "1985", Entry::selectAll, End::backtab, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "1985", Entry::tab, End::tab, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "1985", Entry::clickAtTheEnd, End::returnKey, {1985, 2, 28}},
        {"C", "MMM d, yyyy", "3 Mar 2017", Entry::selectAll, End::tab, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "3 Mar 2017", Entry::tab, End::returnKey, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "Mar 3, 2017", Entry::clickAtTheEnd, End::tab, {2017, 3, 3}},
        {"C", "MMM d, yyyy", "3 Mzr 2017", Entry::selectAll, End::tab, before, refused},
        {"C", "MMM d, yyyy", "3 Mzr 2017", Entry::selectAll, End::click, before, refused},
        {"C", "MMM d, yyyy", "7", Entry::tab, End::tab, {2024, 7, 29}}, // the month
        {"en_US", "MMM d, yyyy", "6/5/2012", Entry::tab, End::tab, {2012, 6, 5}},
        {"en_US", "MMM d, yyyy", "12/31/85", Entry::selectAll, End::returnKey, {1985, 12, 31}},
        {"de_DE", "dd.MM.yyyy", "1985", Entry::tab, End::tab, {1985, 2, 28}},
        {"de_DE", "dd.MM.yyyy", "1985", Entry::clickAtTheEnd, End::tab, {1985, 2, 28}},
        {"de_DE", "dd.MM.yyyy", "03.03.2017", Entry::tab, End::returnKey, {2017, 3, 3}},
        {"de_DE", "dd.MM.yyyy", "5.6.2012", Entry::tab, End::tab, {2012, 6, 5}},
        {"de_DE", "dd.MM.yyyy", "5.6.2012", Entry::clickAtTheEnd, End::returnKey, {2012, 6, 5}},
        {"de_DE", "dd.MM.yyyy", "1.1.2030", Entry::selectAll, End::tab, {2030, 1, 1}},
        {"de_DE", "dd.MM.yyyy", "05.6.12", Entry::tab, End::backtab, {2012, 6, 5}},
        {"de_DE", "dd.MM.yyyy", "3 Mar 2017", Entry::clickAtTheEnd, End::tab, {2017, 3, 3}},
        {"de_DE", "dd.MM.yyyy", "7", Entry::tab, End::tab, {2024, 2, 7}},     // the day
        {"de_DE", "dd.MM.yyyy", "31", Entry::tab, End::tab, before, refused}, // no such day
        {"de_DE", "dd.MM.yyyy", "31.2.2012", Entry::tab, End::returnKey, before, refused},
        {"de_DE", "dd.MM.yyyy", "5.6.201", Entry::selectAll, End::tab, before, refused},
        {"de_DE", "dd.MM.yyyy", "5/6/2012", Entry::clickAtTheEnd, End::click, before, refused},
        {"de_DE", "dd.MM.yyyy", "6.2012", Entry::tab, End::backtab, before, refused},
    };
    for (const auto& [locale, shownFormat, typed, entry, end, taken, wasRefused] : cases) {
        const std::string label = std::string(locale) + " " + typed.toStdString() + " entered " +
                                  std::to_string(int(entry)) + " ended " + std::to_string(int(end));
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QWidget window;
        auto* first = new QLineEdit(&window);
        auto* row = new AdvancedFindRuleRowView(&window);
        auto* last = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(row);
        layout->addWidget(last);
        row->setField(AdvancedFindField::publicationDate);
        auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
        ASSERT_TRUE(picker);
        QLineEdit* text = picker->findChild<QLineEdit*>();
        const QColor usualColour = text->palette().color(QPalette::Text);
        EXPECT_EQ(picker->displayFormat(), shownFormat) << label;
        picker->setDate(before);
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
            first->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, patience));
            for (int presses = 0; presses < 3; ++presses)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Entry::clickAtTheEnd: {
            const int x = text->fontMetrics().horizontalAdvance(picker->text());
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
            ASSERT_EQ(picker->currentSection(), QDateTimeEdit::YearSection) << label;
            break;
        }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience)) << label;
        typeAsAPerson(picker, typed);
        EXPECT_EQ(picker->text(), typed) << label;
        switch (end) {
        case End::tab:
            QTest::keyClick(picker, Qt::Key_Tab);
            break;
        case End::backtab:
            QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case End::returnKey:
            QTest::keyClick(picker, Qt::Key_Return);
            break;
        case End::click:
            QTest::mouseClick(last, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return last->hasFocus(); }, patience)) << label;
            break;
        }
        EXPECT_EQ(picker->date(), taken) << label;
        // Tab leaves the field: the typed text has no sections to move between. A refused text
        // stays for mending, unless a click took the focus elsewhere.
        const bool textStays = wasRefused && end != End::click;
        EXPECT_EQ(picker->text(), textStays ? typed : QLocale().toString(taken, shownFormat))
            << label;
        if (end != End::returnKey && end != End::click) {
            EXPECT_EQ(picker->hasFocus(), textStays) << label;
        }
        EXPECT_EQ(text->palette().color(QPalette::Text) != usualColour, wasRefused) << label;
        EXPECT_EQ(picker->toolTip().contains(typed), wasRefused) << label;
        row->commitValue();
        EXPECT_EQ(std::get<QDateTime>(row->rule()->value).date(), taken) << label;
    }
    QLocale::setDefault(saved);
}

// A date before the earliest the field holds (14 Sep 1752) is refused, not moved to that day
// without a word: the date stays, and the refusal says why at once, under the field. The earliest
// day itself is taken.
TEST(AdvancedFindDateTyping, ADateBeforeTheEarliestIsRefusedAndSaysWhy) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QWidget window;
    auto* row = new AdvancedFindRuleRowView(&window);
    (new QVBoxLayout(&window))->addWidget(row);
    row->setField(AdvancedFindField::publicationDate);
    auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
    ASSERT_TRUE(picker);
    const QDate before(2024, 2, 29);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience));
    const struct {
        QString typed;
        QDate taken;
    } cases[] = {
        {"1700", {}},       // a year alone
        {"13.09.1752", {}}, // the day before the earliest
        {"3 Mar 1600", {}}, // the form every locale reads
        {"14.09.1752", {1752, 9, 14}},
    };
    for (const auto& [typed, taken] : cases) {
        picker->setDate(before);
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        typeAsAPerson(picker, typed);
        QTest::keyClick(picker, Qt::Key_Return);
        EXPECT_EQ(picker->date(), taken.isValid() ? taken : before) << typed.toStdString();
        if (taken.isValid()) {
            EXPECT_TRUE(picker->toolTip().isEmpty()) << typed.toStdString();
            continue;
        }
        EXPECT_EQ(picker->text(), typed); // left to be mended
        const QString why = picker->toolTip();
        EXPECT_TRUE(why.contains(typed) && why.contains(QStringLiteral("before 14.09.1752")))
            << why.toStdString();
        EXPECT_TRUE(QToolTip::isVisible()) << typed.toStdString();
        EXPECT_EQ(QToolTip::text(), why);
    }
    QLocale::setDefault(saved);
}

// A refused text is mended, or dropped for a new one, and the date then taken ends the refusal
// shown.
TEST(AdvancedFindDateTyping, ARefusedDateIsMendedOrTypedAnew) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QWidget window;
    auto* row = new AdvancedFindRuleRowView(&window);
    (new QVBoxLayout(&window))->addWidget(row);
    row->setField(AdvancedFindField::publicationDate);
    auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
    ASSERT_TRUE(picker);
    QLineEdit* text = picker->findChild<QLineEdit*>();
    const QColor usualColour = text->palette().color(QPalette::Text);
    picker->setDate(QDate(2024, 2, 29));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience));

    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    typeAsAPerson(picker, QStringLiteral("5.6.20122"));
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_EQ(picker->text(), QStringLiteral("5.6.20122"));
    QTest::keyClick(picker, Qt::Key_Backspace);
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_EQ(picker->date(), QDate(2012, 6, 5));
    EXPECT_EQ(text->palette().color(QPalette::Text), usualColour);
    EXPECT_TRUE(picker->toolTip().isEmpty());

    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    typeAsAPerson(picker, QStringLiteral("32.1.2012"));
    QTest::keyClick(picker, Qt::Key_Tab);
    ASSERT_TRUE(picker->hasFocus());
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(picker->date(), QDate(2012, 6, 5));
    typeAsAPerson(picker, QStringLiteral("31.1.2012"));
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_EQ(picker->date(), QDate(2012, 1, 31));
    EXPECT_EQ(text->palette().color(QPalette::Text), usualColour);
    QLocale::setDefault(saved);
}

} // namespace
