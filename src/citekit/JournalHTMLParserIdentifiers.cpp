// Abstract, DOI, canonical address, keywords and PubMed identifier of a journal page.

#include "citekit/JournalHTMLParser.h"

#include "basekit/StringHelpers.h"
#include "citekit/PageLookup.h"
#include "citekit/PublisherHosts.h"
#include "common/ReferenceText.h"

namespace citekit {

namespace {

QString withoutDoiPrefix(const QString& text) {
    return basekit::deletingPrefix(text, QStringLiteral("doi:"));
}

} // namespace

std::optional<QString> JournalHTMLParser::abstract() const {
    // The first name present on the page wins, so the general page description serves only when
    // the more specific names are missing.
    for (const char* name :
         {"citation_abstract", "og:description", "DC.description", "description"})
        if (const auto content = metaContent(QLatin1String(name)))
            return decodingHTMLEntities(*content);
    return std::nullopt;
}

std::optional<QString> JournalHTMLParser::doi() const {
    // Publisher pages may put an identifier of their own under a DOI name: a value that a paper
    // would mark as an invalid DOI is passed over for the next source.
    auto accepted = [](const std::optional<QString>& found) -> std::optional<QString> {
        if (!found) return std::nullopt;
        // The prefix goes before the check, so "doi:10.1000/xyz" is judged and returned as
        // "10.1000/xyz".
        QString doi = withoutDoiPrefix(*found);
        if (common::doiIsInvalid(doi)) return std::nullopt;
        return doi;
    };
    if (auto doi = accepted(metaContent(QStringLiteral("citation_doi")))) return doi;
    if (auto doi = accepted(metaContent(QStringLiteral("publication_doi")))) return doi;
    if (auto doi =
            accepted(metaContent(QStringLiteral("dc.identifier"), QStringLiteral("scheme=doi"))))
        return doi;

    const auto canonical = canonicalURL();
    if (!canonical) return std::nullopt;
    // An address with the path "/doi/full/10.1000/xyz" yields "10.1000/xyz", which must pass the
    // same check as the meta values.
    return accepted(doiFromURLString(canonical->toString(QUrl::FullyEncoded)));
}

std::optional<QUrl> JournalHTMLParser::canonicalURL() const {
    // A PubMed page's own address is a search result, not the article's.
    if (pageHost() == QLatin1String(hosts::pubMed)) return std::nullopt;

    std::optional<QUrl> candidate;
    if (const auto openGraph = metaContent(QStringLiteral("og:url")))
        candidate = urlFromString(decodingHTMLEntities(*openGraph));
    // The link element is consulted when og:url is missing and also when its text is not a valid
    // URL. A failed lookup leaves the candidate absent, just like a missing link.
    if (!candidate && head_) {
        try {
            if (const auto link = head_->select(QStringLiteral("link[rel=canonical]")).first())
                candidate =
                    urlFromString(decodingHTMLEntities(link->attribute(QStringLiteral("href"))));
        } catch (const platform::HtmlError&) {
        }
    }
    if (!candidate) return std::nullopt;

    QUrl url = *candidate;
    // Setting -1 removes an explicit port, so addresses that differ only in the port come out
    // equal.
    url.setPort(-1);
    // An address that ends at the host names no article and is reported as absent; a path of just
    // "/" passes.
    if (!url.isValid() || url.path().isEmpty()) return std::nullopt;
    return url;
}

std::optional<QString> JournalHTMLParser::keywords() const {
    const QString name = QStringLiteral("citation_keywords");
    // With two or more elements each content is taken as it stands, so "asthma" and "sleep" give
    // "asthma, sleep". A single element is handled below, where its own list "asthma, sleep"
    // becomes "asthma; sleep".
    if (const auto list = metaList(name); list && list->count() >= 2) {
        QStringList contents;
        for (const auto& element : *list)
            contents << element.attribute(QStringLiteral("content"));
        return contents.join(QStringLiteral(", "));
    }
    auto content = metaContent(name);
    if (!content) content = metaContent(QStringLiteral("Keywords"));
    if (!content) return std::nullopt;
    return content->split(QStringLiteral(", ")).join(QStringLiteral("; "));
}

std::optional<QString> JournalHTMLParser::pubMedID() const {
    const auto content = metaContent(QStringLiteral("citation_pmid"));
    // Empty content and "0" count as having no identifier, so a caller gets absence instead of a
    // placeholder.
    if (!content || content->isEmpty() || *content == QLatin1String("0")) return std::nullopt;
    return content;
}

} // namespace citekit
