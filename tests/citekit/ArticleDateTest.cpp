/*
 * Checks how date text from article pages becomes a QDateTime, first through the parser and its
 * text helpers, then through a page's publicationDate(). Results are compared as text, with "null"
 * for a date that could not be read. Readings too far in the future are rejected, so a fixed
 * reference date is passed in, which keeps the results the same on whatever day the tests run.
 */
#include "citekit/ArticleDate.h"

#include "PageHelpers.h"

#include <gtest/gtest.h>

using namespace citekit;
using namespace citekit::testing;

// The row comments count months from the reference date. 04/05/2024 read day first is 4 May, two
// months ahead and refused, so day and month are exchanged and 5 April is taken.
TEST(ArticleDateTest, ReadsTheFormatsInOrderAgainstAFixedReferenceDate) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"05/06/2021", "2021-06-05"}, // day first
        {"12/25/2021", "2021-12-25"}, // month 25 fails, the exchanged text reads
        {"04/05/2024", "2024-04-05"}, // 4 May is two months ahead, 5 April one
        {"10/12/2024", "null"},       // both readings lie too far ahead
        {"15/04/2024", "2024-04-15"}, // one month ahead is still plausible
        {"05/06/21", "2021-06-05"},   // two-digit years from 1970
        {"05/06/69", "null"},         // 2069 lies far ahead of the reference date
        {"05/06/70", "1970-06-05"},
        {"2021/03/07", "2021-03-07"},
        {"2021/03", "2021-03-01"},
        {"2021-3-7", "2021-03-07"},
        {"2021-03", "2021-03-01"},
        {"2021-03-07", "2021-03-07"},
        {"7 03 2021", "2021-03-07"},
        {"7 September 2021", "2021-09-07"},
        {"7 Sept. 2021", "2021-09-07"},
        {"Sep 07, 2021", "2021-09-07"},
        {"Sep 2021", "2021-09-01"},
        {"2021", "2021-01-01"},
        {"2020-11-30T08:00:00Z", "null"}, // no pattern consumes the whole text
        {"2021/02/30", "null"},           // strict: no 30 February
        {"", "null"},
        {"n.d.", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(parseArticleDate(c.text, referenceDate())).toStdString(), c.expected)
            << c.text;
}

// The table above compares shown text, while this compares the whole moment. A reading as UTC
// midnight would differ wherever local time is not UTC.
TEST(ArticleDateTest, ReadsDatesWithoutATimeAsLocalMidnight) {
    const auto date = parseArticleDate("2021/03/07", referenceDate());
    // The next line dereferences the optional, so an empty one has to end the test here.
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, QDateTime(QDate(2021, 3, 7), QTime(0, 0)));
}

TEST(ArticleDateTest, TextHelpers) {
    // The exchange needs exactly three components; with two or four the text comes back unchanged.
    EXPECT_EQ(swappingFirstTwoComponents("12/25/2021", "/"), "25/12/2021");
    EXPECT_EQ(swappingFirstTwoComponents("2021/03", "/"), "2021/03");
    EXPECT_EQ(swappingFirstTwoComponents("a/b/c/d", "/"), "a/b/c/d");
    EXPECT_EQ(shortenedMonthName("7 September 2021"), "7 Sep 2021");
    EXPECT_EQ(shortenedMonthName("7 May 2021"), "7 May 2021");
    // The double space survives, so the helper does not tidy text it has no month to shorten in.
    EXPECT_EQ(shortenedMonthName("7  May 2021"), "7  May 2021");
}

// A source that cannot be read, such as "soon", passes the turn to the next one. Of two
// citation_date tags the first counts, and datePublished is read at the top level of JSON-LD but
// not inside @graph.
TEST(ArticleDateTest, PageTakesTheFirstReadableSource) {
    const struct {
        QString head;
        const char* expected;
    } cases[] = {
        {meta("dc.date", "2021/03/07") + meta("citation_publication_date", "2020/01/01"),
         "2021-03-07"},
        {meta("dc.date", "soon") + meta("citation_publication_date", "2020/01/01"), "2020-01-01"},
        {"<meta property=\"citation_date\" content=\"2019\">", "2019-01-01"},
        {"<script type=\"application/ld+json\">{\"datePublished\": \"2020-11-30\"}</script>",
         "2020-11-30"},
        {"<script type=\"application/ld+json\">{\"@graph\": [{\"datePublished\": \"2020-11-30\"}]}"
         "</script>",
         "null"},
        {meta("citation_date", "05/06/2021") + meta("citation_date", "2000"), "2021-06-05"},
        {"", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(page(c.head).publicationDate(referenceDate())).toStdString(), c.expected)
            << c.head.toStdString();
    // A JSON-LD script in the body is found when the head has none.
    EXPECT_EQ(shown(page("", "<script type=\"application/ld+json\">{\"datePublished\": "
                             "\"2018\"}</script>")
                        .publicationDate(referenceDate())),
              "2018-01-01");
}
