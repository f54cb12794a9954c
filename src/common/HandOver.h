#pragma once

// The hand-over between the browser extension's native host and the application: the capture
// folder, the capture-name rule and the "lumetra://localhost?action=import&…" link.
// Header-only and Qt Core only, so that lumetra-native-host can use it without linking `common`.

#include <QByteArray>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <optional>

namespace common::handover {

// Captures older than this are removed at the application's launch.
inline constexpr int purgeAgeSeconds = 3600;

inline QString captureFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lumetra/import");
}

// A capture name becomes a file name inside the capture folder, so it may not leave it.
inline bool isValidCaptureName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'.') &&
           !name.contains(QChar(u'\0'));
}

// "<folder>/<name>.html" (or ".partial" while a chunked capture is open); nothing for a bad name.
inline std::optional<QString> capturePath(const QString& name, bool partial = false) {
    if (!isValidCaptureName(name)) return std::nullopt;
    return captureFolder() + u'/' + name +
           (partial ? QStringLiteral(".partial") : QStringLiteral(".html"));
}

// One query item as written: an item without "=" has no value, unlike one with an empty value.
struct QueryItem {
    QString name;
    std::optional<QString> value;
    bool operator==(const QueryItem&) const = default;
};

// Every character outside the unreserved set is escaped, "+", "&", "=", "#" and "%" included,
// so any value survives the trip unchanged.
inline QString percentEncoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// "+" stays a plus sign: the links are not form-encoded.
inline QString percentDecoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The items of an encoded query text, decoded, in order; empty for an empty query.
inline QList<QueryItem> queryItems(const QString& encodedQuery) {
    QList<QueryItem> items;
    if (encodedQuery.isEmpty()) return items;
    for (const QString& piece : encodedQuery.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            items.append({percentDecoded(piece), std::nullopt});
        else
            items.append(
                {percentDecoded(piece.left(equals)), percentDecoded(piece.mid(equals + 1))});
    }
    return items;
}

inline QString encodedQuery(const QList<QueryItem>& items) {
    QStringList pieces;
    for (const auto& item : items)
        pieces << (item.value ? percentEncoded(item.name) + u'=' + percentEncoded(*item.value)
                              : percentEncoded(item.name));
    return pieces.join(u'&');
}

// The value of the first item of that name; nothing when it is absent or has no value.
inline std::optional<QString> value(const QList<QueryItem>& items, const QString& name) {
    for (const auto& item : items)
        if (item.name == name) return item.value;
    return std::nullopt;
}

struct Link {
    QString url; // the page the user was reading
    std::optional<QString> file;
    std::optional<QString> fallbackReason;
    bool operator==(const Link&) const = default;
};

// lumetra://localhost?action=import&url=…[&file=…][&fallbackReason=…], in that order.
inline QString linkText(const Link& link) {
    QList<QueryItem> items{{QStringLiteral("action"), QStringLiteral("import")},
                           {QStringLiteral("url"), link.url}};
    if (link.file) items.append({QStringLiteral("file"), *link.file});
    if (link.fallbackReason) items.append({QStringLiteral("fallbackReason"), *link.fallbackReason});
    return QStringLiteral("lumetra://localhost?") + encodedQuery(items);
}

inline QUrl linkUrl(const Link& link) {
    return QUrl(linkText(link), QUrl::StrictMode);
}

// Reads a hand-over link: the first `action` item says "import" and a `url` value is present.
inline std::optional<Link> readLink(const QUrl& url) {
    if (!url.isValid()) return std::nullopt;
    const auto items = queryItems(url.query(QUrl::FullyEncoded));
    const auto page = value(items, QStringLiteral("url"));
    if (value(items, QStringLiteral("action")) != QStringLiteral("import") || !page)
        return std::nullopt;
    return Link{*page, value(items, QStringLiteral("file")),
                value(items, QStringLiteral("fallbackReason"))};
}

} // namespace common::handover
