#pragma once

#include "basekit/Calendar.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace basekit {

// Formats a span of time as units ("1y 2mo 3w") or as a clock ("01:02:05"), with English unit
// abbreviations.
class DateComponentsFormatter {
public:
    enum class UnitsStyle { positional, abbreviated };
    enum Unit {
        year = 1 << 0,
        month = 1 << 1,
        weekOfMonth = 1 << 2,
        day = 1 << 3,
        hour = 1 << 4,
        minute = 1 << 5,
        second = 1 << 6,
    };
    // pad: every clock field has two digits; dropAll: unit texts leave out zero units.
    enum class ZeroFormatting { dropAll, pad };

    DateComponentsFormatter() = default;
    virtual ~DateComponentsFormatter() = default;
    DateComponentsFormatter(const DateComponentsFormatter&) = default;
    DateComponentsFormatter& operator=(const DateComponentsFormatter&) = default;

    UnitsStyle unitsStyle = UnitsStyle::positional;
    int allowedUnits = year | month | weekOfMonth | day | hour | minute | second;
    // 0 means no limit; otherwise the largest non-zero units are kept.
    int maximumUnitCount = 0;
    ZeroFormatting zeroFormattingBehavior = ZeroFormatting::dropAll;
    // The calendar that splits a span between two dates into months, weeks and days.
    Calendar calendar = Calendar::current();

    // A span of seconds; calendar units larger than hours are not used for a bare span.
    std::optional<QString> string(double seconds) const;
    // The span from one date to another, counted in the calendar.
    virtual std::optional<QString> string(const QDateTime& from, const QDateTime& to) const;

private:
    std::optional<QString> format(const QList<std::pair<Unit, qint64>>& values,
                                  bool negative) const;
};

} // namespace basekit
