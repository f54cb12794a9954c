#pragma once

#include "basekit/Calendar.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Day, week, month and year boundaries, calendar distances, same-period tests, the Gregorian
// Easter dates and the parsing of fixed-format date texts. Functions without a calendar argument
// use the user's current calendar; an absent calendar argument means the same. Weekdays run
// 1 = Sunday to 7 = Saturday.
namespace basekit {

// The calendar units a distance can be counted in.
enum class CalendarUnit { year, month, weekOfYear, day, hour, minute, second };

QDateTime startOfDay(const QDateTime& date);
QDateTime startOfToday();
// Midnight of the date's day made from its year, month and day.
std::optional<QDateTime> atMidnight(const QDateTime& date);
QDateTime startOfNextDay(const QDateTime& date);
// The start of the day seven days earlier.
QDateTime oneWeekBefore(const QDateTime& date);
// Seconds and fractions dropped.
QDateTime roundedDownToMinute(const QDateTime& date);
std::optional<int> hour(const QDateTime& date);
int weekday(const QDateTime& date);
bool isToday(const QDateTime& date);
bool isSameDay(const QDateTime& date, const QDateTime& other);

// Whole days between the starts of the two days; negative when the other is earlier.
std::optional<qint64> days(const QDateTime& date, const QDateTime& until,
                           const std::optional<Calendar>& calendar = {});
// Whole weeks from the date to the other, truncated towards zero.
qint64 numberOfWeeks(const QDateTime& date, const QDateTime& to,
                     const std::optional<Calendar>& calendar = {});
// Months from the other date to this one, the remaining days counted as 1/30.4375 month each.
double monthsSince(const QDateTime& date, const QDateTime& since);
// The unit boundaries crossed from fromDate to the date: for days, 23:59 and 00:01 of the next
// day are 1 apart.
qint64 interval(const QDateTime& date, CalendarUnit unit, const QDateTime& fromDate,
                const std::optional<Calendar>& calendar = {});
// The date lies within the tolerance (seconds, both ends included) of the other. A negative
// tolerance admits no date.
bool isCloseTo(const QDateTime& date, const QDateTime& other, double tolerance);
// The other date when it is given and strictly earlier (later) than the date, else the date.
QDateTime earlierDate(const QDateTime& date, const std::optional<QDateTime>& other);
QDateTime laterDate(const QDateTime& date, const std::optional<QDateTime>& other);

// The first instant of the date's week (the calendar's first weekday), month and year.
QDateTime startOfWeek(const QDateTime& date);
QDateTime startOfMonth(const QDateTime& date);
QDateTime startOfYear(const QDateTime& date);
// Midnight of the same day number one month back; a day past the end of that month rolls
// over (31 March gives 3 March).
QDateTime monthToDate(const QDateTime& date);
// Midnight of the same day one year back (29 February 2024 gives 1 March 2023).
QDateTime yearToDate(const QDateTime& date);
// The start of this week's Monday (the date's own day on a Monday), and of the next Monday.
std::optional<QDateTime> thisWeeksMonday(const QDateTime& date);
std::optional<QDateTime> nextWeeksMonday(const QDateTime& date);
bool isWeekOfMonth(const QDateTime& date, int week, const std::optional<Calendar>& calendar = {});
// The date's weekday is the n-th of its kind in the month; only 1 to 4 can be true.
bool isOccurrenceInMonth(const QDateTime& date, int occurrence,
                         const std::optional<Calendar>& calendar = {});
// A week later is in a week of the month with a smaller number, that is, in the next month.
bool isLastWeekOfMonth(const QDateTime& date);
// Same month number, whatever the year.
bool isSameMonth(const QDateTime& date, const QDateTime& other,
                 const std::optional<Calendar>& calendar = {});
bool isSameMonthIgnoreYear(const QDateTime& date, const QDateTime& other,
                           const std::optional<Calendar>& calendar = {});
bool isSameMonthAndYear(const QDateTime& date, const QDateTime& other,
                        const std::optional<Calendar>& calendar = {});
bool isSameYear(const QDateTime& date, const QDateTime& other,
                const std::optional<Calendar>& calendar = {});

// Midnight, in the system time zone, of the Gregorian Easter days of the year.
std::optional<QDateTime> easterSunday(int year);
std::optional<QDateTime> goodFriday(int year);
std::optional<QDateTime> easterMonday(int year);

// "yyyy-MM-dd", and "yyyy-MM-dd" with "HH:mm:ss", read in the zone; the earliest date when the
// text does not parse.
QDateTime dateWithDateString(const QString& date,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());
QDateTime dateWithDateAndTimeString(const QString& date, const QString& time,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
// The date's day at the hour and minute of a four-character text such as "0930", in the zone
// when one is given; an unreadable text gives midnight.
QDateTime dateWithHoursAndMinutesString(const QDateTime& date, const QString& text,
                                        const std::optional<QTimeZone>& zone = {});

} // namespace basekit
