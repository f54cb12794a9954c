/*
 * Runs XenforoParser against a local HTTP server that serves saved forum pages. The fixture
 * registers the pages first, then each test loads one through load(), which builds the parser on
 * another thread and returns it, and asks it for posts, links, dates or the reply count. Tests of
 * bad input either replace a reply on the server or swap the body of a parser already loaded.
 * Messages are checked with a log capture opened before the call that writes them.
 */
#include "GTestQtPrinters.h"

#include "forumkit/XenforoParser.h"

#include "platform/log/Logger.h"
#include "platform/net/HttpClient.h"

#include "OffMainThread.h"
#include "TestHttpServer.h"

#include <QFile>

#include <gtest/gtest.h>

using forumkit::XenforoParser;
using forumkit::XenforoParserError;

namespace {

const QString thread = QStringLiteral("/threads/tea-study.123/");

QStringList texts(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        result << url.toString();
    return result;
}

// Serves the thread's fixture pages, with their forum links pointing back at the server.
class XenforoParserTest : public ::testing::Test {
protected:
    // The fixture object, and with it the server, is made anew for each test, so replies that a
    // test adds do not reach the next one.
    void SetUp() override {
        serve(thread, "thread-page1.html");
        serve(thread + "page-2", "thread-page2.html");
        serve("/threads/cafe.7/", "thread-cp1252.html");
    }

