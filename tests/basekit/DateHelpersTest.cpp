#include "ZoneTest.h"

#include "basekit/DateFormatting.h"
#include "basekit/DateHelpers.h"

#include <QLocale>

using namespace basekit;

namespace {

using DateHelpers = UsZoneTest;
LUMETRA_IN_EACH_ZONE(DateHelpers);

Calendar calendarOf(const char* locale) {
    return Calendar(QString::fromUtf8(locale), QTimeZone::systemTimeZone());
}

} // namespace

TEST_P(DateHelpers, DayBoundaries) {
    const QDateTime date = local(2024, 3, 5, 14, 7, 9).addMSecs(250);
    EXPECT_EQ(startOfDay(date), local(2024, 3, 5));
    EXPECT_EQ(atMidnight(date), local(2024, 3, 5));
    EXPECT_EQ(startOfNextDay(date), local(2024, 3, 6));
    EXPECT_EQ(oneWeekBefore(date), local(2024, 2, 27));
    EXPECT_EQ(roundedDownToMinute(date), local(2024, 3, 5, 14, 7));
    EXPECT_EQ(hour(date), 14);
    EXPECT_EQ(weekday(date), 3);
    EXPECT_TRUE(isSameDay(date, local(2024, 3, 5, 23, 59)));
    EXPECT_FALSE(isSameDay(date, local(2024, 3, 6)));
    EXPECT_TRUE(isToday(QDateTime::currentDateTime()));
    EXPECT_EQ(startOfToday(), startOfDay(QDateTime::currentDateTime()));
}

TEST_P(DateHelpers, Distances) {
    EXPECT_EQ(days(local(2024, 3, 5, 23), local(2024, 3, 6, 1)), 1);
    EXPECT_EQ(days(local(2024, 3, 6, 1), local(2024, 3, 5, 23)), -1);
    EXPECT_EQ(numberOfWeeks(local(2024, 3, 1), local(2024, 3, 14)), 1);
    EXPECT_EQ(numberOfWeeks(local(2024, 3, 14), local(2024, 3, 1)), -1);
    EXPECT_EQ(numberOfWeeks(local(2024, 3, 1), local(2024, 3, 15)), 2);
    EXPECT_DOUBLE_EQ(monthsSince(local(2024, 4, 16), local(2024, 3, 1)), 1 + 15 / 30.4375);
    EXPECT_DOUBLE_EQ(monthsSince(local(2025, 3, 1), local(2024, 3, 1)), 12);

    EXPECT_EQ(interval(local(2024, 3, 6, 0, 1), CalendarUnit::day, local(2024, 3, 5, 23, 59)), 1);
    EXPECT_EQ(interval(local(2024, 3, 5, 23, 59), CalendarUnit::day, local(2024, 3, 5, 0, 1)), 0);
    EXPECT_EQ(interval(local(2024, 1, 1), CalendarUnit::year, local(2023, 12, 31, 23)), 1);
    EXPECT_EQ(interval(local(2024, 2, 1), CalendarUnit::month, local(2023, 11, 30)), 3);
    EXPECT_EQ(interval(local(2024, 3, 5, 11), CalendarUnit::hour, local(2024, 3, 5, 9, 59)), 2);
    // Sunday 10 March starts a new week in the United States, not in Germany.
    EXPECT_EQ(interval(local(2024, 3, 10), CalendarUnit::weekOfYear, local(2024, 3, 9),
                       calendarOf("en_US")),
              1);
    EXPECT_EQ(interval(local(2024, 3, 10), CalendarUnit::weekOfYear, local(2024, 3, 9),
                       calendarOf("de_DE")),
              0);
    EXPECT_EQ(interval(local(2024, 3, 11), CalendarUnit::weekOfYear, local(2024, 3, 10),
                       calendarOf("de_DE")),
              1);
}

TEST_P(DateHelpers, ClosenessAndOrder) {
    const QDateTime t = local(2024, 3, 5, 12);
    EXPECT_TRUE(isCloseTo(t, t, 0));
    EXPECT_FALSE(isCloseTo(t.addMSecs(1), t, 0));
    EXPECT_TRUE(isCloseTo(t.addSecs(5), t, 5));
    EXPECT_TRUE(isCloseTo(t.addSecs(-5), t, 5));
    EXPECT_FALSE(isCloseTo(t.addSecs(6), t, 5));
    EXPECT_FALSE(isCloseTo(t, t, -1));
    EXPECT_EQ(earlierDate(t, std::nullopt), t);
    EXPECT_EQ(earlierDate(t, t.addSecs(-1)), t.addSecs(-1));
    EXPECT_EQ(earlierDate(t, t.addSecs(1)), t);
    EXPECT_EQ(laterDate(t, t.addSecs(1)), t.addSecs(1));
    EXPECT_EQ(laterDate(t, std::nullopt), t);
}

