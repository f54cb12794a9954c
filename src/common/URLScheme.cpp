/*
 * Recognises the application's links by their query items and builds the links that lead back into
 * it. Each recogniser takes a URL or its text and returns either a result or nullopt, without
 * changing its argument. Queries are handled in encoded form until the hand-over helpers parse
 * them, so an escaped "&" inside a value does not split it. objectLink and internalCoreDataURL are
 * a pair and have to agree on the action and source items.
 */
#include "common/URLScheme.h"

#include "common/HandOver.h"

namespace common {

using handover::QueryItem;

namespace {

QList<QueryItem> itemsOf(const QUrl& url) {
    return handover::queryItems(url.query(QUrl::FullyEncoded));
}

std::optional<QString> valueOf(const QUrl& url, const char* name) {
    return handover::value(itemsOf(url), QString::fromLatin1(name));
}

} // namespace

std::optional<QUrl> internalCoreDataURL(const QUrl& url) {
    if (!url.isValid() || itemsOf(url).isEmpty()) return std::nullopt;
    // An absent item gives an empty optional, which compares unequal to any text, so a missing
    // action or source is refused like a wrong one.
    if (valueOf(url, "action") != u"open" || valueOf(url, "source") != u"core-data")
        return std::nullopt;
    QUrl result = url;
    result.setScheme(QStringLiteral("x-coredata"));
    // A null query removes the "?" as well, leaving the bare store URI; any further items go with
    // it.
    result.setQuery(QString());
    return result.isValid() ? std::optional(result) : std::nullopt;
}

std::optional<QString> doiURLFromQueryItems(const QString& urlText) {
    const qsizetype colon = urlText.indexOf(u':');
    if (colon <= 0 || !QStringView(urlText).mid(colon + 1).startsWith(u"//?")) return std::nullopt;
    if (!QUrl(urlText, QUrl::StrictMode).isValid()) return std::nullopt;
    const auto items = handover::queryItems(encodedQueryOf(urlText));
    if (items.isEmpty() || !handover::value(items, QStringLiteral("doi"))) return std::nullopt;
    return urlText;
}

std::optional<QUrl> importableURL(const QUrl& url) {
    if (!url.isValid() || itemsOf(url).isEmpty() || valueOf(url, "action") != u"import")
        return std::nullopt;
    // The kept items stay exactly as written, so the page address inside keeps its escapes.
    QStringList kept;
    // Each piece is parsed only to recognise it, and the raw piece is what is kept:
    // "action=import&url=a%26b" leaves "url=a%26b". Every action=import piece is dropped, but an
    // action with another value stays.
    for (const QString& piece : url.query(QUrl::FullyEncoded).split(u'&')) {
        const QList<QueryItem> items = handover::queryItems(piece);
        const bool importAction =
            !items.isEmpty() && items.first().name == u"action" && items.first().value == u"import";
        if (!importAction) kept << piece;
    }
    QUrl result = url;
    // An empty query is written back as "?", not removed.
    result.setQuery(kept.isEmpty() ? QStringLiteral("") : kept.join(u'&'), QUrl::StrictMode);
    return result.isValid() ? std::optional(result) : std::nullopt;
}

std::optional<QUrl> abstractReplaceURL(const QUrl& url) {
    if (!url.isValid() || valueOf(url, "action") != u"replace") return std::nullopt;
    return url;
}

QString urlScheme() {
    return QStringLiteral("lumetra");
}

// Reverses internalCoreDataURL. The new query replaces any the URI had, and its two items must
// stay the ones tested there.
QUrl objectLink(const QUrl& storeURI) {
    QUrl link = storeURI;
    link.setScheme(urlScheme());
    link.setQuery(QStringLiteral("action=open&source=core-data"));
    return link;
}

QString encodedDOIForLink(const QString& doi) {
    QString encoded;
    for (const QChar c : doi) {
        // One pass over the original characters means the "%" of an inserted escape is not escaped
        // again: "a%b&c" becomes "a%25b%26c". Unescaped, "&" would end the value, "#" would start
        // the fragment, and "+" can be read as a space.
        switch (c.unicode()) {
        case u'%':
            encoded += QStringLiteral("%25");
            break;
        case u'&':
            encoded += QStringLiteral("%26");
            break;
        case u'#':
            encoded += QStringLiteral("%23");
            break;
        case u'+':
            encoded += QStringLiteral("%2B");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

QString encodedQueryOf(const QString& urlText) {
    // Without a "#", indexOf gives -1 and left(-1) returns the whole text. Cutting the fragment
    // first keeps a "?" inside it from being taken for the start of the query.
    const QString withoutFragment = urlText.left(urlText.indexOf(u'#'));
    const qsizetype question = withoutFragment.indexOf(u'?');
    return question < 0 ? QString() : withoutFragment.mid(question + 1);
}

} // namespace common
