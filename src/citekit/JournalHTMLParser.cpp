/*
 * Loads a journal page from a file, a web address, a prepared request or bytes in hand, and
 * answers questions about its meta elements and links. The loading routes end in fromData, which
 * cleans the bytes and parses them once; the lookups then work on that parsed document and its
 * head. Failures to load are thrown, while lookups that fail or find nothing give an absent value
 * or an empty list. The scheme and host overrides do not affect loading; they only replace the
 * page's own when a link is completed.
 */
#include "citekit/JournalHTMLParser.h"

#include "basekit/Loggers.h"
#include "citekit/Loggers.h"
#include "citekit/PageLookup.h"
#include "citekit/URLError.h"

#include "platform/text/Utf8.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace citekit {

namespace {

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

void logOverrides(const JournalHTMLParser::Override& scheme,
                  const JournalHTMLParser::Override& host) {
    if (scheme)
        log::citekit().debug("Override scheme as " +
                             platform::quotedForLog(*scheme, platform::logQuoteLength));
    if (host)
        log::citekit().debug("Override host as " +
                             platform::quotedForLog(*host, platform::logQuoteLength));
}

// A web page load waits up to a minute for its server: on the main thread it would freeze the
// windows that long, so a debug build stops such a caller at once.
void assertOffMainThread() {
    // A process without a QCoreApplication has no main thread to protect, so it passes. Q_ASSERT_X
    // disappears in release builds, where the load simply blocks its caller.
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "JournalHTMLParser", "a web page load blocks; call it off the main thread");
}

QByteArray readFile(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        throw URLError(
            URLError::Code::CannotReadFile,
            QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return file.readAll();
}

// The page as valid UTF-8: the bytes themselves when they are valid, else their decoding with
// every invalid sequence replaced by U+FFFD. No other encoding is tried.
QByteArray validUtf8(const QByteArray& bytes) {
    const platform::Utf8Decoding decoding = platform::decodedUtf8(bytes);
    return decoding.valid ? bytes : decoding.text.toUtf8();
}

// Publishers embed frames whose markup can confuse the head; the first one goes. The closing
// tag is looked for only after the opening one, so that a stray "</iframe>" in an earlier
// script cannot make the cut end before it starts.
void cutFirstFrame(QByteArray& text) {
    // The search is case-sensitive and works on raw bytes. For "ab<iframe>x</iframe>cd" the start
    // is 2 and the closing tag is at 11, so 11 + 9 - 2 = 18 bytes go and "abcd" remains. A frame
    // that is never closed is left in place, since there is no known end to cut to.
    const qsizetype start = text.indexOf("<iframe");
    if (start < 0) return;
    static constexpr QByteArrayView closing("</iframe>");
    // Seven is the length of "<iframe", so the search resumes just behind the opening.
    const qsizetype end = text.indexOf(closing, start + 7);
    if (end < 0) return;
    text.remove(start, end + closing.size() - start);
}

} // namespace

// Removes one leading UTF-8 mark of three bytes. Left in, it is valid UTF-8 and would stand as a
// character ahead of the markup.
QByteArray stripByteOrderMark(const QByteArray& data) {
    return data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
}

// The head is taken from the stored document, not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so parsedHTMLDoc_ must be
// declared before head_.
JournalHTMLParser::JournalHTMLParser(QUrl url, Override overrideScheme, Override overrideHost,
                                     platform::HtmlDocument document)
    : url_(std::move(url))
    , overrideScheme_(std::move(overrideScheme))
    , overrideHost_(std::move(overrideHost))
    , parsedHTMLDoc_(std::move(document))
    , head_(parsedHTMLDoc_.head()) {}

// Chooses the reader by scheme; anything but a local file, http or https is refused. Of a web
// answer only the body is used; the check of the status belongs to fromRequest.
JournalHTMLParser JournalHTMLParser::fromURL(const QUrl& url, const Override& overrideScheme,
                                             const Override& overrideHost) {
    log::citekit().log("Get via Data(contentsOf:) " +
                       platform::quotedForLog(absoluteString(url), platform::logQuoteLength));
    logOverrides(overrideScheme, overrideHost);
    QByteArray bytes;
    if (url.isLocalFile()) {
        bytes = readFile(url);
    } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        // Asserted only in this branch, so local files may be read on the main thread.
        assertOffMainThread();
        platform::HttpRequest request;
        request.url = url;
        bytes = platform::HttpClient::send(request).body;
    } else {
        throw URLError(URLError::Code::UnsupportedURL,
                       QStringLiteral("Cannot read %1").arg(absoluteString(url)));
    }
    return fromData(bytes, url, overrideScheme, overrideHost);
}

// Narrows fromURL to local files: the check comes first, so that a web address passed by mistake
// is refused before it causes a request.
JournalHTMLParser JournalHTMLParser::fromFile(const QUrl& fileURL, const Override& overrideScheme,
                                              const Override& overrideHost) {
    if (!fileURL.isLocalFile()) {
        basekit::log::filing().error("URL should point to a file");
        throw URLError(URLError::Code::BadURL,
                       QStringLiteral("Not a file URL: %1").arg(absoluteString(fileURL)));
    }
    return fromURL(fileURL, overrideScheme, overrideHost);
}