TEST_P(DateHelpers, WeekMonthAndYearStarts) {
    EXPECT_EQ(startOfWeek(local(2024, 3, 28, 15)), local(2024, 3, 24));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(startOfWeek(local(2024, 3, 28, 15)), local(2024, 3, 25));
    EXPECT_EQ(startOfWeek(local(2024, 3, 31, 15)), local(2024, 3, 25));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(startOfMonth(local(2024, 3, 28, 15)), local(2024, 3, 1));
    EXPECT_EQ(startOfYear(local(2024, 3, 28, 15)), local(2024, 1, 1));
    EXPECT_EQ(monthToDate(local(2023, 3, 31, 15)), local(2023, 3, 3));
    EXPECT_EQ(monthToDate(local(2024, 1, 15, 15)), local(2023, 12, 15));
    EXPECT_EQ(yearToDate(local(2024, 2, 29, 15)), local(2023, 3, 1));
}

TEST_P(DateHelpers, Mondays) {
    EXPECT_EQ(thisWeeksMonday(local(2024, 3, 4, 15)), local(2024, 3, 4));
    EXPECT_EQ(thisWeeksMonday(local(2024, 3, 10, 15)), local(2024, 3, 4));
    EXPECT_EQ(nextWeeksMonday(local(2024, 3, 4, 15)), local(2024, 3, 11));
    EXPECT_EQ(nextWeeksMonday(local(2024, 3, 10, 15)), local(2024, 3, 11));
}

TEST_P(DateHelpers, WeeksOfTheMonthDependOnTheLocale) {
    const QDateTime thursday = local(2024, 3, 28, 12);
    EXPECT_TRUE(isWeekOfMonth(thursday, 5, calendarOf("en_US")));
    EXPECT_TRUE(isWeekOfMonth(thursday, 4, calendarOf("de_DE")));
    EXPECT_TRUE(isLastWeekOfMonth(thursday));
    EXPECT_FALSE(isLastWeekOfMonth(local(2024, 3, 21, 12)));

    const QDateTime fifthFriday = local(2024, 3, 29, 12);
    EXPECT_TRUE(isOccurrenceInMonth(local(2024, 3, 22, 12), 4));
    for (int n : {5, 0, -1})
        EXPECT_FALSE(isOccurrenceInMonth(fifthFriday, n)) << n;

    EXPECT_TRUE(isSameMonth(local(2023, 3, 15), local(2024, 3, 1)));
    EXPECT_TRUE(isSameMonthIgnoreYear(local(2023, 3, 15), local(2024, 3, 1)));
    EXPECT_FALSE(isSameMonthAndYear(local(2023, 3, 15), local(2024, 3, 1)));
    EXPECT_TRUE(isSameMonthAndYear(local(2024, 3, 31, 23), local(2024, 3, 1)));
    EXPECT_TRUE(isSameYear(local(2024, 1, 1), local(2024, 12, 31, 23)));
}

TEST_P(DateHelpers, Easter) {
    const struct {
        int year, month, day;
    } sundays[] = {{2024, 3, 31}, {2025, 4, 20}, {2026, 4, 5}, {1818, 3, 22},
                   {2285, 3, 22}, {2038, 4, 25}, {2000, 4, 23}};
    for (const auto& e : sundays)
        EXPECT_EQ(easterSunday(e.year), local(e.year, e.month, e.day)) << e.year;
    EXPECT_EQ(goodFriday(2025), local(2025, 4, 18));
    EXPECT_EQ(easterMonday(2025), local(2025, 4, 21));
}

TEST_P(DateHelpers, ParsingFixedFormats) {
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(dateWithDateString("2024-03-05", utc), ::utc(2024, 3, 5));
    EXPECT_EQ(dateWithDateString("2024-03-05"), local(2024, 3, 5));
    EXPECT_EQ(dateWithDateAndTimeString("2024-03-05", "14:07:09", utc),
              ::utc(2024, 3, 5, 14, 7, 9));
    for (const char* text : {"05/03/2024", "2024-03-05x", "", "2024-13-45"})
        EXPECT_EQ(dateWithDateString(text, utc), distantPast()) << text;
    EXPECT_EQ(dateWithDateAndTimeString("2024-03-05", "14:07", utc), distantPast());

    const QDateTime day = ::utc(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(dateWithHoursAndMinutesString(day, "0930", utc), ::utc(2024, 3, 5, 9, 30));
    EXPECT_EQ(dateWithHoursAndMinutesString(day, "2599", utc), ::utc(2024, 3, 6, 2, 39));
    EXPECT_EQ(dateWithHoursAndMinutesString(day, "+930", utc), ::utc(2024, 3, 5, 9, 30));
    for (const char* text : {"930", "12ab", "09:30"})
        EXPECT_EQ(dateWithHoursAndMinutesString(day, text, utc), ::utc(2024, 3, 5)) << text;
    EXPECT_EQ(dateWithHoursAndMinutesString(day, "0930", QTimeZone("Pacific/Auckland")),
              QDateTime(QDate(2024, 3, 6), QTime(9, 30), QTimeZone("Pacific/Auckland")));
}
