#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace basekit {

// A calendar for date arithmetic: its locale decides the first weekday and how many days the
// first week of a month or year needs, its time zone where days begin. Cheap to copy; the ICU
// calendar behind it is made afresh for every computation (basekit/private/IcuCalendar.h).
class Calendar {
public:
    // The user's calendar as it stands now: the default locale and the system time zone.
    static Calendar current();
    // The Gregorian calendar in the user's locale and the system time zone.
    static Calendar gregorian();

    Calendar(QString locale, QTimeZone timeZone, bool gregorian = false);

    const QString& locale() const { return locale_; }
    const QTimeZone& timeZone() const { return timeZone_; }
    bool isGregorian() const { return gregorian_; }

private:
    QString locale_;
    QTimeZone timeZone_;
    bool gregorian_;
};

// The ICU locale name of the user's locale ("en_US_POSIX" for the C locale).
QString currentLocaleName();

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