    // A failed ASSERT here leaves only serve(), not SetUp(), so the test goes on and the path
    // stays without a reply.
    void serve(const QString& path, const char* fixture) {
        QFile file(QStringLiteral(LUMETRA_TEST_FIXTURES "/") + fixture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fixture;
        QByteArray body = file.readAll();
        // The server's port is known only at run time, so the saved pages carry a placeholder for
        // the forum's address. Without the swap their forum links would not share the host of the
        // loaded page.
        body.replace("@FORUM@", forum().toUtf8());
        // Every fixture is announced as UTF-8, also the Windows-1252 one, which is what makes that
        // page fail to decode.
        server.setReply(path, {200, {{"Content-Type", "text/html; charset=utf-8"}}, body});
    }

    QString forum() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // Loads a page off the main thread, as the application must.
    static XenforoParser load(const QUrl& url, int pageIndex) {
        // The lambda may capture by reference because load() waits for its result. Errors thrown
        // by the constructor have to come back to the calling thread too, as the tests of failing
        // pages catch them there.
        return testsupport::offMainThread([&] { return XenforoParser(url, pageIndex); });
    }
    QUrl threadURL() const { return server.url(thread); }

    testsupport::TestHttpServer server;
};

} // namespace

// An index of 1 or less leaves the thread's address as it is; from 2 on, "page-" and the number
// are appended, so 3 gives /threads/tea-study.123/page-3.
TEST_F(XenforoParserTest, PageIndexPicksTheAddress) {
    const std::pair<int, QString> cases[] = {
        {1, thread}, {0, thread}, {-4, thread}, {2, thread + "page-2"}, {3, thread + "page-3"}};
    for (const auto& [index, path] : cases) {
        // A new capture for each index makes the first record the one of this load. value(0) gives
        // an empty text when nothing was logged, so the comparison fails instead of reading past
        // the end.
        platform::LogCapture capture;
        const XenforoParser parser = load(threadURL(), index);
        EXPECT_EQ(parser.url(), server.url(path)) << index;
        EXPECT_EQ(server.requests().last().path(), path) << index;
        EXPECT_EQ(capture.texts("Xenforo").value(0),
                  "Init XenforoParser \"" + server.url(path).toString() + '"')
            << index;
    }
    // Page 3 does not exist: its 404 page is parsed like any other and holds no posts.
    EXPECT_FALSE(load(threadURL(), 3).article(1).has_value());
}

// Posts are found by the number they show, not by their place on the page: 10 is found although 4
// is missing.
TEST_F(XenforoParserTest, FindsEachPostsMessage) {
    const XenforoParser parser = load(threadURL(), 1);
    const std::pair<int, const char*> cases[] = {
        {1, "post-101"}, {2, "post-102"}, {3, "post-103"}, {10, "post-110"}};
    for (const auto& [post, id] : cases) {
        const auto message = parser.article(post);
        ASSERT_TRUE(message.has_value()) << post;
        EXPECT_EQ(message->attribute("class"), "message-body js-selectToQuote");
        // The jump link "#1" in the page header has no message four levels up and is passed over.
        EXPECT_EQ(message->parent()->attribute("data-lb-id"), id) << post;
    }
    EXPECT_FALSE(parser.article(4).has_value());
}

TEST_F(XenforoParserTest, ArticleLinksOfAPost) {
    const XenforoParser parser = load(threadURL(), 1);
    const std::pair<int, QStringList> cases[] = {
        // A link preview wins; the archived copy and the forum's own links are left out.
        {1, {"https://doi.org/10.1000/tea.2023.1"}},
        // The only preview is a PDF, so the plain links count, without fragment and marker.
        {2, {"https://journal.example.org/article/42", "https://journal.example.org/article/42"}},
        {3, {"https://web.archive.org/web/2020/https://old.example.org/paper"}},
        {10, {"https://blog.example.net/tea-review"}},
    };
    for (const auto& [post, expected] : cases)
        EXPECT_EQ(texts(parser.articleURLs(post)), expected) << post;

    // A post that is not on the page gives an empty list and a log message, not an error to catch.
    platform::LogCapture capture;
    EXPECT_TRUE(parser.articleURLs(99).isEmpty());
    EXPECT_TRUE(capture.contains("Unable to get article for post 99"));
}

TEST_F(XenforoParserTest, PostDatesNeedTheExactClassAndAZone) {
    const XenforoParser parser = load(threadURL(), 1);
    EXPECT_EQ(parser.date(1), QDateTime(QDate(2023, 3, 14), QTime(9, 15, 22), Qt::UTC));
    EXPECT_EQ(parser.date(2), QDateTime(QDate(2023, 3, 14), QTime(9, 0, 0), Qt::UTC));
    EXPECT_FALSE(parser.date(3).has_value()) << "class holds more than u-dt";
    EXPECT_FALSE(parser.date(10).has_value()) << "datetime without a zone";
    EXPECT_FALSE(parser.date(99).has_value());
}

// Repeats are kept on purpose. Post 2 links to the article twice and each link is counted two
// times, which gives four entries; the single links of the other posts give two each.
TEST_F(XenforoParserTest, LinksOfEveryArticleCountOncePerEnclosingArticle) {
    const XenforoParser parser = load(threadURL(), 1);
    const QString doi = "https://doi.org/10.1000/tea.2023.1";
    const QString article = "https://journal.example.org/article/42";
    const QString archive = "https://web.archive.org/web/2020/https://old.example.org/paper";
    const QString blog = "https://blog.example.net/tea-review";
    EXPECT_EQ(texts(parser.urls()), (QStringList{doi, doi, article, article, article, article,
                                                 archive, archive, blog, blog}));
}

// Post numbers run on across the thread, so page 2 holds post 21 and knows nothing of post 1.
TEST_F(XenforoParserTest, SecondPage) {
    const XenforoParser parser = load(threadURL(), 2);
    EXPECT_EQ(texts(parser.articleURLs(21)), QStringList{"https://doi.org/10.1000/tea.2023.2"});
    EXPECT_EQ(parser.date(21), QDateTime(QDate(2023, 4, 1), QTime(17, 30), Qt::UTC));
    EXPECT_FALSE(parser.article(1).has_value());
    // This page writes its comment count as a string.
    EXPECT_FALSE(parser.replyCount().has_value());
}

TEST_F(XenforoParserTest, ReplyCountFromStructuredData) {
    XenforoParser parser = load(threadURL(), 1);
    EXPECT_EQ(parser.replyCount(), 56);

    // Wraps a JSON text in the kind of script element that replyCount() reads.
    const auto script = [](const char* json) {
        return QStringLiteral("<body><script type=\"application/ld+json\">%1</script></body>")
            .arg(json);
    };
    // Each row breaks one step further along: no script, JSON that is cut off or no object, no
    // statistics, statistics that are not objects. In the last row the data is well formed but
    // counts only likes, so there is no reply count and, with a null message, nothing may be
    // logged.
    const std::pair<QString, const char*> cases[] = {
        {"<body><p>No data here</p></body>", "Unable to get JSON script"},
        {script("{\"mainEntity\": "), "Unable to form JSON dictionary from data"},
        {script("[1, 2]"), "Unable to form JSON dictionary from data"},
        {script("{\"mainEntity\": {}}"), "Unable to get interactionStatistics"},
        {script("{\"mainEntity\": {\"interactionStatistic\": [1]}}"),
         "Unable to get interactionStatistics"},
        {script("{\"mainEntity\": {\"interactionStatistic\": [{}, {\"interactionType\": "
                "\"https://schema.org/LikeAction\", \"userInteractionCount\": 3}]}}"),
         nullptr},
    };
    for (const auto& [html, message] : cases) {
        platform::LogCapture capture;
        // setBody() replaces the loaded page, so the cases need no server reply of their own.
        parser.setBody(*platform::HtmlDocument::parse(html).body());
        EXPECT_FALSE(parser.replyCount().has_value()) << html.toStdString();
        // The whole list is compared, so a failure must log its one message and no further ones
        // from later steps.
        EXPECT_EQ(capture.texts("Xenforo"), message ? QStringList{message} : QStringList{})
            << html.toStdString();
    }
}

TEST_F(XenforoParserTest, PageThatIsNotUtf8FailsToDecode) {
    // A Windows-1252 page, and pages cut off inside a two- and a three-byte character.
    server.setReply("/threads/cut.8/", {200, {}, "<html><body><p>caf\xC3"});
    // C3 A9 is a complete character, while E2 80 lacks its third byte. One unfinished character at
    // the very end is enough to refuse the page.
    server.setReply("/threads/cut.9/", {200, {}, "<html><body><p>caf\xC3\xA9 \xE2\x80"});
    for (const char* path : {"/threads/cafe.7/", "/threads/cut.8/", "/threads/cut.9/"}) {
        // The error is caught by hand because its kind is checked as well as its type.
        try {
            load(server.url(path), 1);
            ADD_FAILURE() << "no error for " << path;
        } catch (const XenforoParserError& error) {
            EXPECT_EQ(error.kind(), XenforoParserError::Kind::failedToDecode) << path;
        }
    }
}

// A failed connection reaches the caller as platform::HttpError, not as one of the parser's
// decoding errors.
TEST_F(XenforoParserTest, TransportErrorComesThrough) {
    // Nothing listens on port 1 of the loopback address: the connection is refused.
    EXPECT_THROW(load(QUrl("http://127.0.0.1:1/threads/x.1/"), 1), platform::HttpError);
}

TEST_F(XenforoParserTest, LoadOnTheMainThreadAssertsInDebugBuilds) {
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "assertions are compiled out";
#else
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork, in which only the forking thread would survive. The old style is put back below
    // because the flag holds for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parser is built directly, not through load(), to stay on the main thread. The text is
    // matched against what the dying child writes to its error output.
    EXPECT_DEATH((void)XenforoParser(threadURL(), 1), "off the main thread");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}
