/*
 * Turns dates into text and moves them by days or weeks, with ICU doing the calendar work. Text
 * takes one of two routes: a pattern with a named locale, or a date and time style in the user's
 * locale. Each route keeps its formatters in a map per thread, and both end in the same step,
 * which sets the time zone before it formats. Moving a date builds a calendar for the call and
 * falls back to the date it was given. Spans between dates are left to DateComponentsFormatter.
 */
#include "basekit/DateFormatting.h"

#include "basekit/private/IcuCalendar.h"

#include "platform/text/IcuText.h"

#include "basekit/DateComponentsFormatter.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <tuple>

namespace basekit {

namespace {

const QString posix = QStringLiteral("en_US_POSIX");

QString toQString(const icu::UnicodeString& text) {
    // Both classes hold UTF-16, so the units are copied as they are; the length is passed because
    // the ICU buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString format(icu::DateFormat* formatter, const QDateTime& date, const QTimeZone& zone) {
    if (!formatter) return {};
    // Set on each call, since a kept formatter still has the zone of its last use. The formatter
    // takes ownership of the zone, hence the release.
    formatter->adoptTimeZone(icuTimeZone(zone).release());
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return toQString(text);
}

QString styled(const QDateTime& date, icu::DateFormat::EStyle dateStyle,
               icu::DateFormat::EStyle timeStyle, const QTimeZone& zone) {
    // Making an ICU formatter costs far more than formatting (imports log a date per paper), so
    // each thread keeps one per locale and style; formatters are not safe to share across threads.
    thread_local std::map<std::tuple<QString, int, int>, std::unique_ptr<icu::DateFormat>> made;
    const QString localeName = currentLocaleName();
    // The locale is part of the key, so a change of the user's locale leads to another formatter.
    // The entry starts as null, and stays so if ICU makes none; the text is then empty and the
    // next call tries again.
    std::unique_ptr<icu::DateFormat>& formatter = made[{localeName, dateStyle, timeStyle}];
    if (!formatter)
        formatter.reset(icu::DateFormat::createDateTimeInstance(
            dateStyle, timeStyle, icu::Locale(localeName.toUtf8().constData())));
    return format(formatter.get(), date, zone);
}

QDateTime adding(const QDateTime& date, UCalendarDateFields field, int amount,
                 const std::optional<Calendar>& calendar) {
    auto cal = icuCalendar(calendar.value_or(Calendar::current()), date);
    if (!cal) return date;
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps the local time of day when it adds days or weeks, so a step over a daylight-saving
    // change is not a multiple of 24 hours. A negative amount moves back.
    cal->add(field, amount, status);
    const UDate result = cal->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(result);
}

QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale,
                   const QTimeZone& zone) {
    // Kept like the styled formatters above; a pattern ICU refuses stays refused (no formatter).
    thread_local std::map<std::pair<QString, QString>, std::unique_ptr<icu::DateFormat>> made;
    // Adds an empty entry only when the key is new. A refused pattern leaves it empty, which gives
    // an empty text on this and later calls without building the formatter again.
    const auto [found, isNew] = made.try_emplace({pattern, locale});
    if (isNew) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            platform::toUnicode(pattern), icu::Locale(locale.toUtf8().constData()), status);
        if (U_SUCCESS(status)) found->second = std::move(formatter);
    }
    return format(found->second.get(), date, zone);
}

} // namespace

QDateTime addingDays(const QDateTime& date, int days, const std::optional<Calendar>& calendar) {
    return adding(date, UCAL_DATE, days, calendar);
}

QDateTime addingWeeks(const QDateTime& date, int weeks, const std::optional<Calendar>& calendar) {
    // As an amount to add, this field means steps of seven days; the week's number in the year
    // plays no part.
    return adding(date, UCAL_WEEK_OF_YEAR, weeks, calendar);
}

QString weekdayString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("E"), posix, zone);
}

QString weekdayAndTimeString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("E HH:mm"), posix, zone);
}

QString dayOfMonthString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("d"), posix, zone);
}

QString yearMonthDateString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("yyyy-MM-dd"), posix, zone);
}

QString yearMonthDateVersionString(const QDateTime& date, const QTimeZone& zone) {
    // Month and day have no leading zero: 4 March 2024 gives "2024.3.4", where yearMonthDateString
    // gives "2024-03-04".
    return formatDate(date, QStringLiteral("yyyy.M.d"), posix, zone);
}

QString yearString(const QDateTime& date, const QTimeZone& zone) {
    // Lower-case y is the calendar year. Upper-case Y would be the year the week belongs to, which
    // can differ around New Year.
    return formatDate(date, QStringLiteral("yyyy"), posix, zone);
}

QString mediumDayAndDateString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("E d MMM yyyy"), posix, zone);
}

