/*
 * Answers calendar questions about dates: where a day, week, month or year starts, how far two
 * dates are apart, whether they share a period, and when Easter falls. Most functions read fields
 * from an ICU calendar set to the date, and the period starts are then rebuilt from a few of those
 * fields, which drops the smaller ones. A failed calendar step becomes an absent value in the
 * helpers; each public function then passes that on or replaces it, with the date itself, zero or
 * the distant past. Callers that must notice a failure need to know which of these they get.
 */
#include "basekit/DateHelpers.h"

#include "basekit/private/IcuCalendar.h"

#include "basekit/Calendar.h"
#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"

#include <unicode/calendar.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace basekit {

namespace {

using Field = std::pair<UCalendarDateFields, int32_t>;

Calendar orCurrent(const std::optional<Calendar>& calendar) {
    return calendar.value_or(Calendar::current());
}

// Reads one field of the date in the calendar's own time zone; absent when there is no calendar or
// ICU reports an error.
std::optional<int32_t> field(const Calendar& calendar, const QDateTime& date,
                             UCalendarDateFields which) {
    auto cal = icuCalendar(calendar, date);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = cal->get(which, status);
    return U_FAILURE(status) ? std::nullopt : std::optional(value);
}

// An instant made from the given fields alone; missing fields take their lowest value.
std::optional<QDateTime> fromFields(const Calendar& calendar, std::initializer_list<Field> fields) {
    auto cal = icuCalendar(calendar, QDateTime::currentDateTimeUtc());
    if (!cal) return std::nullopt;
    // The calendar was made for the present moment. Without this, today's date and time would show
    // through in each field not set below.
    cal->clear();
    for (const auto& [which, value] : fields)
        cal->set(which, value);
    // Setting a field computes nothing yet; getTime does, so errors in the combination appear
    // here.
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = cal->getTime(status);
    return U_FAILURE(status) ? std::nullopt : std::optional(fromUDate(result));
}

// The year, month and day of the date, optionally shifted, as fields.
std::optional<QDateTime> dayOf(const Calendar& calendar, const QDateTime& date, int yearShift = 0,
                               int monthShift = 0) {
    auto cal = icuCalendar(calendar, date);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The extended year is one running number across eras, so it can be shifted and set again
    // without the era.
    const int32_t year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = cal->get(UCAL_MONTH, status);
    const int32_t day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    // The hour and smaller fields are left out, so the result is the start of the day. A shift may
    // push the month below 0, and ICU's lenient mode carries it: month -1 of 2024 is December
    // 2023.
    return fromFields(calendar, {{UCAL_EXTENDED_YEAR, year + yearShift},
                                 {UCAL_MONTH, month + monthShift},
                                 {UCAL_DATE, day}});
}

std::optional<int32_t> difference(const Calendar& calendar, const QDateTime& from,
                                  const QDateTime& to, UCalendarDateFields unit) {
    auto cal = icuCalendar(calendar, from);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Counts whole units only, and is negative when the second date is the earlier one.
    const int32_t value = cal->fieldDifference(toUDate(to), unit, status);
    return U_FAILURE(status) ? std::nullopt : std::optional(value);
}

// The position of the unit that holds the date, counted from the start of the era.
std::optional<qint64> ordinality(const Calendar& calendar, const QDateTime& date,
                                 CalendarUnit unit) {
    auto cal = icuCalendar(calendar, date);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const qint64 year = cal->get(UCAL_EXTENDED_YEAR, status);
    const qint64 month = cal->get(UCAL_MONTH, status);
    const qint64 julianDay = cal->get(UCAL_JULIAN_DAY, status);
    // Added to the UTC milliseconds so that hours and minutes begin where local clocks show them,
    // which matters for zones such as +05:30.
    const qint64 offset =
        qint64(cal->get(UCAL_ZONE_OFFSET, status)) + cal->get(UCAL_DST_OFFSET, status);
    const qint64 firstWeekday = cal->getFirstDayOfWeek(status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto localMs = static_cast<qint64>(std::floor(toUDate(date))) + offset;
    // Division in C++ cuts towards zero, which would put the units on both sides of 1970 into one.
    // Here -1 ms in seconds gives -1, not 0.
    const auto floorDiv = [](qint64 a, qint64 b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    };
    switch (unit) {
    case CalendarUnit::year:
        return year;
    case CalendarUnit::month:
        // ICU months run from 0 to 11, so December 2023 gives 24287 and January 2024 gives 24288,
        // one apart across the year's end.
        return year * 12 + month;
    // Julian day 0 was a Monday; weeks start on the calendar's first weekday (1 = Sunday).
    case CalendarUnit::weekOfYear:
        // With Sunday first, Saturday on day 5 gives 6 / 7 = 0 and Sunday on day 6 gives 7 / 7 =
        // 1, so the number changes exactly at the start of a week.
        return floorDiv(julianDay + 2 - firstWeekday, 7);
    case CalendarUnit::day:
        return julianDay;
    case CalendarUnit::hour:
        return floorDiv(localMs, 3600000);
    case CalendarUnit::minute:
        return floorDiv(localMs, 60000);
    case CalendarUnit::second:
        return floorDiv(localMs, 1000);
    }
    return std::nullopt;
}

std::optional<QDateTime> parse(const QString& text, const QString& pattern, const QTimeZone& zone) {
    return parseDate(text, {pattern, currentLocaleName(), zone});
}

} // namespace

QDateTime startOfDay(const QDateTime& date) {
    return dayOf(Calendar::current(), date).value_or(date);
}

QDateTime startOfToday() {
    return startOfDay(QDateTime::currentDateTime());
}

std::optional<QDateTime> atMidnight(const QDateTime& date) {
    // Same result as startOfDay, but a failure is reported instead of being hidden behind the date
    // itself.
    return dayOf(Calendar::current(), date);
}

QDateTime startOfNextDay(const QDateTime& date) {
    // Moves by a calendar day before cutting to midnight. Adding 24 hours to 00:30 on a 25-hour
    // day would end on the same day.
    return startOfDay(addingDays(date, 1));
}

QDateTime oneWeekBefore(const QDateTime& date) {
    return startOfDay(addingDays(date, -7));
}

QDateTime roundedDownToMinute(const QDateTime& date) {
    const Calendar calendar = Calendar::current();
    auto cal = icuCalendar(calendar, date);
    if (!cal) return date;
    UErrorCode status = U_ZERO_ERROR;
    // Only these two fields change, so the date, hour and minute stay as the calendar shows them.
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate result = cal->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(result);
}

std::optional<int> hour(const QDateTime& date) {
    return field(Calendar::current(), date, UCAL_HOUR_OF_DAY);
}

int weekday(const QDateTime& date) {
    // 1 is Sunday and 7 is Saturday. 0 is no weekday and stands for a failed read, which the
    // Monday functions below test for.
    return field(Calendar::current(), date, UCAL_DAY_OF_WEEK).value_or(0);
}

bool isToday(const QDateTime& date) {
    return isSameDay(date, QDateTime::currentDateTime());
}

bool isSameDay(const QDateTime& date, const QDateTime& other) {
    return startOfDay(date) == startOfDay(other);
}

std::optional<qint64> days(const QDateTime& date, const QDateTime& until,
                           const std::optional<Calendar>& calendar) {
    const Calendar used = orCurrent(calendar);
    // Both ends are cut to midnight first, so this counts changes of date and not spans of 24
    // hours: from 23:59 to 00:01 the next day is 1.
    const auto from = dayOf(used, date);
    const auto to = dayOf(used, until);
    if (!from || !to) return std::nullopt;
    return difference(used, *from, *to, UCAL_DATE);
}

qint64 numberOfWeeks(const QDateTime& date, const QDateTime& to,
                     const std::optional<Calendar>& calendar) {
    // Counts full spans of seven days from the exact time, so 13 days give 1. A failure also gives
    // 0.
    return difference(orCurrent(calendar), date, to, UCAL_WEEK_OF_YEAR).value_or(0);
}

double monthsSince(const QDateTime& date, const QDateTime& since) {
    const Calendar calendar = Calendar::current();
    auto cal = icuCalendar(calendar, since);
    if (!cal) return 0.0;
    UErrorCode status = U_ZERO_ERROR;
    // This call moves the calendar on by the whole months, so the day count below covers only the
    // rest. From 1 January to 16 March gives 2 months and 15 days, about 2.49.
    const int32_t months = cal->fieldDifference(toUDate(date), UCAL_MONTH, status);
    const double monthPart = U_FAILURE(status) ? 0 : months;
    // Cleared so that a failed month count does not make ICU skip the day count.
    status = U_ZERO_ERROR;
    const int32_t days = cal->fieldDifference(toUDate(date), UCAL_DATE, status);
    const double dayPart = U_FAILURE(status) ? 0 : days;
    return monthPart + dayPart / 30.4375;
}

qint64 interval(const QDateTime& date, CalendarUnit unit, const QDateTime& fromDate,
                const std::optional<Calendar>& calendar) {
    const Calendar used = orCurrent(calendar);
    const auto from = ordinality(used, fromDate, unit);
    if (!from) return 0;
    const auto to = ordinality(used, date, unit);
    // Counts the unit boundaries between the dates, not the time elapsed: 10:59 to 11:01 is 1 hour
    // although two minutes passed. Positive when the date is after fromDate.
    return to ? *to - *from : 0;
}

bool isCloseTo(const QDateTime& date, const QDateTime& other, double tolerance) {
    if (tolerance < 0) return false;
    // The absolute value makes the order of the dates irrelevant, and the limit itself counts as
    // close: 1500 ms apart with a tolerance of 1.5 is true.
    const double seconds = std::fabs(double(other.msecsTo(date)) / 1000.0);
    return seconds <= tolerance;
}

QDateTime earlierDate(const QDateTime& date, const std::optional<QDateTime>& other) {
    // An absent or equal other date leaves the first one as the answer.
    return other && *other < date ? *other : date;
}

QDateTime laterDate(const QDateTime& date, const std::optional<QDateTime>& other) {
    return other && *other > date ? *other : date;
}

QDateTime startOfWeek(const QDateTime& date) {
    const Calendar calendar = Calendar::current();
    // The year that owns the week, not the calendar year. By ISO rules 30 December 2024 lies in
    // week 1 of 2025; paired with 2024 it would lead to a week almost a year earlier.
    const auto year = field(calendar, date, UCAL_YEAR_WOY);
    const auto week = field(calendar, date, UCAL_WEEK_OF_YEAR);
    if (!year || !week) return date;
    // With no weekday set, ICU takes the first day of the week by the calendar's own rules.
    return fromFields(calendar, {{UCAL_YEAR_WOY, *year}, {UCAL_WEEK_OF_YEAR, *week}})
        .value_or(date);
}

QDateTime startOfMonth(const QDateTime& date) {
    const Calendar calendar = Calendar::current();
    const auto year = field(calendar, date, UCAL_EXTENDED_YEAR);
    const auto month = field(calendar, date, UCAL_MONTH);
    if (!year || !month) return date;
    return fromFields(calendar, {{UCAL_EXTENDED_YEAR, *year}, {UCAL_MONTH, *month}}).value_or(date);
}

QDateTime startOfYear(const QDateTime& date) {
    const Calendar calendar = Calendar::current();
    const auto year = field(calendar, date, UCAL_EXTENDED_YEAR);
    if (!year) return date;
    return fromFields(calendar, {{UCAL_EXTENDED_YEAR, *year}}).value_or(date);
}

QDateTime monthToDate(const QDateTime& date) {
    // Midnight of the same day number one month earlier, so 15 January leads to 15 December of the
    // year before.
    return dayOf(Calendar::current(), date, 0, -1).value_or(date);
}

QDateTime yearToDate(const QDateTime& date) {
    return dayOf(Calendar::current(), date, -1, 0).value_or(date);
}

std::optional<QDateTime> thisWeeksMonday(const QDateTime& date) {
    const int today = weekday(date);
    if (today == 0) return std::nullopt;
    // Days since Monday: Monday (2) gives 0, Wednesday (4) gives 2 and Sunday (1) gives 6. Sunday
    // thus closes the week, whatever first weekday the calendar has.
    return atMidnight(addingDays(date, -((today - 2 + 7) % 7)));
}

std::optional<QDateTime> nextWeeksMonday(const QDateTime& date) {
    const int today = weekday(date);
    if (today == 0) return std::nullopt;
    // Days until Monday: Sunday (1) gives 1 and Wednesday (4) gives 5. Monday gives 0 and is moved
    // a full week on, so the result is never the date's own day.
    const int ahead = (2 - today + 7) % 7;
    return atMidnight(addingDays(date, ahead == 0 ? 7 : ahead));
}

bool isWeekOfMonth(const QDateTime& date, int week, const std::optional<Calendar>& calendar) {
    // An absent field never equals a number, so a failed read gives false.
    return field(orCurrent(calendar), date, UCAL_WEEK_OF_MONTH) == week;
}

bool isOccurrenceInMonth(const QDateTime& date, int occurrence,
                         const std::optional<Calendar>& calendar) {
    if (occurrence < 1 || occurrence > 4) return false;
    // ICU counts by day of the month: days 1 to 7 are the first occurrence of their weekday, 8 to
    // 14 the second. Days from 29 on are the fifth, which the range above does not accept.
    return field(orCurrent(calendar), date, UCAL_DAY_OF_WEEK_IN_MONTH) == occurrence;
}

bool isLastWeekOfMonth(const QDateTime& date) {
    const Calendar calendar = Calendar::current();
    const auto later = field(calendar, addingDays(date, 7), UCAL_WEEK_OF_MONTH);
    const auto now = field(calendar, date, UCAL_WEEK_OF_MONTH);
    // The week number falls only when seven days later is already in the next month. With weeks
    // from Sunday, 28 March 2024 is in week 5 and 4 April in week 1, so this is true; 21 March is
    // in week 4 and 28 March in week 5, so it is false.
    return later && now && *later < *now;
}

bool isSameMonth(const QDateTime& date, const QDateTime& other,
                 const std::optional<Calendar>& calendar) {
    const Calendar used = orCurrent(calendar);
    // Compares the month number alone, so March 2023 and March 2024 match; isSameMonthAndYear adds
    // the year.
    return field(used, date, UCAL_MONTH) == field(used, other, UCAL_MONTH);
}

bool isSameMonthIgnoreYear(const QDateTime& date, const QDateTime& other,
                           const std::optional<Calendar>& calendar) {
    return isSameMonth(date, other, calendar);
}

bool isSameMonthAndYear(const QDateTime& date, const QDateTime& other,
                        const std::optional<Calendar>& calendar) {
    return isSameMonth(date, other, calendar) && isSameYear(date, other, calendar);
}

bool isSameYear(const QDateTime& date, const QDateTime& other,
                const std::optional<Calendar>& calendar) {
    const Calendar used = orCurrent(calendar);
    return field(used, date, UCAL_YEAR) == field(used, other, UCAL_YEAR);
}

std::optional<QDateTime> easterSunday(int year) {
    // The well-known integer method for the Gregorian Easter; each division drops its remainder on
    // purpose. For 2024, a is 10, h is 4, l is 5 and m is 0, which gives month 99 / 25 = 3 and day
    // 31 % 32 = 31, so 31 March.
    const int a = year % 19, b = year / 100, c = year % 100, d = year / 400, e = b % 4;
    const int g = (8 * b + 13) / 25;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (2 * e + 2 * i - h - k + 32) % 7;
    const int m = (a + 11 * h + 19 * l) / 433;
    const int month = (h + l - 7 * m + 90) / 25;
    const int day = (h + l - 7 * m + month + 19) % 32;
    // The method counts months from 1, ICU from 0.
    return fromFields(Calendar::gregorian(),
                      {{UCAL_EXTENDED_YEAR, year}, {UCAL_MONTH, month - 1}, {UCAL_DATE, day}});
}

std::optional<QDateTime> goodFriday(int year) {
    const auto sunday = easterSunday(year);
    // For 2024 this steps back from 31 March to 29 March, in the current calendar.
    return sunday ? std::optional(addingDays(*sunday, -2)) : std::nullopt;
}

std::optional<QDateTime> easterMonday(int year) {
    const auto sunday = easterSunday(year);
    return sunday ? std::optional(addingDays(*sunday, 1)) : std::nullopt;
}

QDateTime dateWithDateString(const QString& date, const QTimeZone& zone) {
    // Text that cannot be parsed gives the distant past, an ordinary date that sorts before real
    // ones, so callers have to compare against it to notice.
    return parse(date, QStringLiteral("yyyy-MM-dd"), zone).value_or(distantPast());
}

QDateTime dateWithDateAndTimeString(const QString& date, const QString& time,
                                    const QTimeZone& zone) {
    // The joined text has to match one pattern, so the time needs its seconds.
    return parse(date + u' ' + time, QStringLiteral("yyyy-MM-dd HH:mm:ss"), zone)
        .value_or(distantPast());
}

QDateTime dateWithHoursAndMinutesString(const QDateTime& date, const QString& text,
                                        const std::optional<QTimeZone>& zone) {
    // The same calendar reads the day and builds the result. In another zone the date could
    // already fall on the next day, and the hour would mean a different instant.
    const Calendar calendar = zone ? Calendar(currentLocaleName(), *zone) : Calendar::current();
    auto cal = icuCalendar(calendar, date);
    if (!cal) return distantPast();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = cal->get(UCAL_MONTH, status);
    const int32_t day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return distantPast();
    const HourAndMinute time = hourAndMinute(text);
    // Seconds are not among the fields, so they come out as zero: 4 March 15:20:30 with a time of
    // 9 hours and 5 minutes becomes 4 March 09:05:00.
    return fromFields(calendar, {{UCAL_EXTENDED_YEAR, year},
                                 {UCAL_MONTH, month},
                                 {UCAL_DATE, day},
                                 {UCAL_HOUR_OF_DAY, static_cast<int32_t>(time.hour)},
                                 {UCAL_MINUTE, static_cast<int32_t>(time.minute)}})
        .value_or(distantPast());
}

} // namespace basekit
