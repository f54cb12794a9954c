// Feeds arbitrary bytes to the journal page parser and reads every field.
//   build-fuzz/fuzz/fuzz_citekit_parse -max_total_time=600 CORPUS_DIR
// The first byte picks the page address, so host-specific rules and captures without a host
// are reached too.

#include "citekit/ArticleDate.h"
#include "citekit/JournalHTMLParser.h"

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
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QUrl url(QString::fromLatin1(kPages[data[0] % std::size(kPages)]));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));
    try {
        const auto parser = citekit::JournalHTMLParser::fromData(bytes, url);
        (void)parser.title();
        (void)parser.journal();
        (void)parser.authors(false);
        (void)parser.authors(true);
        (void)parser.publicationDate(now);
        (void)parser.abstract();
        (void)parser.doi();
        (void)parser.canonicalURL();
        (void)parser.keywords();
        (void)parser.pubMedID();
        (void)parser.pdfURL();
        (void)parser.linkURL(QString::fromUtf8(bytes.left(40)));
    } catch (const std::exception&) {
        // The parser reports unreadable input by throwing; only crashes count here.
    }
    (void)citekit::parseArticleDate(QString::fromUtf8(bytes.left(64)), now);
    return 0;
}
