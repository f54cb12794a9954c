/*
 * Checks which links of a forum post count as article links. Most tests go through accepted(),
 * which turns plain hrefs into parsed anchors and hands them to relaxedAcceptedURLs together with
 * the address of the page they stand on. The outcome depends on the order of the ignore list,
 * whose last entries are given up first when no link survives, so that order is pinned by a test
 * of its own.
 */
#include "GTestQtPrinters.h"

#include "forumkit/LinkChecker.h"

#include "platform/log/Logger.h"

#include <gtest/gtest.h>

using namespace forumkit;

namespace {

// Builds a small page with one anchor per href and returns what relaxedAcceptedURLs keeps, as
// text. The hrefs are escaped so that an ampersand or a quote in one reaches the checker unchanged
// after parsing.
QStringList accepted(const QStringList& hrefs, const QUrl& page) {
    QString html = QStringLiteral("<body>");
    for (const QString& href : hrefs)
        html += QStringLiteral("<a href=\"%1\">x</a>").arg(href.toHtmlEscaped());
    const auto links = platform::HtmlDocument::parse(html).select(QStringLiteral("a"));
    QStringList result;
    for (const QUrl& url : relaxedAcceptedURLs(links, page))
        result << url.toString();
    return result;
}

const QUrl forumPage(QStringLiteral("https://www.s4me.info/threads/tea-study.123/"));

} // namespace

// The positions matter, not just the entries: "?" stands last and "s4me.info" before it, so a
// query string is forgiven before the forum's own host is. The leading "://" of "://x.com" ties
// that entry to the start of a host, which is why box.com is not caught by it.
TEST(LinkChecker, IgnoreListEndsWithTheEntriesDroppedFirst) {
    const QStringList& list = forumIgnoreList();
    ASSERT_EQ(list.size(), 28);
    EXPECT_EQ(list.first(), "pdf");
    EXPECT_EQ(list.at(3), "://x.com");
    EXPECT_EQ(list.at(5), "://t.co/");
    EXPECT_EQ(list.at(26), "s4me.info");
    EXPECT_EQ(list.last(), "?");
    for (const QString& entry : list)
        EXPECT_EQ(entry, entry.toLower());
}

// Each row is checked as a whole post, since a link's fate depends on its neighbours. An archived
// copy is dropped beside the original but kept when it is alone, and a repeated address is kept
// twice once its fragments are cut off.
TEST(LinkChecker, RelaxingCheckKeepsArticleLinks) {
    struct Case {
        QStringList hrefs;
        QStringList expected;
    };
    const Case cases[] = {
        {{"https://doi.org/10.1000/tea.1"}, {"https://doi.org/10.1000/tea.1"}},
        {{"https://web.archive.org/web/2020/https://j.example.org/a", "https://j.example.org/a"},
         {"https://j.example.org/a"}},
        {{"https://web.archive.org/web/2020/https://j.example.org/a"},
         {"https://web.archive.org/web/2020/https://j.example.org/a"}},
        {{"https://archive.ph/abc12"}, {"https://archive.ph/abc12"}},
        // A query string only counts against a link while another one survives.
        {{"https://j.example.org/a?id=3", "https://j.example.org/b"}, {"https://j.example.org/b"}},
        {{"https://j.example.org/a?id=3"}, {"https://j.example.org/a?id=3"}},
        {{"https://www.youtube.com/watch?v=1"}, {"https://www.youtube.com/watch?v=1"}},
        {{"https://j.example.org/paper?ref=PDF"}, {"https://j.example.org/paper"}},
        {{"https://j.example.org/paper?ref=pdf"}, {}},
        {{"HTTPS://J.example.org/Paper.PDF"}, {}},
        {{"https://j.example.org/p#results", "https://j.example.org/p#methods"},
         {"https://j.example.org/p", "https://j.example.org/p"}},
        {{"https://x.com/someone/status/1", "https://box.com/x"}, {"https://box.com/x"}},
        {{"/threads/other.9/", "#post-5", "mailto:a@example.org"}, {}},
        {{"https://www.s4me.info/threads/other.9/"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accepted(c.hrefs, forumPage), c.expected) << c.hrefs.join(' ').toStdString();
}

TEST(LinkChecker, SameHostAndBadLinksAreLoggedRelativeOnesAreNot) {
    // The capture has to exist before accepted() runs, as the messages are written during the
    // check.
    platform::LogCapture capture;
    EXPECT_TRUE(accepted({"/threads/other.9/", "#post-5", "https://www.s4me.info/threads/other.9/",
                          "https://exa mple.org/x"},
                         forumPage)
                    .isEmpty());
    const QString message =
        QStringLiteral("Unable to create URL from link HTML string (possibly host == S4ME): ");
    // Only errors of this category are kept, so that other records cannot upset the prefix check
    // below.
    const QStringList errors = [&] {
        QStringList texts;
        for (const platform::LogRecord& record : capture.records())
            if (record.category == "Xenforo" && record.level == platform::LogLevel::Error)
                texts << record.text;
        return texts;
    }();
    // The same-host link passes the ignore list once its host entry has been dropped; from
    // then on each check logs it, as it does the malformed link.
    EXPECT_TRUE(errors.contains(message + "\"https://www.s4me.info/threads/other.9/\""));
    EXPECT_TRUE(errors.contains(message + "\"https://exa mple.org/x\""));
    for (const QString& text : errors)
        EXPECT_TRUE(text.startsWith(message)) << text.toStdString();
}

// With an empty page address there is no host for a link to share, so the link must pass instead
// of being taken for one of the forum's own.
TEST(LinkChecker, PageWithoutHostComparesNoHost) {
    const auto links =
        platform::HtmlDocument::parse(QStringLiteral("<a href=\"https://a.example/x\">x</a>"))
            .select(QStringLiteral("a"));
    const LinkChecker checker{{links.begin(), links.end()}, QUrl(), {}};
    EXPECT_EQ(checker.acceptedURLs(), QList<QUrl>{QUrl("https://a.example/x")});
}
