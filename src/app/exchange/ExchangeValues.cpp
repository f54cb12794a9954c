#include "app/exchange/ExchangeValues.h"

#include <QTimeZone>

#include <cstring>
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

bool isLowerCaseLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A host name QUrl keeps as it is written: labels of lower-case letters, digits and inner
// hyphens, within the lengths of DNS. Left to QUrl: an empty label or a trailing dot, anything
// IDNA could read as encoded (hyphens at a label's third and fourth place, as in "xn--"), and
// every address (QUrl reads numbers in several forms as IPv4; here the last label starts with a
// letter, which no number does).
bool isPlainHost(QByteArrayView host) {
    if (host.isEmpty() || host.size() > 253) return false;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = host.indexOf('.', start);
        if (end < 0) end = host.size();
        const QByteArrayView label = host.sliced(start, end - start);
        if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
        for (const char c : label)
            if (!isLowerCaseLetter(c) && !isDigit(c) && c != '-') return false;
        if (end == host.size()) return isLowerCaseLetter(label.front());
        start = end + 1;
    }
}

// A port QUrl spells back the same: 0 to 65535 without a leading zero.
bool isPlainPort(QByteArrayView port) {
    if (port.isEmpty() || port.size() > 5 || (port.front() == '0' && port.size() > 1)) return false;
    int value = 0;
    for (const char c : port) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

// A character of a path, query or fragment that QUrl takes and its full encoding keeps
// wherever it stands: those RFC 3986 allows in a path, less '%' (escapes are left to QUrl).
bool isKeptInURL(char c) {
    return isLowerCaseLetter(c) || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           (c != '\0' && std::strchr("-._~!$&'()*+,;=:@/", c));
}

} // namespace

std::optional<std::array<char, 20>> exchangeDateBytes(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    // The UTC calendar date and time of the instant, by days since 1970-01-01 in the proleptic
    // Gregorian calendar (H. Hinnant's civil_from_days), as QDate counts; the fraction of a
    // second is dropped towards the past, as QTime's second() drops it.
    constexpr qint64 msecsPerDay = 86'400'000;
    constexpr qint64 yearOne = -62'135'596'800'000;         // 0001-01-01T00:00:00Z
    constexpr qint64 yearTenThousand = 253'402'300'800'000; // 10000-01-01T00:00:00Z
    const qint64 msecs = date.toMSecsSinceEpoch();
    if (msecs < yearOne || msecs >= yearTenThousand) return std::nullopt;
    const qint64 days = msecs / msecsPerDay - (msecs % msecsPerDay < 0 ? 1 : 0);
    const qint64 second = (msecs - days * msecsPerDay) / 1000;
    const qint64 shifted = days + 719468; // from 0000-03-01
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const qint64 month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::array<char, 20> text{};
    const auto put = [&text](qsizetype at, qint64 value, int width) {
        for (qsizetype i = at + width - 1; i >= at; --i, value /= 10)
            text[size_t(i)] = char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    put(11, second / 3600, 2);
    text[13] = ':';
    put(14, second / 60 % 60, 2);
    text[16] = ':';
    put(17, second % 60, 2);
    text[19] = 'Z';
    return text;
}

std::optional<QString> exchangeDateString(const QDateTime& date) {
    const std::optional<std::array<char, 20>> text = exchangeDateBytes(date);
    if (!text) return std::nullopt;
    return QString::fromLatin1(text->data(), qsizetype(text->size()));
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

bool isPlainEncodedURL(QByteArrayView text) {
    qsizetype at = 0;
    if (text.startsWith("http://"))
        at = 7;
    else if (text.startsWith("https://"))
        at = 8;
    else
        return false;
    qsizetype end = at;
    while (end < text.size() && text[end] != ':' && text[end] != '/' && text[end] != '?' &&
           text[end] != '#')
        ++end;
    if (!isPlainHost(text.sliced(at, end - at))) return false;
    at = end;
    if (at < text.size() && text[at] == ':') {
        ++end;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#')
            ++end;
        if (!isPlainPort(text.sliced(at + 1, end - at - 1))) return false;
        at = end;
    }
    // The path, then the query from the first '?' and the fragment from the first '#'; the full
    // encoding escapes any later '#'.
    bool inFragment = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '#' && !inFragment)
            inFragment = true;
        else if (c != '?' && !isKeptInURL(c))
            return false;
    }
    return true;
}

std::optional<QUuid> exchangeUUID(QAnyStringView text) {
    if (!text.visit([](auto view) { return isUUID(view); })) return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000") return std::nullopt;
    return uuid;
}

} // namespace app
