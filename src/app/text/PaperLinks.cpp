/*
 * Builds a paper's web addresses and its app link from the DOI, PubMed and PMC identifiers in its
 * supplementary data. Each function first fetches its identifier and gives up when there is none,
 * then hands the text to appendingPath or queryValue, which do the escaping for their part of the
 * URL. The PDF functions build on one another: preferredPDFURL chooses between the paper's own
 * address and pmcPDFURL, which extends pmcURL.
 */
#include "app/text/PaperLinks.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "basekit/DateFormatting.h"
#include "common/ReferenceURLs.h"
#include "common/URLScheme.h"

namespace app {

namespace {

// An empty identifier counts as missing; otherwise the link would lead to the bare base address.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> doiOf(const Paper& paper) {
    const Supplementary* data = paper.supplementaryData();
    return data ? nonEmpty(data->doi()) : std::nullopt;
}

std::optional<QString> pubMedIDOf(const Paper& paper) {
    const Supplementary* data = paper.supplementaryData();
    return data ? nonEmpty(data->pubMedID()) : std::nullopt;
}

// A query value as URL components write it: what a query cannot hold percent-encoded, and the
// DOI link's own escapes for "%", "&", "#" and "+" so every value reads back unchanged.
QString queryValue(const QString& text) {
    const QByteArray bytes = common::encodedDOIForLink(text).toUtf8();
    // The percent sign is kept because the escapes just made by encodedDOIForLink would otherwise
    // be escaped a second time.
    const QByteArray kept = "-._~%!$'()*,;=:@/?";
    QString encoded;
    for (const char byte : bytes) {
        // The 0x80 test comes first because a UTF-8 byte such as 0xC3 would pass as a letter by
        // itself. "é" is the bytes C3 A9 and becomes "%C3%A9".
        if ((uchar(byte) < 0x80 && QChar::isLetterOrNumber(uchar(byte))) || kept.contains(byte))
            encoded += QLatin1Char(byte);
        else
            encoded += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

} // namespace

QUrl appendingPath(const QUrl& base, const QString& path) {
    // "?" and "#" are not in the kept set, so they become "%3F" and "%23" and cannot start a query
    // or fragment. No separator is added between base and path.
    const QByteArray encoded = QUrl::toPercentEncoding(path, "!$&'()*+,;=:@/");
    return QUrl(base.toString(QUrl::FullyEncoded) + QString::fromLatin1(encoded), QUrl::StrictMode);
}

std::optional<QString> internalURL(const Paper& paper, bool includingTitle, bool includingDate) {
    const std::optional<QString> doi = doiOf(paper);
    if (!doi) return std::nullopt;
    QString escaped = *doi;
    // "a(b)" becomes "a\(b\)"; queryValue then keeps the parentheses but percent-encodes the
    // backslashes.
    escaped.replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
    QString link = QStringLiteral("lumetra://?doi=") + queryValue(escaped);
    if (includingTitle) {
        if (const std::optional<QString> title = paper.title()) {
            // First of the two encodings: a blank becomes "%20" here, and "%2520" once queryValue
            // has escaped the percent sign.
            const QString once =
                QString::fromLatin1(QUrl::toPercentEncoding(*title, "!$&'()*+,;=:@/?"));
            link += QStringLiteral("&title=") + queryValue(once);
        }
    }
    if (includingDate) {
        if (const std::optional<QDateTime> date = paper.publicationDate())
            link += QStringLiteral("&date=") + queryValue(basekit::yearMonthDateString(*date));
    }
    return link;
}

std::optional<QUrl> pubMedURL(const Paper& paper) {
    const std::optional<QString> id = pubMedIDOf(paper);
    if (!id) return std::nullopt;
    return appendingPath(common::urls::pubMed(), *id);
}

std::optional<QUrl> citedByURL(const Paper& paper) {
    const std::optional<QString> id = pubMedIDOf(paper);
    if (!id) return std::nullopt;
    QUrl url = common::urls::pubMed();
    url.setQuery(QStringLiteral("sort=date&linkname=pubmed_pubmed_citedin&from_uid=") +
                     queryValue(*id),
                 QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

std::optional<QUrl> pmcURL(const Paper& paper) {
    const Supplementary* data = paper.supplementaryData();
    const std::optional<QString> id = data ? nonEmpty(data->pmcID()) : std::nullopt;
    if (!id) return std::nullopt;
    return appendingPath(common::urls::pmcArticles(), QStringLiteral("PMC") + *id);
}

std::optional<QUrl> pmcPDFURL(const Paper& paper) {
    const std::optional<QUrl> article = pmcURL(paper);
    if (!article) return std::nullopt;
    QString text = article->toString(QUrl::FullyEncoded);
    // Keeps a single slash before "pdf", whether or not the article address ends with one.
    if (!text.endsWith(u'/')) text += u'/';
    return QUrl(text + QStringLiteral("pdf"), QUrl::StrictMode);
}

std::optional<QUrl> preferredPDFURL(const Paper& paper) {
    const Supplementary* data = paper.supplementaryData();
    const std::optional<QUrl> pmc = pmcPDFURL(paper);
    // A paper without supplementary data takes the second line, as an open-access one does. Either
    // way the other address is the fallback.
    if (data && !data->openAccess()) return pmc ? pmc : paper.pdfURL();
    return paper.pdfURL() ? paper.pdfURL() : pmc;
}

std::optional<QUrl> sciHubPDFURL(const Paper& paper) {
    const std::optional<QString> doi = doiOf(paper);
    if (!doi) return std::nullopt;
    return appendingPath(common::urls::sciHubPDF(), *doi + QStringLiteral(".pdf"));
}

} // namespace app
