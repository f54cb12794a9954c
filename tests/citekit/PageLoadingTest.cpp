/*
 * Checks how a page's bytes become a parsed document, whether they come as raw data, from a
 * request, from an address or from a file. The byte tests build pages in memory and compare the
 * body's text. The tests that fetch over HTTP start a local server and run the load through
 * offMainThread, because web loads assert that they are not on the main thread, while file loads
 * run directly on the test's own thread. Failures are told apart by the code a URLError carries,
 * not by a message.
 */
#include "citekit/URLError.h"

#include "OffMainThread.h"
#include "PageHelpers.h"
#include "TestHttpServer.h"
#include "platform/log/Logger.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace citekit;
using namespace citekit::testing;
using testsupport::offMainThread;

namespace {

// Compares pages by their text after parsing, so expected strings hold no markup and two
// paragraphs read as "one two", with a single space between them.
QString bodyText(const JournalHTMLParser& parser) {
    return parser.parsedHTMLDoc().body()->text();
}

// The address only gives the parser a URL to keep; the content is what the caller passes in.
JournalHTMLParser fromBytes(const QByteArray& bytes) {
    return JournalHTMLParser::fromData(bytes, QUrl("https://www.example.org/a"));
}

} // namespace

TEST(PageLoadingTest, StripsOnlyALeadingByteOrderMark) {
    EXPECT_EQ(stripByteOrderMark("\xEF\xBB\xBF<p>x"), "<p>x");
    // Two of the mark's three bytes are not a mark, so they must come back untouched.
    EXPECT_EQ(stripByteOrderMark("\xEF\xBB"), QByteArray("\xEF\xBB"));
    EXPECT_EQ(stripByteOrderMark(""), "");
    // The same three bytes at the end are content: just a prefix is removed.
    EXPECT_EQ(stripByteOrderMark("<p>\xEF\xBB\xBF"), QByteArray("<p>\xEF\xBB\xBF"));
    EXPECT_EQ(bodyText(fromBytes("\xEF\xBB\xBF<p>caf\xC3\xA9</p>")), QString("café"));
}

TEST(PageLoadingTest, DecodesUtf8AndReplacesInvalidSequences) {
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and the "b" would become part of it. The byte FF cannot occur in UTF-8, so it alone turns
    // into U+FFFD and the two-byte letter after it still decodes.
    EXPECT_EQ(bodyText(fromBytes("<p>a\xFF"
                                 "b \xC3\xA9</p>")),
              QString("a\uFFFDb é"));
    // A Latin-1 page is not decoded by its declared character set.
    EXPECT_EQ(bodyText(fromBytes("<meta charset=\"iso-8859-1\"><p>caf\xE9 cr\xE8me</p>")),
              QString("caf\uFFFD cr\uFFFDme"));
    // A page cut off inside a character keeps its last letters, with the cut one replaced.
    EXPECT_EQ(bodyText(fromBytes("<p>caf\xC3")), QString("caf\uFFFD"));
}

// The match on the tag is case-sensitive, so the upper-case frame stays and its text shows as "a".
// A frame that is not closed is not cut either: the HTML parser then takes the rest of the page as
// the frame's raw text, which is why the second paragraph's tags appear in the expected string.
TEST(PageLoadingTest, CutsTheFirstFrameOnly) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<p>one</p><iframe src=x>inside</iframe><p>two</p>", "one two"},
        {"<p>one</p><iframe>a</iframe><p>two</p><iframe>b</iframe><p>three</p>", "one two b three"},
        {"<p>one</p><IFRAME>a</IFRAME><p>two</p>", "one a two"},
        {"<p>one</p><iframe src=x><p>two</p>", "one <p>two</p>"},
        {"<p>one</p></iframe><p>two</p>", "one two"},
        // A closing tag ahead of the first frame does not end the cut before it starts.
        {"<script>var s = '</iframe>';</script><p>one</p><iframe>a</iframe><p>two</p>", "one two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyText(fromBytes(c.html)), c.expected) << c.html;
    // Body text leaves out script content, so the loop above cannot show whether the script
    // survived. Index 5 is the last row of the table; a row inserted before it would shift this
    // check to another page.
    const auto script = fromBytes(cases[5].html).parsedHTMLDoc().select("script").first();
    EXPECT_EQ(script->data(), "var s = '</iframe>';");
}

TEST(PageLoadingTest, RequestsAcceptOnlyStatusesFrom200To299) {
    testsupport::TestHttpServer server;
    // The body is the same for each status, so a different outcome can come from the status alone.
    const QByteArray body = "<html><head>" + meta("citation_title", "Served").toUtf8() + "</head>";
    // 299 and 300 lie on either side of the upper limit.
    for (const int status : {200, 299, 300, 304, 404, 500}) {
        const QString path = QString("/status/%1").arg(status);
        server.setReply(path, {status, {{"Content-Type", "text/html"}}, body});
        platform::HttpRequest request;
        request.url = server.url(path);
        const auto load = [&] { return JournalHTMLParser::fromRequest(request); };
        // Successful statuses leave the loop body before the try block, so an exception from one
        // of them is not swallowed there and fails the test.
        if (status <= 299) {
            EXPECT_EQ(shown(offMainThread(load).title()), "Served") << status;
            continue;
        }
        try {
            offMainThread(load);
            // Records the failure without leaving the loop, so the remaining statuses are still
            // tried.
            ADD_FAILURE() << "no error for status " << status;
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::Code::BadServerResponse) << status;
        }
    }
}

