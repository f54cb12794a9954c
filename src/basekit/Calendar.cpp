/*
 * Bridges Qt's dates, zones and locale names to ICU, which does the calendar work and the parsing.
 * A Calendar holds only settings; icuCalendar() turns them into a new ICU object set to a given
 * moment. Moments cross the border as milliseconds since the epoch, and zones through
 * icuTimeZone(), which copes with ids ICU does not know. ICU failures come back as a null pointer
 * or an empty optional.
 */
#include "basekit/Calendar.h"

#include "basekit/private/IcuCalendar.h"
#include "platform/text/IcuText.h"

#include <QLocale>

#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>

namespace basekit {

Calendar Calendar::current() {
    return Calendar(currentLocaleName(), QTimeZone::systemTimeZone());
}

Calendar Calendar::gregorian() {
    // The flag keeps the Gregorian calendar even where the locale would choose another, such as
    // the Buddhist one for Thailand.
    return Calendar(currentLocaleName(), QTimeZone::systemTimeZone(), true);
}

Calendar::Calendar(QString locale, QTimeZone timeZone, bool gregorian)
    : locale_(std::move(locale))
    , timeZone_(std::move(timeZone))
    , gregorian_(gregorian) {}

// Returns null when ICU reports an error, so callers must test the result. Both ways of creating
// the calendar take ownership of the zone, hence release().
std::unique_ptr<icu::Calendar> icuCalendar(const Calendar& from, const QDateTime& date) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(from.locale().toUtf8().constData());
    std::unique_ptr<icu::Calendar> calendar;
    if (from.isGregorian())
        calendar = std::make_unique<icu::GregorianCalendar>(icuTimeZone(from.timeZone()).release(),
                                                            icuLocale, status);
    else
        calendar.reset(icu::Calendar::createInstance(icuTimeZone(from.timeZone()).release(),
                                                     icuLocale, status));
    if (U_FAILURE(status) || !calendar) return nullptr;
    // Needed for the next setting: ICU applies its rule for skipped times only to a lenient
    // calendar.
    calendar->setLenient(true);
    // A day that begins inside a daylight-saving gap begins at the first valid instant.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setTime(toUDate(date), status);
    return U_FAILURE(status) ? nullptr : std::move(calendar);
}

QString currentLocaleName() {
    const QLocale locale;
    // Qt names this locale "C", so the ICU name for neutral formatting is given in its place.
    if (locale.language() == QLocale::C) return QStringLiteral("en_US_POSIX");
    return locale.name();
}

std::unique_ptr<icu::TimeZone> icuTimeZone(const QTimeZone& zone) {
    const QTimeZone valid = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QByteArray id = valid.id();
    std::unique_ptr<icu::TimeZone> result(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    // ICU answers an id it does not know with a zone that behaves like GMT, not with null. Without
    // this comparison such zones would silently shift every time.
    if (*result != icu::TimeZone::getUnknown()) return result;
    // Qt's own fixed-offset ids ("UTC+13:00") mean nothing to ICU.
    const int offset = valid.offsetFromUtc(QDateTime::currentDateTimeUtc());
    // Qt gives seconds and ICU wants milliseconds: "UTC+13:00" is 46800 s, passed as 46800000.
    return std::make_unique<icu::SimpleTimeZone>(offset * 1000,
                                                 icu::UnicodeString::fromUTF8(id.constData()));
}

double toUDate(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch());
}

QDateTime fromUDate(double milliseconds) {
    // Rounds towards the past on both sides of the epoch: -0.5 becomes -1, where a plain cast
    // would give 0.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(milliseconds)));
}

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

std::optional<QDateTime> parseDate(const QString& text, const DatePattern& format) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(platform::toUnicode(format.pattern),
                                    icu::Locale(format.locale.toUtf8().constData()), status);
    if (U_FAILURE(status)) return std::nullopt;
    // The formatter takes ownership of the zone. It is set before parsing because it decides which
    // moment the written time stands for.
    formatter.adoptTimeZone(icuTimeZone(format.timeZone).release());
    formatter.setLenient(format.lenient);
    if (format.twoDigitYearStart) {
        // With a start at the beginning of 1950, "50" is read as 1950 and "49" as 2049.
        formatter.set2DigitYearStart(toUDate(*format.twoDigitYearStart), status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    const icu::UnicodeString input = platform::toUnicode(text);
    icu::ParsePosition position(0);
    const UDate date = formatter.parse(input, position);
    // A failed parse still returns a number, so the position is checked before the date is used.
    // It must have reached the end: a valid date followed by one more character is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return fromUDate(date);
}

} // namespace basekit
