#pragma once

#include "platform/html/HtmlDocument.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace citekit {

// One journal article page, read, decoded and parsed once; the getters read the citation
// metadata out of it. A value: copies share the parsed document.
//
// A page saved by the browser extension is read from its file with the real page's scheme and
// host as overrides; wherever a getter needs the page's scheme or host it takes the override
// when there is one.
class JournalHTMLParser {
public:
    using Override = std::optional<QString>;

    // Reads the whole resource at a file or web URL, whatever the HTTP status.
    // Throws URLError, platform::HttpError or platform::HtmlError.
    static JournalHTMLParser fromURL(const QUrl& url, const Override& overrideScheme = {},
                                     const Override& overrideHost = {});
    // Reads a local file; a URL that is not a file URL is a URLError::Code::BadURL.
    static JournalHTMLParser fromFile(const QUrl& fileURL, const Override& overrideScheme = {},
                                      const Override& overrideHost = {});
    // Blocks while the request runs (call it off the main thread); a file URL is read as a file.
    // A status outside 200 to 299 is a URLError::Code::BadServerResponse.
    static JournalHTMLParser fromRequest(const platform::HttpRequest& request,
                                         const Override& overrideScheme = {},
                                         const Override& overrideHost = {});
    // The step the loaders share: drops a byte-order mark, decodes UTF-8 (invalid sequences
    // become U+FFFD), cuts the first embedded frame and parses.
    static JournalHTMLParser fromData(const QByteArray& data, const QUrl& url,
                                      const Override& overrideScheme = {},
                                      const Override& overrideHost = {});

    const QUrl& url() const { return url_; }
    const Override& overrideScheme() const { return overrideScheme_; }
    const Override& overrideHost() const { return overrideHost_; }
    const platform::HtmlDocument& parsedHTMLDoc() const { return parsedHTMLDoc_; }
    const std::optional<platform::HtmlElement>& head() const { return head_; }

    // The override, else the URL's own; absent when empty.
    Override pageScheme() const;
    Override pageHost() const;

    // The "content" of the first meta element of that name (by "name", then by "property"),
    // optionally narrowed by an attribute condition such as "scheme=doi". Without a root the
    // head is searched first, then the whole document. Empty when the element has no content.
    std::optional<QString> metaContent(const QString& name, const Override& attribute = {},
                                       const std::optional<platform::HtmlElement>& root = {}) const;
    // The "href" of the first body element matching the selector, made absolute with the page's
    // scheme and host.
    std::optional<QUrl> linkURL(const QString& selector) const;

    std::optional<QString> title() const;
    std::optional<QString> journal() const;
    // The full list ("A; B; C") or the short form ("A et al", "A and B").
    std::optional<QString> authors(bool abbreviated = true) const;
    // `now` decides which day-first slash dates are plausible.
    std::optional<QDateTime>
    publicationDate(const QDateTime& now = QDateTime::currentDateTime()) const;
    std::optional<QDateTime>
    dateFromMeta(const QString& name, const QDateTime& now = QDateTime::currentDateTime()) const;
    std::optional<QString> abstract() const;
    // The first value of the DOI meta names, then the DOI in the canonical address, that is not
    // an invalid DOI by the rule a paper applies to its own.
    std::optional<QString> doi() const;
    std::optional<QUrl> canonicalURL() const;
    std::optional<QString> keywords() const;
    std::optional<QString> pubMedID() const;
    std::optional<QUrl> pdfURL() const;

private:
    JournalHTMLParser(QUrl url, Override overrideScheme, Override overrideHost,
                      platform::HtmlDocument document);
    // The meta elements of a name under the head, or under the whole document when the head has
    // none; absent when a lookup fails.
    std::optional<platform::HtmlElements> metaList(const QString& name) const;
    std::optional<QUrl> pdfFromEmbeddedArticle() const;

    QUrl url_;
    Override overrideScheme_;
    Override overrideHost_;
    platform::HtmlDocument parsedHTMLDoc_;
    std::optional<platform::HtmlElement> head_;
};

// The data without a leading UTF-8 byte-order mark.
QByteArray stripByteOrderMark(const QByteArray& data);

} // namespace citekit
