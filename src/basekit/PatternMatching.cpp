#include "basekit/PatternMatching.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"

#include "platform/text/Regex.h"

namespace basekit {

using platform::Regex;

QStringList groups(const QString& text, const QString& pattern) {
    const Regex regex(pattern, Regex::CaseInsensitive | Regex::Quiet);
    if (!regex.isValid()) {
        log::ui().error("Invalid regEx: The value " +
                        platform::quotedForLog(pattern, platform::logQuoteLength) + " is invalid.");
        return {};
    }
    QStringList result;
    for (const auto& match : regex.matches(text))
        for (int group = 0; group <= match.groupCount(); ++group)
            if (match.hasGroup(group)) result << match.captured(group);
    return result;
}

QStringList extractStrings(const QString& text, const QString& pattern) {
    QStringList result;
    for (const auto& match : Regex(pattern, Regex::Quiet).matches(text))
        result << match.captured();
    return result;
}

const QString& nhiRegEx() {
    static const QString pattern = QStringLiteral("[A-HJ-NP-Z]{3}[0-9]{4}");
    return pattern;
}

const QString& urlRegEx() {
    static const QString pattern = QStringLiteral("https?://\\S+");
    return pattern;
}

bool isValidPhoneNumber(const QString& text) {
    return Regex(QStringLiteral("0[34679][0-9]{7,10}")).matchesWhole(numbersOnly(text));
}

bool isValidMobileNumber(const QString& text) {
    return Regex(QStringLiteral("02[0126789][0-9]{6,10}")).matchesWhole(numbersOnly(text));
}

bool isValidEmail(const QString& text) {
    return Regex(QStringLiteral("^[a-zA-Z0-9_.+\\-]+@[a-zA-Z0-9\\-]+\\.[a-zA-Z0-9\\-.]+$"))
        .matchesWhole(text);
}

std::optional<QString> validNHI(const QString& text) {
    const auto match = Regex(nhiRegEx()).firstMatch(text.toUpper());
    if (!match) return std::nullopt;
    const QString nhi = match->captured();
    // Letters count 1 to 24 through the alphabet without I and O.
    auto letterValue = [](QChar c) {
        const int offset = c.unicode() - u'A' + 1;
        return c > u'O' ? offset - 2 : c > u'I' ? offset - 1 : offset;
    };
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        const int value = i < 3 ? letterValue(nhi[i]) : nhi[i].unicode() - u'0';
        sum += value * (7 - i);
    }
    const int remainder = sum % 11;
    if (remainder == 0) return std::nullopt;
    const int check = (11 - remainder) % 10;
    if (nhi[6].unicode() - u'0' != check) return std::nullopt;
    return nhi;
}

} // namespace basekit
