// "lumetra:" links, which other programs and web pages can open: the input, read as UTF-8, is
// given to every link reader as a link. Split at new lines it is also a hand-over link's page,
// file and fallback reason, which must come back unchanged from the link's text, and the whole
// text is a DOI, which must come back unchanged from a paper link.

#include "common/HandOver.h"
#include "common/URLScheme.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

namespace handover = common::handover;

void require(bool condition, const char* what, const QString& detail) {
    if (condition) return;
    std::fprintf(stderr, "links fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

void readAsLink(const QString& text) {
    (void)common::doiURLFromQueryItems(text);
    (void)common::encodedQueryOf(text);
    for (const QUrl& url : {QUrl(text), QUrl(text, QUrl::StrictMode)}) {
        (void)common::internalCoreDataURL(url);
        (void)common::importableURL(url);
        (void)common::abstractReplaceURL(url);
        (void)handover::readLink(url);
        (void)common::objectLink(url);
    }
}

void handOverRoundTrip(const QString& text) {
    const QStringList parts = text.split(u'\n');
    const handover::Link link{parts.value(0),
                              parts.size() > 1 ? std::optional(parts[1]) : std::nullopt,
                              parts.size() > 2 ? std::optional(parts[2]) : std::nullopt};
    const QUrl url = handover::linkUrl(link);
    require(url.isValid(), "hand-over link not valid", handover::linkText(link));
    require(handover::readLink(url) == link, "hand-over link changed", handover::linkText(link));
    require(handover::readLink(QUrl(url.toString(QUrl::FullyEncoded))) == link,
            "hand-over link text changed", handover::linkText(link));
}

void doiRoundTrip(const QString& doi) {
    const QString link = QStringLiteral("lumetra://?doi=") + common::encodedDOIForLink(doi);
    const auto items = handover::queryItems(common::encodedQueryOf(link));
    require(handover::value(items, QStringLiteral("doi")) == doi, "DOI changed", link);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAsLink(text);
    handOverRoundTrip(text);
    doiRoundTrip(text);
    return 0;
}