TEST(PageLoadingTest, SendsTheRequestAsTheCallerBuiltIt) {
    testsupport::TestHttpServer server;
    // An empty body is not an error: the page parses and merely has no title.
    server.setReply("/page", {200, {}, QByteArray()});
    platform::HttpRequest request;
    request.url = server.url("/page");
    request.method = platform::HttpRequest::Method::Head;
    request.headers = {{"User-Agent", "Lumetra-Test"}};
    const JournalHTMLParser parser =
        offMainThread([&] { return JournalHTMLParser::fromRequest(request); });
    EXPECT_EQ(parser.url(), request.url);
    EXPECT_EQ(shown(parser.title()), "null");
    // Has to stop the test when it fails, because first() needs a list that is not empty. A count
    // of one also shows that the load did not send a second request.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "HEAD");
    EXPECT_EQ(server.requests().first().header("User-Agent"), "Lumetra-Test");
}

// Unlike fromRequest, which rejects a 404, fromURL parses whatever body the server sent, so the
// title of the error page is found.
TEST(PageLoadingTest, ReadsTheWholeResourceAtAWebUrlWhateverTheStatus) {
    testsupport::TestHttpServer server;
    server.setReply("/gone", {404, {}, meta("citation_title", "Not found").toUtf8()});
    const QUrl gone = server.url("/gone");
    EXPECT_EQ(shown(offMainThread([&] { return JournalHTMLParser::fromURL(gone); }).title()),
              "Not found");
}

TEST(PageLoadingTest, WebLoadsOnTheMainThreadAssertInDebugBuilds) {
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "assertions are compiled out";
#else
    // The flag is global to the test program, so its value is kept and put back below. The
    // "threadsafe" style runs the test anew in a fresh process instead of continuing in a bare
    // fork, which matters once other threads exist.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing listens there: without the check each call would fail with an error instead.
    const QUrl address("http://127.0.0.1:1/a");
    // The second argument is a pattern matched against what the dying process writes to its error
    // output.
    EXPECT_DEATH(JournalHTMLParser::fromURL(address), "off the main thread");
    EXPECT_DEATH(JournalHTMLParser::fromRequest(platform::HttpRequest(address)),
                 "off the main thread");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

TEST(PageLoadingTest, ReadsCapturesFromFilesKeepingTheirUrl) {
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<html><head>" + meta("citation_journal_title", "x") + "</head></html>").toUtf8());
    // Closing writes out buffered data, so the parser finds the complete page on disk.
    file.close();
    const QUrl fileURL = QUrl::fromLocalFile(path);

    // Has to exist before the load, as the check below expects the messages of all three stages:
    // the request hands over to the address, and the address to the data.
    platform::LogCapture log;
    platform::HttpRequest request;
    request.url = fileURL;
    const JournalHTMLParser parser =
        JournalHTMLParser::fromRequest(request, QString("https"), QString("www.medrxiv.org"));
    // The overrides are kept beside the URL and do not rewrite it.
    EXPECT_EQ(parser.url(), fileURL);
    EXPECT_EQ(parser.overrideScheme(), "https");
    EXPECT_EQ(parser.overrideHost(), "www.medrxiv.org");
    EXPECT_EQ(shown(parser.journal()), "Preprint: MedRxiv");
    const QString address = '"' + fileURL.toString(QUrl::FullyEncoded) + '"';
    EXPECT_EQ(log.texts("Journal Parser"),
              QStringList({"Get via URLRequest " + address, "Get via Data(contentsOf:) " + address,
                           "Get via data " + address}));

    // Without overrides the same file yields the meta tag's "x", so the journal name above came
    // from the override host, which outranks the tag.
    EXPECT_EQ(shown(JournalHTMLParser::fromFile(fileURL).journal()), "x");
}

TEST(PageLoadingTest, ReportsBadAddressesAndUnreadableFiles) {
    // Turns the outcome into an int so that "no error" can be compared too, as -1. Exceptions of
    // other types pass through and fail the test.
    auto codeOf = [](auto load) {
        try {
            load();
        } catch (const URLError& error) {
            return static_cast<int>(error.code());
        }
        return -1;
    };
    platform::LogCapture log;
    EXPECT_EQ(codeOf([] { JournalHTMLParser::fromFile(QUrl("https://www.example.org/a")); }),
              static_cast<int>(URLError::Code::BadURL));
    EXPECT_EQ(log.texts("Filing"), QStringList({"URL should point to a file"}));
    // A default request has an empty address, which counts as a bad URL and not as an unsupported
    // one.
    EXPECT_EQ(codeOf([] { JournalHTMLParser::fromRequest(platform::HttpRequest{}); }),
              static_cast<int>(URLError::Code::BadURL));
    // No worker thread is needed here: a file address, like the ftp address below, is dealt with
    // without reaching the main-thread assertion.
    EXPECT_EQ(
        codeOf([] { JournalHTMLParser::fromURL(QUrl::fromLocalFile("/nonexistent/x.html")); }),
        static_cast<int>(URLError::Code::CannotReadFile));
    EXPECT_EQ(codeOf([] { JournalHTMLParser::fromURL(QUrl("ftp://example.org/a.html")); }),
              static_cast<int>(URLError::Code::UnsupportedURL));
}
