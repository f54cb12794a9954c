#include "basekit/DurationFormatters.h"

#include <QStringList>

#include <cmath>

namespace basekit {

std::optional<QString> BugFixDateComponentsFormatter::string(const QDateTime& from,
                                                             const QDateTime& to) const {
    auto text = DateComponentsFormatter::string(from, to);
    if (!text) return std::nullopt;
    // A count of 0 means no limit, as it does for the formatter itself.
    const QStringList parts = text->split(u' ');
    if (maximumUnitCount > 0 && maximumUnitCount < parts.size())
        text = parts.first(maximumUnitCount).join(u' ');
    return text->replace(QStringLiteral("mo"), QStringLiteral("m"));
}

MinutesAndSecondsFormatter::MinutesAndSecondsFormatter() {
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::positional;
    formatter.allowedUnits = DateComponentsFormatter::minute | DateComponentsFormatter::second;
    formatter.zeroFormattingBehavior = DateComponentsFormatter::ZeroFormatting::pad;
}

const MinutesAndSecondsFormatter& MinutesAndSecondsFormatter::shared() {
    static const MinutesAndSecondsFormatter instance;
    return instance;
}

std::optional<QString> MinutesAndSecondsFormatter::string(double seconds) const {
    return formatter.string(std::fabs(seconds));
}

TMinusFormatter::TMinusFormatter() {
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::positional;
    formatter.allowedUnits = DateComponentsFormatter::hour | DateComponentsFormatter::minute |
                             DateComponentsFormatter::second;
    formatter.zeroFormattingBehavior = DateComponentsFormatter::ZeroFormatting::pad;
}

const TMinusFormatter& TMinusFormatter::shared() {
    static const TMinusFormatter instance;
    return instance;
}

std::optional<QString> TMinusFormatter::string(double seconds) const {
    const auto clock = formatter.string(std::fabs(seconds));
    if (!clock) return std::nullopt;
    return QStringLiteral("T%1 %2").arg(QChar(seconds < 0 ? u'-' : u'+')).arg(*clock);
}

} // namespace basekit
