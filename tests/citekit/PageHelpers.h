#pragma once

#include "citekit/JournalHTMLParser.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace citekit::testing {

// A parser for a page made of a head and a body, as if read from the URL.
inline JournalHTMLParser page(const QString& head, const QString& body = {},
                              const QUrl& url = QUrl("https://www.example.org/article/1"),
                              const JournalHTMLParser::Override& overrideScheme = {},
                              const JournalHTMLParser::Override& overrideHost = {}) {
    const QString html = "<html><head>" + head + "</head><body>" + body + "</body></html>";
    return JournalHTMLParser::fromData(html.toUtf8(), url, overrideScheme, overrideHost);
}

inline QString meta(const QString& name, const QString& content) {
    return QString("<meta name=\"%1\" content=\"%2\">").arg(name, content);
}

// "null" for absent, so that a table can say what it expects of an optional.
inline QString shown(const std::optional<QString>& value) {
    return value.value_or("null");
}
inline QString shown(const std::optional<QUrl>& value) {
    return value ? value->toString(QUrl::FullyEncoded) : QString("null");
}
inline QString shown(const std::optional<QDateTime>& value) {
    return value ? value->toLocalTime().toString("yyyy-MM-dd") : QString("null");
}

// The fixed "now" of the date tests: 15 March 2024, noon, local time.
inline QDateTime referenceDate() {
    return QDateTime(QDate(2024, 3, 15), QTime(12, 0));
}

} // namespace citekit::testing