JournalHTMLParser JournalHTMLParser::fromRequest(const platform::HttpRequest& request,
                                                 const Override& overrideScheme,
                                                 const Override& overrideHost) {
    if (request.url.isEmpty()) throw URLError(URLError::Code::BadURL, QStringLiteral("No URL"));
    log::citekit().log("Get via URLRequest " + platform::quotedForLog(absoluteString(request.url),
                                                                      platform::logQuoteLength));
    logOverrides(overrideScheme, overrideHost);
    // A file has no HTTP status to judge, so it takes the file route and the rest of the request,
    // such as its headers, is not used.
    if (request.url.isLocalFile()) return fromFile(request.url, overrideScheme, overrideHost);

    assertOffMainThread();
    const platform::HttpResponse response = platform::HttpClient::send(request);
    // Stops an error page from being parsed as if it were the article: 200 to 299 pass, 404
    // throws.
    if (response.status < 200 || response.status > 299)
        throw URLError(URLError::Code::BadServerResponse, QStringLiteral("HTTP status %1 for %2")
                                                              .arg(response.status)
                                                              .arg(absoluteString(request.url)));
    return fromData(response.body, request.url, overrideScheme, overrideHost);
}

JournalHTMLParser JournalHTMLParser::fromData(const QByteArray& data, const QUrl& url,
                                              const Override& overrideScheme,
                                              const Override& overrideHost) {
    log::citekit().log("Get via data " +
                       platform::quotedForLog(absoluteString(url), platform::logQuoteLength));
    logOverrides(overrideScheme, overrideHost);
    // The mark goes first, while it is still at the start of the bytes, and the frame is cut
    // before parsing, because afterwards its markup would already have shaped the tree.
    QByteArray text = validUtf8(stripByteOrderMark(data));
    cutFirstFrame(text);
    return JournalHTMLParser(url, overrideScheme, overrideHost,
                             platform::HtmlDocument::parse(text));
}

// An override wins by being present, even over a scheme the URL has. An empty scheme is turned
// into an absent one, so callers need a single test.
JournalHTMLParser::Override JournalHTMLParser::pageScheme() const {
    if (overrideScheme_) return overrideScheme_;
    if (url_.scheme().isEmpty()) return std::nullopt;
    return url_.scheme();
}

JournalHTMLParser::Override JournalHTMLParser::pageHost() const {
    if (overrideHost_) return overrideHost_;
    if (url_.host().isEmpty()) return std::nullopt;
    return url_.host();
}

// With a root given, only that element is searched. Without one the head comes first, then the
// whole document, for pages whose meta elements ended up outside the head. The first match
// decides: its content is returned even when empty, and no later match is tried.
std::optional<QString>
JournalHTMLParser::metaContent(const QString& name, const Override& attribute,
                               const std::optional<platform::HtmlElement>& root) const {
    // Generic because it is called with an element and with the document. A query that throws
    // counts as no match, so an error in the head still lets the document be searched.
    auto firstContent = [&](const auto& searchRoot) -> std::optional<QString> {
        try {
            const auto first = metaElements(searchRoot, name, attribute).first();
            if (first) return first->attribute(QStringLiteral("content"));
        } catch (const platform::HtmlError&) {
        }
        return std::nullopt;
    };
    if (root) return firstContent(*root);
    if (head_)
        if (auto content = firstContent(*head_)) return content;
    return firstContent(parsedHTMLDoc_);
}

// Takes the head's matches when there are some, otherwise those of the whole document; the two are
// not merged. An empty list means nothing matched, an absent one that the query failed.
std::optional<platform::HtmlElements> JournalHTMLParser::metaList(const QString& name) const {
    try {
        if (head_) {
            platform::HtmlElements list = metaElements(*head_, name);
            if (!list.isEmpty()) return list;
        }
        return metaElements(parsedHTMLDoc_, name);
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
}

// Follows the first body element that fits the selector. Page scheme and host must both be known,
// from the URL or an override, before the link is looked at.
std::optional<QUrl> JournalHTMLParser::linkURL(const QString& selector) const {
    const auto body = parsedHTMLDoc_.body();
    if (!body) return std::nullopt;
    std::optional<platform::HtmlElement> link;
    try {
        link = body->select(selector).first();
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
    if (!link) return std::nullopt;
    const QString href = link->attribute(QStringLiteral("href"));
    const Override scheme = pageScheme();
    const Override host = pageHost();
    if (!scheme || !host) return std::nullopt;
    if (href.startsWith(QLatin1String("https://")))
        if (auto url = urlFromString(href)) return url;
    return urlFromString(QStringLiteral("%1://%2%3").arg(*scheme, *host, href));
}

} // namespace citekit
