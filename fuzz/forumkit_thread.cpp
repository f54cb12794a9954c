// Forum thread pages: arbitrary bytes go to the thread-page parser as a fetched page, and every
// question the application asks of a page is asked. The first byte picks the Content-Type the
// page came with (none, no charset, UTF-8, another charset) and the post that is asked about.
// Only building the parser may throw; a query that throws is a fault.

#include "forumkit/InternetDate.h"
#include "forumkit/XenforoParser.h"
#include "platform/net/HttpClient.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

const char* const kContentTypes[] = {
    nullptr,
    "text/html",
    "text/html; charset=utf-8",
    "text/html; charset=windows-1252",
};
constexpr std::size_t kContentTypeCount = std::size(kContentTypes);

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QUrl url(QStringLiteral("https://forum.example.org/threads/tea-study.123/"));
    platform::HttpResponse response;
    response.finalUrl = url;
    response.status = 200;
    if (const char* type = kContentTypes[data[0] % kContentTypeCount])
        response.headers.append({QByteArray("Content-Type"), QByteArray(type)});
    const int post = data[0] / kContentTypeCount; // 0 to 63; the fixture pages hold posts 1 to 10
    response.body =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    std::optional<forumkit::XenforoParser> parser;
    try {
        parser.emplace(url, response);
    } catch (const forumkit::XenforoParserError&) {
        return 0;
    }
    (void)parser->article(post);
    (void)parser->date(post);
    (void)parser->articleURLs(post);
    (void)parser->urls();
    (void)parser->replyCount();
    return 0;
}
