#pragma once

#include "platform/html/HtmlDocument.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace platform {
struct HttpResponse;
}

namespace forumkit {

class XenforoParserError : public std::runtime_error {
public:
    enum class Kind { failedToDecode, failedToParse };
    explicit XenforoParserError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One page of a XenForo forum thread, fetched and parsed, with the questions the application
// asks of it. Every query searches the body anew and answers absent or an empty list on
// failure; only the constructor throws.
class XenforoParser {
public:
    // Fetches page pageIndex of the thread (1, or less, is the thread address itself) and
    // parses it. Blocks until the page has arrived: call it off the main thread. Throws
    // platform::HttpError when no answer came, XenforoParserError for a page that is not
    // UTF-8 or has no body. The HTTP status is not looked at.
    XenforoParser(const QUrl& url, int pageIndex);
    // Parses a page already fetched from `url`, with the same checks and errors.
    XenforoParser(const QUrl& url, const platform::HttpResponse& response);

    const QUrl& url() const { return url_; }
    const platform::HtmlDocument& parsedHTMLDoc() const { return parsedHTMLDoc_; }
    void setParsedHTMLDoc(const platform::HtmlDocument& document) { parsedHTMLDoc_ = document; }
    const platform::HtmlElement& body() const { return body_; }
    void setBody(const platform::HtmlElement& body) { body_ = body; }

    // The "article" element that holds post n's message.
    std::optional<platform::HtmlElement> article(int post) const;
    // When post n was written.
    std::optional<QDateTime> date(int post) const;
    // The outside article links of post n, in document order: link previews when any of them
    // passes the link checker, else plain outside links.
    QList<QUrl> articleURLs(int post) const;
    // The outside article links of every article element of the page, repeats kept.
    QList<QUrl> urls() const;
    // The thread's comment count from the page's structured data.
    std::optional<qint64> replyCount() const;

private:
    struct Page {
        QUrl url;
        platform::HtmlDocument document;
        platform::HtmlElement body;
    };
    static Page load(const QUrl& pageURL);
    static Page read(const QUrl& pageURL, const platform::HttpResponse& response);
    explicit XenforoParser(Page page);

    QUrl url_;
    platform::HtmlDocument parsedHTMLDoc_;
    platform::HtmlElement body_;
};

} // namespace forumkit
