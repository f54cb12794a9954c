// Journal pages: arbitrary bytes go to the page parser as a downloaded or captured page, and
// every getter reads them. The first byte picks the page address (host-specific rules, a
// capture read from a file, a page without a host) and whether the capture names its real
// scheme and host. Only building the document may throw; a getter that throws is a fault.

#include "citekit/ArticleDate.h"
#include "citekit/JournalHTMLParser.h"
#include "platform/html/HtmlDocument.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

const char* const kPages[] = {
    "https://www.example.org/article/1",
    "file:///tmp/capture.html",
    "https://journals.sagepub.com/doi/10.1177/1",
    "https://onlinelibrary.wiley.com/doi/full/10.1002/x",
    "https://pubmed.ncbi.nlm.nih.gov/1/",
    "https://www.nature.com/articles/x",
    "https://www.biorxiv.org/content/1",
    "http://127.0.0.1:8443/doi/full/10.1/x",
    "https://www.thelancet.com/journals/laninf/article/PIIS1/fulltext",
    "https://www.medrxiv.org/content/10.1101/2",
    "https://arxiv.org/abs/2101.00001",
    "https://journals.lww.com/jcsm/Fulltext/2021/03070/y.aspx",
    "https://www.researchsquare.com/article/rs-1/v1",
    "https://zenodo.org/records/1",
    "about:blank",
    "x",
};
constexpr std::size_t kPageCount = std::size(kPages);

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QUrl url(QString::fromLatin1(kPages[data[0] % kPageCount]));
    const bool captured = (data[0] / kPageCount) % 2 == 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));
    const citekit::JournalHTMLParser::Override scheme =
        captured ? std::optional(QStringLiteral("https")) : std::nullopt;
    const citekit::JournalHTMLParser::Override host =
        captured ? std::optional(QStringLiteral("www.medrxiv.org")) : std::nullopt;
    std::optional<citekit::JournalHTMLParser> parser;
    try {
        parser.emplace(citekit::JournalHTMLParser::fromData(bytes, url, scheme, host));
    } catch (const platform::HtmlError&) {
        return 0;
    }
    (void)parser->title();
    (void)parser->journal();
    (void)parser->authors(false);
    (void)parser->authors(true);
    (void)parser->publicationDate(now);
    (void)parser->abstract();
    (void)parser->doi();
    (void)parser->canonicalURL();
    (void)parser->keywords();
    (void)parser->pubMedID();
    (void)parser->pdfURL();
    // The selector and meta name come from the page too, so bad selectors are tried as well.
    (void)parser->linkURL(QString::fromUtf8(bytes.left(40)));
    (void)parser->metaContent(QString::fromUtf8(bytes.left(16)), QStringLiteral("scheme=doi"));
    (void)citekit::parseArticleDate(QString::fromUtf8(bytes.left(64)), now);
    return 0;
}
