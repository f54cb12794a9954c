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

// A date typed over the whole date field ends with Return or Tab, capitals typed with Shift.
// In the C locale the field shows "d MMM yyyy", so a whole date is typed with a month's name.
TEST(AdvancedFindDateTyping, AYearOrAWholeDateTypedWithShiftAndEndedByTabOrReturnIsTaken) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    {
        QWidget window;
        auto* row = new AdvancedFindRuleRowView(&window);
        auto* after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(row);
        layout->addWidget(after);
        row->setField(AdvancedFindField::publicationDate);
        auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
        ASSERT_TRUE(picker);
        ASSERT_EQ(picker->displayFormat(), QStringLiteral("d MMM yyyy"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        enum class End { tab, backtab, returnKey };
        const struct {
            QString typed;
            End end;
            QDate taken;
        } cases[] = {
            {"1985", End::tab, QDate(1985, 2, 28)}, // no 29 February in 1985
            {"1985", End::backtab, QDate(1985, 2, 28)},
            {"3 Mar 2017", End::tab, QDate(2017, 3, 3)},
            {"3 Mar 2017", End::returnKey, QDate(2017, 3, 3)},
            {"3 Mzr 2017", End::tab, QDate(2024, 2, 29)}, // no such month: the date as it was
        };
        for (const auto& [typed, end, taken] : cases) {
            const std::string label = typed.toStdString() + " ended by " + std::to_string(int(end));
            picker->setDate(QDate(2024, 2, 29));
            picker->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, patience));
            QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
            typeAsAPerson(picker, typed);
            EXPECT_EQ(picker->text(), typed) << label;
            if (end == End::tab)
                QTest::keyClick(picker, Qt::Key_Tab);
            else if (end == End::backtab)
                QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(picker, Qt::Key_Return);
            EXPECT_EQ(picker->date(), taken) << label;
            EXPECT_EQ(picker->text(), taken.toString(picker->displayFormat())) << label;
            // Tab leaves the field: the typed text has no sections to move between.
            if (end != End::returnKey) {
                EXPECT_FALSE(picker->hasFocus()) << label;
            }
            row->commitValue();
            EXPECT_EQ(std::get<QDateTime>(row->rule()->value).date(), taken) << label;
        }
    }
    QLocale::setDefault(saved);
}

} // namespace
