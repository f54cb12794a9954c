#pragma once

#include "basekit/Calendar.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Dates as text, and dates moved by whole days or weeks. Fixed patterns use the locale
// "en_US_POSIX", so stored and compared texts never depend on the user's settings; the
// style formats follow the user's locale. Formatters and calendars are made per call.
namespace basekit {

// The date moved by n days or n weeks in the calendar (the current one when none is given);
// overflow carries into larger units. The date itself when the calendar cannot form the sum.
QDateTime addingDays(const QDateTime& date, int days, const std::optional<Calendar>& calendar = {});
QDateTime addingWeeks(const QDateTime& date, int weeks,
                      const std::optional<Calendar>& calendar = {});

// Fixed patterns.
QString weekdayString(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString weekdayAndTimeString(const QDateTime& date,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());
QString dayOfMonthString(const QDateTime& date,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());
QString yearMonthDateString(const QDateTime& date,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());
QString yearMonthDateVersionString(const QDateTime& date,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());
QString yearString(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString mediumDayAndDateString(const QDateTime& date,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
QString mediumDateAndTimeString(const QDateTime& date,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());
QString longDateAndTimeString(const QDateTime& date,
                              const QTimeZone& zone = QTimeZone::systemTimeZone());
QString longDateAndTimeStringWithNoTimeZone(const QDateTime& date,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
// "yyyyMMddHHmmss" in the system time zone: the stamp in the names of trashed and backed-up files.
QString backupDateTimeString(const QDateTime& date);

// The user's locale styles.
QString shortDateString(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString shortTimeString(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString shortDateAndTimeString(const QDateTime& date,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
QString mediumDateString(const QDateTime& date,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());
// The medium date style as a Qt date format, for a date field that shows dates as
// mediumDateString does ("MMM d, yyyy" in en_US, "dd.MM.yyyy" in de_DE): the year always in
// full, the era and anything else Qt cannot show left out.
QString mediumDateFieldFormat();
QString longDateString(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Short date and long time in the system time zone.
QString localDescription(const QDateTime& date);
// "HHmm" in the user's locale (its digits).
QString shortTime24HourString(const QDateTime& date,
                              const QTimeZone& zone = QTimeZone::systemTimeZone());

// The span from the date to another in at most two abbreviated units of years, months, weeks
// and days ("1y 2mo"); nothing when no text can be made.
std::optional<QString> humanReadableInterval(const QDateTime& date, const QDateTime& to);

} // namespace basekit
