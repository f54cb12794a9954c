#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class TimeZone;
U_NAMESPACE_END

namespace basekit {

// A calendar for date arithmetic: its locale decides the first weekday and how many days the
// first week of a month or year needs, its time zone where days begin. Cheap to copy; the ICU
// calendar behind it is made afresh for every computation.
class Calendar {
public:
    // The user's calendar as it stands now: the default locale and the system time zone.
    static Calendar current();
    // The Gregorian calendar in the user's locale and the system time zone.
    static Calendar gregorian();

    Calendar(QString locale, QTimeZone timeZone, bool gregorian = false);

    const QString& locale() const { return locale_; }
    const QTimeZone& timeZone() const { return timeZone_; }

    // A fresh ICU calendar set to the given instant; null only when ICU cannot make one.
    std::unique_ptr<icu::Calendar> make(const QDateTime& date) const;

private:
    QString locale_;
    QTimeZone timeZone_;
    bool gregorian_;
};

// The ICU locale name of the user's locale ("en_US_POSIX" for the C locale).
QString currentLocaleName();
// The ICU form of a Qt time zone; fixed-offset zones ICU does not know keep their offset.
std::unique_ptr<icu::TimeZone> icuTimeZone(const QTimeZone& zone);

// Conversions between Qt's instants and ICU's milliseconds since 1970.
double toUDate(const QDateTime& date);
QDateTime fromUDate(double milliseconds);

// Reads the whole text with an ICU date pattern in the locale and zone; nothing when the text
// does not match or leaves anything over. Strict unless lenient. Two-digit years fall in the
// hundred years from twoDigitYearStart when one is given.
struct DatePattern {
    QString pattern;
    QString locale = QStringLiteral("en_US_POSIX");
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    bool lenient = false;
    std::optional<QDateTime> twoDigitYearStart = std::nullopt;
};
std::optional<QDateTime> parseDate(const QString& text, const DatePattern& format);

// The earliest representable date, answered where no date can be made.
QDateTime distantPast();

} // namespace basekit
