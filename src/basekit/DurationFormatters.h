#pragma once

#include "basekit/DateComponentsFormatter.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace basekit {

// The date-components formatter with its span text trimmed to the maximum unit count and
// months written "m" rather than "mo" ("1m 2w").
class BugFixDateComponentsFormatter : public DateComponentsFormatter {
public:
    using DateComponentsFormatter::string;
    std::optional<QString> string(const QDateTime& from, const QDateTime& to) const override;
};

// Seconds as "mm:ss" with minutes past 59 ("62:05"); the sign is dropped.
class MinutesAndSecondsFormatter {
public:
    static const MinutesAndSecondsFormatter& shared();
    std::optional<QString> string(double seconds) const;

    DateComponentsFormatter formatter;

private:
    MinutesAndSecondsFormatter();
};

// Seconds as a countdown clock, "T- 00:01:05" before zero and "T+ 01:02:05" from zero on.
class TMinusFormatter {
public:
    static const TMinusFormatter& shared();
    std::optional<QString> string(double seconds) const;

    DateComponentsFormatter formatter;

private:
    TMinusFormatter();
};

} // namespace basekit