QString mediumDateAndTimeString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("EEE dd MMM yyyy, HH:mm"), posix, zone);
}

QString longDateAndTimeString(const QDateTime& date, const QTimeZone& zone) {
    // Z writes the offset from UTC as sign and four digits, such as "+0100".
    return formatDate(date, QStringLiteral("yyyy-MM-dd HH:mm Z"), posix, zone);
}

QString longDateAndTimeStringWithNoTimeZone(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("yyyy-MM-dd HH:mm"), posix, zone);
}

QString backupDateTimeString(const QDateTime& date) {
    // All fields have a fixed width and run from year to second, so sorting these texts as strings
    // sorts them by local time.
    return formatDate(date, QStringLiteral("yyyyMMddHHmmss"), posix, QTimeZone::systemTimeZone());
}

QString shortDateString(const QDateTime& date, const QTimeZone& zone) {
    return styled(date, icu::DateFormat::kShort, icu::DateFormat::kNone, zone);
}

QString shortTimeString(const QDateTime& date, const QTimeZone& zone) {
    return styled(date, icu::DateFormat::kNone, icu::DateFormat::kShort, zone);
}

QString shortDateAndTimeString(const QDateTime& date, const QTimeZone& zone) {
    return styled(date, icu::DateFormat::kShort, icu::DateFormat::kShort, zone);
}

QString mediumDateString(const QDateTime& date, const QTimeZone& zone) {
    return styled(date, icu::DateFormat::kMedium, icu::DateFormat::kNone, zone);
}

QString mediumDateFieldFormat() {
    const std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(currentLocaleName().toUtf8().constData())));
    icu::UnicodeString icuPattern;
    // toPattern exists only on SimpleDateFormat, so the class is checked before the cast. Without
    // a pattern the fixed one below is used.
    if (formatter && formatter->getDynamicClassID() == icu::SimpleDateFormat::getStaticClassID())
        static_cast<icu::SimpleDateFormat*>(formatter.get())->toPattern(icuPattern);
    const QString pattern = icuPattern.isEmpty() ? QStringLiteral("MMM d, y") : toQString(icuPattern);
    // Both write literal text between single quotes and a quote itself as two.
    QString result;
    bool quoted = false;
    for (qsizetype at = 0; at < pattern.size();) {
        const QChar c = pattern.at(at);
        // Quoted text, punctuation and letters outside ASCII are copied unchanged. A doubled quote
        // flips the flag twice and so leaves it as it was.
        if (c == u'\'' || quoted || !c.isLetter() || c.unicode() > 0x7f) {
            if (c == u'\'') quoted = !quoted;
            result += c;
            ++at;
            continue;
        }
        // A run of the same letter is one field, and its length picks the form. "MMM d, y" is read
        // as runs of 3, 1 and 1 and becomes "MMM d, yyyy".
        qsizetype run = 1;
        while (at + run < pattern.size() && pattern.at(at + run) == c)
            ++run;
        at += run;
        switch (c.unicode()) {
        case u'y':
        case u'u':
            result += QStringLiteral("yyyy");
            break;
        case u'M':
        case u'L':
            // Qt's longest month form has four letters, so a longer ICU run is cut to the full
            // name.
            result += QString(std::min<qsizetype>(run, 4), u'M');
            break;
        case u'd':
            result += QString(std::min<qsizetype>(run, 2), u'd');
            break;
        case u'E':
        case u'c':
            result += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        default: // an era or another field a date field has no section for
            break;
        }
    }
    // A field dropped at either end can leave its space behind.
    return result.trimmed();
}

QString longDateString(const QDateTime& date, const QTimeZone& zone) {
    return styled(date, icu::DateFormat::kLong, icu::DateFormat::kNone, zone);
}

QString localDescription(const QDateTime& date) {
    return styled(date, icu::DateFormat::kShort, icu::DateFormat::kLong,
                  QTimeZone::systemTimeZone());
}

QString shortTime24HourString(const QDateTime& date, const QTimeZone& zone) {
    return formatDate(date, QStringLiteral("HHmm"), currentLocaleName(), zone);
}

std::optional<QString> humanReadableInterval(const QDateTime& date, const QDateTime& to) {
    DateComponentsFormatter formatter;
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::abbreviated;
    formatter.allowedUnits = DateComponentsFormatter::year | DateComponentsFormatter::month |
                             DateComponentsFormatter::weekOfMonth | DateComponentsFormatter::day;
    // Keeps the two largest units that are not zero, so 1 year, 2 months and 3 weeks give "1y
    // 2mo". Two dates less than a day apart give "0d", and a target before the date puts a minus
    // on each unit.
    formatter.maximumUnitCount = 2;
    return formatter.string(date, to);
}

} // namespace basekit
