#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the application and lumetra-native-host share: the capture folder, the rule for the
// names of its files, the hand-over link and how long a forgotten capture may stay.
// Header-only and Qt Core only, because the native host links nothing else.
namespace common::handover {

// Captures older than this are removed when the application starts.
inline constexpr int purgeAgeSeconds = 3600;

// `$XDG_DATA_HOME/Lumetra/import`, or empty when there is no data folder.
inline QString importFolderPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return data + QStringLiteral("/Lumetra/import");
}

// A name may become a file name in the capture folder: not empty, and no "/" (another
// folder), no "." (an extension of its own, or "..") and no NUL.
inline bool isSafeFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'.') &&
           !name.contains(QChar(u'\0'));
}

struct ImportRequest {
    QString url; // the page URL's text, unchanged
    std::optional<QString> file;
    std::optional<QString> fallbackReason;
};

// lumetra://localhost?action=import&url=…[&file=…][&fallbackReason=…]. Every value is
// percent-encoded but for the unreserved characters, so any text comes back unchanged.
inline QUrl importLink(const ImportRequest& request) {
    QByteArray query = "action=import&url=" + QUrl::toPercentEncoding(request.url);
    if (request.file) query += "&file=" + QUrl::toPercentEncoding(*request.file);
    if (request.fallbackReason)
        query += "&fallbackReason=" + QUrl::toPercentEncoding(*request.fallbackReason);
    QUrl link;
    link.setScheme(QStringLiteral("lumetra"));
    link.setHost(QStringLiteral("localhost"));
    link.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return link;
}

// The items of a hand-over link by name: an item without a value is skipped, the first value
// of a name counts, other names are ignored. Absent when the link is not an import link or
// carries no page URL.
inline std::optional<ImportRequest> parseImportLink(const QUrl& link) {
    if (link.scheme() != QStringLiteral("lumetra")) return std::nullopt;
    std::optional<QString> action, url, file, fallbackReason;
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0) continue;
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toLatin1());
        const QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toLatin1());
        std::optional<QString>* slot = name == QStringLiteral("action")           ? &action
                                       : name == QStringLiteral("url")            ? &url
                                       : name == QStringLiteral("file")           ? &file
                                       : name == QStringLiteral("fallbackReason") ? &fallbackReason
                                                                                  : nullptr;
        if (slot && !*slot) *slot = value;
    }
    if (action != QStringLiteral("import") || !url) return std::nullopt;
    return ImportRequest{*url, file, fallbackReason};
}

} // namespace common::handover
