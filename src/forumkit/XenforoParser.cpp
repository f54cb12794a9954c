/*
 * Fetches or takes over a forum page, decodes and parses it, and answers questions about its posts
 * by searching the body element. Both public constructors funnel through one step that decodes and
 * parses, and only its finished result fills the members. Queries about a single post first locate
 * its message element by the printed post number and work outwards or inwards from there. Links
 * found on the way go through the relaxing link checker together with the page's address, whose
 * host marks the forum's own links.
 */
#include "forumkit/XenforoParser.h"

#include "forumkit/InternetDate.h"
#include "forumkit/LinkChecker.h"
#include "forumkit/Loggers.h"

#include "platform/net/HttpClient.h"
#include "platform/text/Utf8.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cmath>

namespace forumkit {

namespace {

using platform::HtmlElement;
using platform::HtmlElements;
using platform::HtmlError;

// Page 3 of ".../threads/x.12" becomes ".../threads/x.12/page-3"; a slash already at the end is
// not doubled. Only the path changes, so a query in the thread address stays.
QUrl pageURL(const QUrl& threadURL, int pageIndex) {
    if (pageIndex < 2) return threadURL;
    QUrl url = threadURL;
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("page-%1").arg(pageIndex));
    return url;
}

// Zero levels gives the element itself; a tree that ends before the asked level gives nothing.
std::optional<HtmlElement> ancestor(const HtmlElement& element, int levels) {
    std::optional<HtmlElement> current = element;
    for (int level = 0; level < levels && current; ++level)
        current = current->parent();
    return current;
}

// Treats a failed selection like one without a match, so callers have a single absent case to
// handle.
std::optional<HtmlElement> firstSelected(const HtmlElement& under, const QString& selector) {
    try {
        return under.select(selector).first();
    } catch (const HtmlError&) {
        return std::nullopt;
    }
}

// A JSON number that is a whole number and fits, as structured data writes counts.
std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers up to this limit, just under 2^53, are exact in a double, so the cast below
    // loses nothing: 12.0 gives 12, while 12.5 gives nothing.
    if (std::trunc(number) != number || std::abs(number) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(number);
}

// The selectors compare the whole class value, not single class names. That keeps the two kinds
// apart: plainLinks does not match a preview link, whose value has one more class.
const QString previewLinks =
    QStringLiteral("a[class=\"link link--external fauxBlockLink-blockLink\"]");
const QString plainLinks = QStringLiteral("a[class=\"link link--external\"]");
const QString commentAction = QStringLiteral("https://schema.org/CommentAction");

} // namespace

XenforoParserError::XenforoParserError(Kind kind)
    : std::runtime_error(kind == Kind::failedToDecode ? "the forum page is not valid UTF-8"
                                                      : "the forum page has no body")
    , kind_(kind) {}

XenforoParser::XenforoParser(const QUrl& url, int pageIndex)
    : XenforoParser(load(pageURL(url, pageIndex))) {}

XenforoParser::XenforoParser(const QUrl& url, const platform::HttpResponse& response)
    : XenforoParser(read(url, response)) {}

// The page is complete before any member is set. A failed fetch, decode or parse has thrown by
// then, so no half-filled parser can exist.
XenforoParser::XenforoParser(Page page)
    : url_(std::move(page.url))
    , parsedHTMLDoc_(std::move(page.document))
    , body_(std::move(page.body)) {}

XenforoParser::Page XenforoParser::load(const QUrl& url) {
    // The load waits up to a minute for the forum: on the main thread it would freeze the windows
    // that long, so a debug build stops such a caller at once.
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "XenforoParser", "a forum page load blocks; call it off the main thread");
    log::xenforo().log(
        "Init XenforoParser " +
        platform::quotedForLog(url.toString(QUrl::FullyEncoded), platform::logQuoteLength));
    platform::HttpRequest request(url);
    request.idleTimeoutMs = 60000;
    return read(url, platform::HttpClient::send(request));
}

XenforoParser::Page XenforoParser::read(const QUrl& url, const platform::HttpResponse& response) {
    // Strict: a byte-order mark stays in the text, and no bad byte is repaired.
    const std::optional<QString> text = platform::strictUtf8(response.body);
    if (!text) throw XenforoParserError(XenforoParserError::Kind::failedToDecode);
    const platform::HtmlDocument document = platform::HtmlDocument::parse(*text);
    const std::optional<HtmlElement> body = document.body();
    if (!body) throw XenforoParserError(XenforoParserError::Kind::failedToParse);
    // The address kept is the one the caller asked for; nothing is taken from the response but its
    // body.
    return {url, document, *body};
}

