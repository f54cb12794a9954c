// Address of the article's PDF file on a journal page.

#include "citekit/JournalHTMLParser.h"

#include "citekit/PageLookup.h"
#include "citekit/PublisherHosts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace citekit {

namespace {

// Builds "download=true", shared by the og:url and the embedded-article addresses.
QUrlQuery downloadQuery() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("download"), QStringLiteral("true"));
    return query;
}

// A non-empty object member, or absent.
std::optional<QJsonObject> objectMember(const QJsonObject& object, const char* key) {
    // A missing key gives an undefined value, which is not an object, so missing, wrongly typed
    // and empty members all look the same to the caller.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isObject() || value.toObject().isEmpty()) return std::nullopt;
    return value.toObject();
}

} // namespace

// Tries sources from explicit to inferred: the PDF meta names, links in the body, an address
// rebuilt from og:url, and last the embedded JSON. A source that yields no valid URL hands over to
// the next.
std::optional<QUrl> JournalHTMLParser::pdfURL() const {
    if (auto content = metaContent(QStringLiteral("citation_pdf_url"))) {
        // Wiley's /doi/pdf/ page wraps the file in a viewer; /doi/pdfdirect/ is the file.
        const QString wiley = QLatin1String(hosts::wileyOnlineLibrary);
        // The host is part of the searched text, so "/doi/pdf/" in another publisher's address is
        // left alone.
        content->replace(wiley + QStringLiteral("/doi/pdf/"),
                         wiley + QStringLiteral("/doi/pdfdirect/"));
        if (auto url = urlFromString(decodingHTMLEntities(*content))) return url;
    }
    if (const auto content = metaContent(QStringLiteral("wkhealth_pdf_url")))
        if (auto url = urlFromString(decodingHTMLEntities(*content))) return url;

    // Selectors are tried one after another, so a link matching an earlier selector wins over one
    // that stands higher on the page but matches only a later selector.
    for (const char* selector :
         {"a[href^=/doi/pdf/]", "a[href$=/pdf]", "a[href*=/doi/pdf/]", "a[href*=/pdf?]"})
        if (auto url = linkURL(QLatin1String(selector))) return url;

    if (const auto openGraph = metaContent(QStringLiteral("og:url"))) {
        QUrl url(*openGraph, QUrl::StrictMode);
        if (url.isValid() && url.host() == QLatin1String(hosts::sageJournals)) {
            // The path "/doi/10.1000/xyz" becomes "/doi/pdf/10.1000/xyz"; the download query then
            // replaces any query the address had.
            url.setPath(url.path().replace(QStringLiteral("/doi/"), QStringLiteral("/doi/pdf/")));
            url.setQuery(downloadQuery());
            if (url.isValid()) return url;
        }
    }
    return pdfFromEmbeddedArticle();
}

// Some publishers describe the article as JSON in the body; its PDF download names the parts
// of the address on the page's own host.
std::optional<QUrl> JournalHTMLParser::pdfFromEmbeddedArticle() const {
    const auto body = parsedHTMLDoc_.body();
    if (!body) return std::nullopt;
    platform::HtmlElements scripts;
    try {
        scripts = body->select(QStringLiteral("script[type=application/json]"));
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
    for (const auto& script : scripts) {
        const QJsonDocument json = QJsonDocument::fromJson(script.data().toUtf8());
        if (!json.isObject() || json.object().isEmpty()) continue;
        // Each step runs only if the one before found a non-empty object, so a gap anywhere in
        // article, pdfDownload, urlMetadata leaves parts absent and the next script is tried.
        const auto article = objectMember(json.object(), "article");
        const auto download = article ? objectMember(*article, "pdfDownload") : std::nullopt;
        const auto parts = download ? objectMember(*download, "urlMetadata") : std::nullopt;
        if (!parts) continue;
        const QJsonValue path = parts->value(QLatin1String("path"));
        const QJsonValue extension = parts->value(QLatin1String("pdfExtension"));
        const QJsonValue pii = parts->value(QLatin1String("pii"));
        if (!path.isString() || !extension.isString() || !pii.isString()) continue;

        QUrl url;
        // Scheme and host come through the overrides, so a page read from a saved file still
        // points to the real site.
        if (const auto scheme = pageScheme()) url.setScheme(*scheme);
        if (const auto host = pageHost()) url.setHost(*host);
        // The leading slash is needed because a URL with a host must have an absolute path. Path
        // "a/b", pii "S1" and extension "/pdf" give "/a/b/S1/pdf"; the extension brings its own
        // separator.
        url.setPath(
            QStringLiteral("/%1/%2%3").arg(path.toString(), pii.toString(), extension.toString()));
        url.setQuery(downloadQuery());
        // The first script with all three strings decides; if its address is invalid, later
        // scripts are not tried.
        if (!url.isValid()) return std::nullopt;
        return url;
    }
    return std::nullopt;
}

} // namespace citekit
