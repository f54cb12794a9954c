// Publication date of a journal page.

#include "citekit/JournalHTMLParser.h"

#include "citekit/ArticleDate.h"
#include "citekit/PageLookup.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace citekit {

// Only the first element of the name counts: if its content is no date, the result is absent and
// later elements are not tried. The whole document is searched only when the head has no such
// element.
std::optional<QDateTime> JournalHTMLParser::dateFromMeta(const QString& name,
                                                         const QDateTime& now) const {
    std::optional<platform::HtmlElement> first;
    try {
        if (head_) first = metaElements(*head_, name).first();
        if (!first) first = metaElements(parsedHTMLDoc_, name).first();
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
    if (!first) return std::nullopt;
    return parseArticleDate(first->attribute(QStringLiteral("content")), now);
}

std::optional<QDateTime> JournalHTMLParser::publicationDate(const QDateTime& now) const {
    // The order is the preference. A name that is missing or whose content cannot be parsed is
    // passed over for the next one.
    for (const char* name :
         {"dc.date", "prism.publicationDate", "wkhealth_article_publication_date", "wkhealth_date",
          "citation_publication_date", "citation_online_date", "citation_date"})
        if (auto date = dateFromMeta(QLatin1String(name), now)) return date;

    const QString selector = QStringLiteral("script[type=application/ld+json]");
    platform::HtmlElements scripts;
    try {
        if (head_) scripts = head_->select(selector);
        // Scripts in the body are considered only when the head has none of this type.
        if (scripts.isEmpty()) scripts = parsedHTMLDoc_.select(selector);
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
    for (const auto& script : scripts) {
        // Only a top-level object is read; arrays and graphs are not searched.
        const QJsonDocument json = QJsonDocument::fromJson(script.data().toUtf8());
        // Malformed JSON parses to a null document, which is not an object, so a broken script is
        // skipped and the next one is tried.
        if (!json.isObject() || json.object().isEmpty()) continue;
        const QJsonValue published = json.object().value(QLatin1String("datePublished"));
        if (!published.isString()) continue;
        if (auto date = parseArticleDate(published.toString(), now)) return date;
    }
    return std::nullopt;
}

} // namespace citekit