// Finds a post by the number printed in its link, not by its position in the page.
std::optional<HtmlElement> XenforoParser::article(int post) const {
    HtmlElements links;
    try {
        links = body_.select(QStringLiteral("a"));
    } catch (const HtmlError&) {
        log::xenforo().error(
            platform::LogMessage("Unable to get article in post - no links to index #") + post);
        return std::nullopt;
    }
    const QString target = QStringLiteral("#%1").arg(post);
    // The post-number link sits four levels below the element that holds the message.
    for (const HtmlElement& link : links) {
        // The whole text has to match, so looking for "#1" does not stop at "#12".
        if (link.text() != target) continue;
        const std::optional<HtmlElement> container = ancestor(link, 4);
        if (!container) continue;
        // A link that merely reads "#12", with no article under its fourth ancestor, does not end
        // the search; the next link is tried.
        if (auto message = firstSelected(*container, QStringLiteral("article"))) return message;
    }
    return std::nullopt;
}

std::optional<QDateTime> XenforoParser::date(int post) const {
    const std::optional<HtmlElement> message = article(post);
    if (!message) return std::nullopt;
    // The time stands outside the message element, so the search climbs three levels and then
    // looks down again. These counts, here and in article(), follow the forum's markup and must
    // change with it.
    const std::optional<HtmlElement> container = ancestor(*message, 3);
    if (!container) return std::nullopt;
    const std::optional<HtmlElement> time =
        firstSelected(*container, QStringLiteral("time[class=\"u-dt\"]"));
    if (!time) return std::nullopt;
    return internetDateTime(time->attribute(QStringLiteral("datetime")));
}

QList<QUrl> XenforoParser::articleURLs(int post) const {
    const std::optional<HtmlElement> message = article(post);
    if (!message) {
        log::xenforo().error(platform::LogMessage("Unable to get article for post ") + post);
        return {};
    }
    try {
        // The previews go through every relaxing step before a plain link is looked at. A preview
        // of a youtube.com page, accepted only with a shortened list, therefore still wins over a
        // plain link to a journal.
        const QList<QUrl> previewed = relaxedAcceptedURLs(message->select(previewLinks), url_);
        if (!previewed.isEmpty()) return previewed;
        return relaxedAcceptedURLs(message->select(plainLinks), url_);
    } catch (const HtmlError&) {
        log::xenforo().error(platform::LogMessage("Unable to get article URLs in post ") + post);
        return {};
    }
}

QList<QUrl> XenforoParser::urls() const {
    HtmlElements articles;
    try {
        articles = body_.select(QStringLiteral("article"));
    } catch (const HtmlError&) {
        return {};
    }
    QList<QUrl> found;
    // An article inside another is visited again for each one around it, as the page nests them.
    for (const HtmlElement& article : articles) {
        try {
            // Each article relaxes the ignore list for itself, so good links in one post do not
            // keep another post from falling back to its archived copy.
            found += relaxedAcceptedURLs(article.select(QStringLiteral("a")), url_);
        } catch (const HtmlError&) {
            // One article that can't be searched costs only its own links; those already found are
            // kept.
            continue;
        }
    }
    return found;
}

std::optional<qint64> XenforoParser::replyCount() const {
    const platform::Logger& logger = log::xenforo();
    // Only the first such script under the body is read; later ones are not tried.
    const std::optional<HtmlElement> script =
        firstSelected(body_, QStringLiteral("script[type=\"application/ld+json\"]"));
    if (!script) {
        logger.error("Unable to get JSON script");
        return std::nullopt;
    }
    // Malformed JSON gives a null document, which the object check below turns away as well.
    const QJsonDocument json = QJsonDocument::fromJson(script->data().toUtf8());
    if (!json.isObject()) {
        logger.error("Unable to form JSON dictionary from data");
        return std::nullopt;
    }
    const QJsonValue mainEntity = json.object().value(QStringLiteral("mainEntity"));
    // toObject() gives an empty object for any other kind of value, so the chain can be read first
    // and checked afterwards.
    const QJsonValue statistics =
        mainEntity.toObject().value(QStringLiteral("interactionStatistic"));
    const QJsonArray counters = statistics.toArray();
    // This is also true for an empty array, which then passes the check and ends as absent without
    // an error in the log.
    const bool allObjects = std::all_of(counters.begin(), counters.end(),
                                        [](const QJsonValue& value) { return value.isObject(); });
    if (!mainEntity.isObject() || !statistics.isArray() || !allObjects) {
        logger.error("Unable to get interactionStatistics");
        return std::nullopt;
    }
    for (const QJsonValue& value : counters) {
        const QJsonObject counter = value.toObject();
        // The first comment counter decides: if its count is missing or not a whole number, the
        // answer is absent and no later counter is tried.
        if (counter.value(QStringLiteral("interactionType")).toString() == commentAction)
            return integerValue(counter.value(QStringLiteral("userInteractionCount")));
    }
    return std::nullopt;
}

} // namespace forumkit
