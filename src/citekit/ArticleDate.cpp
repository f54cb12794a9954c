/*
 * Reads a publication date by trying patterns from the most to the least specific shape and
 * returning the first that fits. Slash dates are ambiguous, so they are weighed against a
 * reference date before the other patterns get a turn.
 */
#include "citekit/ArticleDate.h"

#include "basekit/Calendar.h"
#include "platform/text/Regex.h"

#include <memory>

namespace citekit {

namespace {

std::optional<QDateTime> parseWithPattern(const QString& text, const char* pattern,
                                          bool lenient = false) {
    // Two-digit years count from 1970.
    return basekit::parseDate(text, {QString::fromLatin1(pattern), QStringLiteral("en_US_POSIX"),
                                     QTimeZone::systemTimeZone(), lenient,
                                     QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)});
}

// Calendar months from the reference to the date, by their months' ordinal numbers.
int monthsFrom(const QDateTime& reference, const QDateTime& date) {
    // Both sides are taken in local time, the zone the patterns are read in. Days are ignored:
    // December 2020 to January 2021 is 24253 - 24252 = 1.
    const QDate from = reference.toLocalTime().date();
    const QDate to = date.toLocalTime().date();
    return (to.year() * 12 + to.month()) - (from.year() * 12 + from.month());
}

// Only the future is limited; a date however far in the past passes.
std::optional<QDateTime> plausibleDayFirst(const QString& text, const QDateTime& reference) {
    const auto date = parseWithPattern(text, "dd/MM/y");
    if (date && monthsFrom(reference, *date) <= 1) return date;
    return std::nullopt;
}

} // namespace

// With a reference in June 2021, "05/12/2021" is first 5 December, six months ahead and refused;
// swapped to "12/05/2021" it is 12 May and accepted.
std::optional<QDateTime> parseArticleDate(const QString& text, const QDateTime& reference) {
    if (auto date = plausibleDayFirst(text, reference)) return date;
    if (auto date =
            plausibleDayFirst(swappingFirstTwoComponents(text, QStringLiteral("/")), reference))
        return date;
    if (auto date = parseWithPattern(text, "y/MM/dd")) return date;
    if (auto date = parseWithPattern(text, "y/MM")) return date;
    // The shape check lets only four-digit years reach this pattern.
    static const platform::Regex yearMonthDay(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    if (yearMonthDay.matchesWhole(text))
        if (auto date = parseWithPattern(text, "y-M-d")) return date;
    static const platform::Regex yearMonth(QStringLiteral("^\\d{4}-\\d{1,2}$"));
    if (yearMonth.matchesWhole(text))
        if (auto date = parseWithPattern(text, "y-M")) return date;
    if (auto date = parseWithPattern(text, "y-MM-dd")) return date;
    if (auto date = parseWithPattern(text, "d MM y")) return date;
    if (auto date = parseWithPattern(shortenedMonthName(text), "d MMM y")) return date;
    if (auto date = parseWithPattern(text, "MMM dd, y")) return date;
    // The one lenient attempt, made after the stricter month-name patterns have failed.
    if (auto date = parseWithPattern(text, "MMM y", true)) return date;
    return parseWithPattern(text, "y");
}

QString swappingFirstTwoComponents(const QString& text, const QString& separator) {
    const QStringList parts = text.split(separator);
    if (parts.size() != 3) return text;
    return parts[1] + separator + parts[0] + separator + parts[2];
}

QString shortenedMonthName(const QString& text) {
    QStringList parts = text.split(u' ');
    if (parts.size() != 3) return text;
    parts[1] = parts[1].left(3);
    return parts.join(u' ');
}

} // namespace citekit
