/*
 * Checks the lookups made on a page and its address: meta tags by name, character references in
 * text, a DOI inside an address and the target of a link. Pages are assembled from strings with
 * page() and meta(), and shown() turns an absent result into "null", so an expected value can tell
 * nothing found from an empty string. The reference and DOI lookups work on plain text and need no
 * page.
 */
#include "citekit/PageLookup.h"

#include "PageHelpers.h"

#include <gtest/gtest.h>

using namespace citekit;
using namespace citekit::testing;

TEST(PageLookupTest, MetaContentSearchesTheHeadThenTheDocument) {
    // Several names occur twice on purpose: the title in head and body, "bare" first without and
    // then with content, and "scheme-test" once with a scheme attribute and once without.
    const JournalHTMLParser parser = page(
        meta("citation_title", "Head title") + "<meta property=\"og:title\" content=\"OG\">" +
            meta("dc.identifier", "plain") + meta("empty", "") + "<meta name=\"bare\">" +
            meta("bare", "later") + "<meta property=\"scheme-test\" scheme=\"doi\" content=\"p\">" +
            meta("scheme-test", "n"),
        "<div id=d>" + meta("citation_title", "Body title") + meta("citation_doi", "10.1/b") +
            "</div>");
    EXPECT_EQ(shown(parser.metaContent("citation_title")), "Head title");
    // This tag exists in the body alone, so it is found by the second search, over the whole
    // document.
    EXPECT_EQ(shown(parser.metaContent("citation_doi")), "10.1/b");
    EXPECT_EQ(shown(parser.metaContent("og:title")), "OG");
    // The extra condition must hold as well: the tag has the right name but no scheme attribute,
    // so it does not count.
    EXPECT_EQ(shown(parser.metaContent("dc.identifier", QString("scheme=doi"))), "null");
    EXPECT_EQ(shown(parser.metaContent("scheme-test", QString("scheme=doi"))), "p");
    EXPECT_EQ(shown(parser.metaContent("empty")), "");
    // The first matching tag decides even when it has no content attribute, so the result is empty
    // and not "later".
    EXPECT_EQ(shown(parser.metaContent("bare")), "");
    EXPECT_EQ(shown(parser.metaContent("missing")), "null");
    // The bracket breaks the selector built from the name. The parser's method reports that as
    // absent, while metaElements, called directly below, throws.
    EXPECT_EQ(shown(parser.metaContent("broken]name")), "null");

    // With a root given, nothing outside it is searched.
    EXPECT_EQ(shown(parser.metaContent("citation_doi", {}, parser.head())), "null");
    const auto div = parser.parsedHTMLDoc().select("div").first();
    EXPECT_EQ(shown(parser.metaContent("citation_doi", {}, div)), "10.1/b");
    EXPECT_THROW(metaElements(*parser.head(), "a]b"), platform::HtmlError);
}

// Names are case-sensitive, and those not in the table stay as written. Numbers that are no
// character stay too: 55296 is the surrogate D800, and 1114112 is one past the last code point. An
// escaped ampersand can complete another reference, so "&amp;lt;" ends as a single "<".
TEST(PageLookupTest, DecodesTheTableAndNumericReferences) {
    const struct {
        const char* text;
        QString expected;
    } cases[] = {
        {"&amp; &lt; &#39; &gt;", "& < ' >"},
        {"a&nbsp;b&ensp;c&emsp;d", "a b c d"},
        {"&alpha;&omega;&Alpha;&eacute;", "\u03B1\u03C9&Alpha;&eacute;"},
        {"&ndash;&mdash;&hellip;&minus;&plusmn;", "\u2013\u2014\u2026\u2212\u00B1"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#128512;", "\U0001F600"},
        {"&#55296; &#1114112; &#99999999999; &#xD800;",
         "&#55296; &#1114112; &#99999999999; &#xD800;"},
        {"&#0; &#x0;", "&#0; &#x0;"}, // a NUL would cut titles short downstream
        {"&amp;lt; &amp;#65;", "< A"},
        {"AT&T &amp", "AT&T &amp"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodingHTMLEntities(c.text), c.expected) << c.text;
}

// The DOI has to follow a doi segment, with "full" or "abs" allowed between, and it keeps its
// inner slashes. The same DOI after "article" is not taken.
TEST(PageLookupTest, FindsTheDoiInAnAddress) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"https://x.org/doi/full/10.1002/abc.123", "10.1002/abc.123"},
        {"https://x.org/doi/10.1/x", "10.1/x"},
        {"https://x.org/doi/abs/10.1000/a/b", "10.1000/a/b"},
        {"https://x.org/article/10.1002/abc", "null"},
        {"https://x.org/doi/full/abc", "null"},
        {"https://x.org/doi/10x", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(doiFromURLString(c.text)), c.expected) << c.text;
}

TEST(PageLookupTest, LinkUrlUsesThePageSchemeAndHost) {
    const QString body =
        "<a href=\"/doi/pdf/10.1/x\">pdf</a><a href=\"https://cdn.example.net/f.pdf\">"
        "cdn</a><a href=\"http://plain.example.net/f.pdf\">plain</a><a>none</a>";
    // A saved page has a file address, which offers no web host for a link such as
    // /doi/pdf/10.1/x. With overrides the link resolves; without them there is no result.
    const QUrl capture = QUrl::fromLocalFile("/tmp/capture.html");
    const struct {
        QUrl url;
        JournalHTMLParser::Override scheme, host;
        const char* selector;
        const char* expected;
    } cases[] = {
        {capture, QString("https"), QString("www.example.org"), "a[href^=/doi/pdf/]",
         "https://www.example.org/doi/pdf/10.1/x"},
        {capture, {}, {}, "a[href^=/doi/pdf/]", "null"},
        {QUrl("http://journal.example.org/a"),
         {},
         {},
         "a[href^=/doi/pdf/]",
         "http://journal.example.org/doi/pdf/10.1/x"},
        {QUrl("http://journal.example.org/a"),
         {},
         {},
         "a[href^=https://]",
         "https://cdn.example.net/f.pdf"},
        {QUrl("http://journal.example.org/a"),
         {},
         {},
         "a",
         "http://journal.example.org/doi/pdf/10.1/x"},
        {QUrl("http://journal.example.org/a"), {}, {}, "section", "null"},
        {QUrl("http://journal.example.org/a"), {}, {}, "a[", "null"},
    };
    // The address and overrides are given when a page is made, so each row parses its own. A
    // selector that matches nothing and one that is malformed both end as "null".
    for (const auto& c : cases)
        EXPECT_EQ(shown(page("", body, c.url, c.scheme, c.host).linkURL(c.selector)), c.expected)
            << c.selector;
    // An href without a tag target is appended to scheme://host as it stands.
    EXPECT_EQ(shown(page("", "<a id=x>none</a>").linkURL("a[id=x]")), "https://www.example.org");
}
