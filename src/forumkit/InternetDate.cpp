/*
 * Reads a date text in two stages: the pattern fixes the shape and digit counts, then range checks
 * reject numbers that fit the shape but name no real date, time or offset.
 */
#include "forumkit/InternetDate.h"

#include "platform/text/Regex.h"

namespace forumkit {

std::optional<QDateTime> internetDateTime(const QString& text) {
    static const platform::Regex form(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                       "(?:(Z)|([+-])([0-9]{2}):?([0-9]{2}))\\z"));
    const auto match = form.firstMatch(text);
    if (!match) return std::nullopt;
    const auto field = [&](int group) { return match->captured(group).toInt(); };
    const QDate date(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    int offsetSeconds = 0;
    if (!match->hasGroup(7)) {
        if (field(9) > 23 || field(10) > 59) return std::nullopt;
        offsetSeconds = (field(9) * 3600 + field(10) * 60) * (match->captured(8) == u"-" ? -1 : 1);
    }
    // Subtracting the offset gives UTC: 09:15:22+02:00 has offsetSeconds 7200 and becomes
    // 07:15:22.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace forumkit
