// Dates as web pages write them: the article-date reader (twelve patterns, the day-first
// plausibility rule and its helpers) and the forum's internet date. The first byte picks the
// reference date, among month ends, a leap day and the ends of the two-digit-year window; the
// rest is the text, read as UTF-8.

#include "citekit/ArticleDate.h"
#include "forumkit/InternetDate.h"

#include <QLoggingCategory>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Built at first use, after the zone is set.
const QDateTime& reference(uint8_t choice) {
    static const QDateTime references[] = {
        QDateTime(QDate(2024, 3, 15), QTime(12, 0)),
        QDateTime(QDate(2024, 1, 31), QTime(23, 59)),
        QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
        QDateTime(QDate(2023, 12, 31), QTime(12, 0)),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2069, 12, 31), QTime(0, 0)),
        QDateTime(QDate(2024, 3, 10), QTime(2, 30)),
        QDateTime(),
    };
    return references[choice % std::size(references)];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight saving, so that dates on a changeover day are read too.
    setenv("TZ", "America/New_York", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    (void)citekit::parseArticleDate(text, reference(data[0]));
    (void)citekit::swappingFirstTwoComponents(text, QStringLiteral("/"));
    (void)citekit::shortenedMonthName(text);
    (void)forumkit::internetDateTime(text);
    return 0;
}
