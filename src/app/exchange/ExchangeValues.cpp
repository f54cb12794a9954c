#include "app/exchange/ExchangeValues.h"

#include <QTimeZone>

#include <type_traits>

namespace app {

namespace {

// A unit of any of the views a QAnyStringView holds; these rules look only for ASCII, which is
// the same unit in each, and a text with anything else fails them in any of its forms.
template <class Unit> char32_t unit(Unit c) {
    if constexpr (std::is_integral_v<Unit>)
        return char32_t(static_cast<unsigned char>(c));
    else
        return c.unicode();
}

// The value of `count` decimal digits at `from`, or -1 when one of them is not a digit.
template <class View> int digits(View text, qsizetype from, int count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char32_t c = unit(text[i]);
        if (c < U'0' || c > U'9') return -1;
        value = value * 10 + int(c - U'0');
    }
    return value;
}

bool isHexDigit(char32_t u) {
    return (u >= U'0' && u <= U'9') || (u >= U'a' && u <= U'f') || (u >= U'A' && u <= U'F');
}

template <class View> std::optional<QDateTime> date(View text) {
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    if (unit(text[4]) != U'-' || unit(text[7]) != U'-' || unit(text[10]) != U'T' ||
        unit(text[13]) != U':' || unit(text[16]) != U':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2),
              second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (year < 1 || !date.isValid() || !time.isValid()) return std::nullopt;
    int offset = 0;
    if (text.size() == 20) {
        if (unit(text[19]) != U'Z') return std::nullopt;
    } else {
        const char32_t sign = unit(text[19]);
        if ((sign != U'+' && sign != U'-') || unit(text[22]) != U':') return std::nullopt;
        const int hours = digits(text, 20, 2), minutes = digits(text, 23, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (sign == U'-' ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::UTC);
    const QDateTime utc = local.addSecs(-offset);
    if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
    return utc;
}

template <class View> bool isUUID(View text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? unit(text[i]) != U'-' : !isHexDigit(unit(text[i]))) return false;
    }
    return true;
}

} // namespace

std::optional<QString> exchangeDateString(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    if (day.year() < 1 || day.year() > 9999) return std::nullopt;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(),
                             time.hour(), time.minute(), time.second());
}

std::optional<QDateTime> exchangeDate(QAnyStringView text) {
    return text.visit([](auto view) { return date(view); });
}

std::optional<QString> exchangeURLString(const QUrl& url) {
    if (url.isEmpty() || !url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> exchangeURL(const QString& text) {
    // Text that is not valid Unicode makes a URL that cannot be written back as it was read.
    if (text.isEmpty() || !QStringView(text).isValidUtf16()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    // QUrl takes some malformed texts (a "#" inside the fragment) that its full encoding then
    // spells differently; such a URL would not come back from the next backup as it was.
    // A text that is its own full encoding (as every backup writes it) parses to this URL again.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (encoded != text && QUrl(encoded, QUrl::StrictMode) != url) return std::nullopt;
    return url;
}

std::optional<QUuid> exchangeUUID(QAnyStringView text) {
    if (!text.visit([](auto view) { return isUUID(view); })) return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000") return std::nullopt;
    return uuid;
}

} // namespace app
