/*
 * Splits a span of time into the allowed units and writes them as a clock or as abbreviated texts.
 * Both public ways in build the same list of unit and amount pairs, largest unit first: one
 * divides a number of seconds, the other lets an ICU calendar count between two dates. They work
 * on the span without its sign and hand the sign on separately, so the shared last step decides
 * where the minus goes.
 */
#include "basekit/DateComponentsFormatter.h"

#include "basekit/private/IcuCalendar.h"

#include <unicode/calendar.h>

#include <cmath>

namespace basekit {

namespace {

// Must stay ordered from the largest unit to the smallest: both splits give each unit what the
// larger ones left over, and the text follows the same order.
const DateComponentsFormatter::Unit allUnits[] = {
    DateComponentsFormatter::year,        DateComponentsFormatter::month,
    DateComponentsFormatter::weekOfMonth, DateComponentsFormatter::day,
    DateComponentsFormatter::hour,        DateComponentsFormatter::minute,
    DateComponentsFormatter::second,
};

QString abbreviation(DateComponentsFormatter::Unit unit) {
    switch (unit) {
    case DateComponentsFormatter::year:
        return QStringLiteral("y");
    case DateComponentsFormatter::month:
        return QStringLiteral("mo");
    case DateComponentsFormatter::weekOfMonth:
        return QStringLiteral("w");
    case DateComponentsFormatter::day:
        return QStringLiteral("d");
    case DateComponentsFormatter::hour:
        return QStringLiteral("h");
    case DateComponentsFormatter::minute:
        return QStringLiteral("m");
    case DateComponentsFormatter::second:
        return QStringLiteral("s");
    }
    return {};
}

UCalendarDateFields field(DateComponentsFormatter::Unit unit) {
    switch (unit) {
    case DateComponentsFormatter::year:
        return UCAL_YEAR;
    case DateComponentsFormatter::month:
        return UCAL_MONTH;
    case DateComponentsFormatter::weekOfMonth:
        return UCAL_WEEK_OF_YEAR;
    case DateComponentsFormatter::day:
        return UCAL_DATE;
    case DateComponentsFormatter::hour:
        return UCAL_HOUR_OF_DAY;
    case DateComponentsFormatter::minute:
        return UCAL_MINUTE;
    case DateComponentsFormatter::second:
        return UCAL_SECOND;
    }
    return UCAL_SECOND;
}

// Zero marks the units without a fixed length, years and months, which a bare number of seconds
// cannot be split into.
qint64 secondsIn(DateComponentsFormatter::Unit unit) {
    switch (unit) {
    case DateComponentsFormatter::weekOfMonth:
        return 7 * 86400;
    case DateComponentsFormatter::day:
        return 86400;
    case DateComponentsFormatter::hour:
        return 3600;
    case DateComponentsFormatter::minute:
        return 60;
    case DateComponentsFormatter::second:
        return 1;
    default:
        return 0;
    }
}

} // namespace

std::optional<QString> DateComponentsFormatter::string(double seconds) const {
    if (!std::isfinite(seconds)) return std::nullopt;
    const bool negative = seconds < 0;
    // Rounded before the split, so a carry reaches the larger units: 59.6 seconds become 60 and
    // show as 1:00, not as 60 seconds.
    qint64 rest = static_cast<qint64>(std::llround(std::fabs(seconds)));
    QList<std::pair<Unit, qint64>> values;
    for (Unit unit : allUnits) {
        if (!(allowedUnits & unit) || secondsIn(unit) == 0) continue;
        // 3661 seconds in hours, minutes and seconds give 1 with 61 left, then 1 with 1 left, then
        // 1. What is left below the smallest allowed unit is dropped.
        values.append({unit, rest / secondsIn(unit)});
        rest %= secondsIn(unit);
    }
    return format(values, negative);
}

std::optional<QString> DateComponentsFormatter::string(const QDateTime& from,
                                                       const QDateTime& to) const {
    if (!from.isValid() || !to.isValid()) return std::nullopt;
    const bool negative = to < from;
    // Counting starts at the earlier date, so the amounts are not negative.
    auto cal = icuCalendar(calendar, negative ? to : from);
    if (!cal) return std::nullopt;
    const double target = toUDate(negative ? from : to);
    QList<std::pair<Unit, qint64>> values;
    for (Unit unit : allUnits) {
        if (!(allowedUnits & unit)) continue;
        UErrorCode status = U_ZERO_ERROR;
        // fieldDifference also moves the calendar forward by the units it counted, so the next
        // unit sees only the remainder. From 1 January to 10 March gives 2 months, then 1 week,
        // then 2 days.
        const int32_t difference = cal->fieldDifference(target, field(unit), status);
        if (U_FAILURE(status)) return std::nullopt;
        values.append({unit, difference});
    }
    return format(values, negative);
}

std::optional<QString> DateComponentsFormatter::format(const QList<std::pair<Unit, qint64>>& values,
                                                       bool negative) const {
    if (values.isEmpty()) return std::nullopt;
    QStringList parts;
    if (unitsStyle == UnitsStyle::positional) {
        // A clock shows every allowed unit from the largest one that is not zero.
        const int width = zeroFormattingBehavior == ZeroFormatting::pad ? 2 : 1;
        bool started = zeroFormattingBehavior == ZeroFormatting::pad;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const auto& [unit, value] = values[i];
            // Leading zeros are skipped, but the last two units stay: 5 seconds in hours, minutes
            // and seconds show as 0:05, or as 00:00:05 with pad.
            if (!started && value == 0 && i + 1 < values.size() - 1) continue;
            started = true;
            parts.append(
                QStringLiteral("%1").arg(value, parts.isEmpty() ? width : 2, 10, QLatin1Char('0')));
        }
        const QString text = parts.join(QLatin1Char(':'));
        return negative ? QLatin1Char('-') + text : text;
    }
    for (const auto& [unit, value] : values) {
        if (value == 0) continue;
        // Zero units were skipped above and do not use up the limit: with a limit of 2, 1 year, 0
        // months, 3 weeks and 4 days give "1y 3w".
        if (maximumUnitCount > 0 && parts.size() == maximumUnitCount) break;
        parts.append(QString::number(negative ? -value : value) + abbreviation(unit));
    }
    // A span with only zero units still needs a text; it takes the smallest allowed unit, as in
    // "0s".
    if (parts.isEmpty()) parts.append(QStringLiteral("0") + abbreviation(values.last().first));
    return parts.join(QLatin1Char(' '));
}

} // namespace basekit
