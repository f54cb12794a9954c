#pragma once

#include <QAnyStringView>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

// The text forms of dates, URLs and UUIDs in the exchange's JSON files, written and read by one
// rule each. The writer writes only what the reader takes back.
namespace app {

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds (a fraction is dropped). Nothing for a date
// outside the years 1 to 9999, which that form cannot hold.
std::optional<QString> exchangeDateString(const QDateTime& date);
// The same text as its 20 ASCII bytes, for a writer of very many dates (a backup's some
// 400,000) without a QString each.
std::optional<std::array<char, 20>> exchangeDateBytes(const QDateTime& date);
// Exactly "yyyy-MM-ddTHH:mm:ss" followed by "Z" or "+hh:mm"/"-hh:mm", a real calendar date and
// time, landing in the years 1 to 9999 in UTC; the date in UTC. A bare date, a fraction, a
// missing zone or any other spelling gives nothing.
std::optional<QDateTime> exchangeDate(QAnyStringView text);

// The URL's full text; nothing for an empty or invalid URL.
std::optional<QString> exchangeURLString(const QUrl& url);
// A URL that parses strictly from valid Unicode text, is not empty and reads back the same from
// its written text.
std::optional<QUrl> exchangeURL(const QString& text);
// True for a URL text of the common shape that exchangeURL takes and writes back as these very
// bytes, told from the bytes alone: "http" or "https", a host name of lower-case ASCII labels,
// an optional port, then a path, query and fragment of characters the full encoding keeps as
// they are and no percent escape. False says nothing: such a text is for exchangeURL to judge.
bool isPlainEncodedURL(QByteArrayView text);

// 8-4-4-4-12 hexadecimal digits (either case), nothing else.
std::optional<QUuid> exchangeUUID(QAnyStringView text);

} // namespace app
