/*
 * Exercises the HTML parser and its small selector language: a tag name with at most one attribute
 * condition. Documents are parsed from bytes or text, select() gives lists in document order, and
 * both elements and lists can be searched further. Most checks compare the id attributes of the
 * hits, so the markup carries ids for that purpose. Elements and lists stay usable after the
 * document object they came from is gone.
 */
#include "platform/html/HtmlDocument.h"

#include <gtest/gtest.h>

using platform::HtmlDocument;
using platform::HtmlElements;
using platform::HtmlError;

namespace {

// An element without an id adds an empty string, so it still shows up in a comparison.
QStringList ids(const HtmlElements& elements) {
    QStringList result;
    for (const auto& element : elements)
        result << element.attribute("id");
    return result;
}

const char* const kLinks = R"(<html><head><title>t</title></head><body>
<a id="a1" href="/doi/pdf/10.1/x">one</a>
<a id="a2" href="https://example.org/article/123/PDF">two</a>
<a id="a3" href="/article/123/pdf?download=1">three</a>
<a id="a4" href="/files/paper.pdf">four</a>
<a id="a5">no href</a>
<script id="s1" type="Application/LD+JSON">{"a": "<b>"}</script>
<span id="n1" class="text surname">Smith</span>
</body></html>)";

} // namespace

TEST(HtmlDocumentTest, SuppliesHeadAndBodyAPageLeavesOut) {
    // Neither the attribute quotes nor the closing tag nor the outer elements are there; the
    // parser must build a full tree all the same.
    const HtmlDocument document = HtmlDocument::parse(QByteArray("<p id=x>text"));
    ASSERT_TRUE(document.head());
    ASSERT_TRUE(document.body());
    EXPECT_EQ(document.head()->tagName(), "head");
    EXPECT_EQ(document.body()->select("p").count(), 1);
    EXPECT_EQ(document.head()->select("p").count(), 0);
}

TEST(HtmlDocumentTest, SelectorSubsetMatchesAttributeConditions) {
    const HtmlDocument document = HtmlDocument::parse(QByteArray(kLinks));
    // The links differ in how "/pdf" occurs. The address of a2 ends in "/PDF" and matches the $=
    // form because case is ignored, while a3 goes on with a query and is found by *= only. Plain =
    // needs the whole value, so "/files" finds nothing although a4 begins with it. Spaces and
    // either kind of quote around the value make no difference.
    const struct {
        const char* selector;
        QStringList expected;
    } cases[] = {
        {"a", {"a1", "a2", "a3", "a4", "a5"}},
        {"A", {"a1", "a2", "a3", "a4", "a5"}},
        {"a[href]", {"a1", "a2", "a3", "a4"}},
        {"a[HREF^=/doi/pdf/]", {"a1"}},
        {"a[href$=/pdf]", {"a2"}}, // values compare without regard to case
        {"a[href*=/pdf?]", {"a3"}},
        {"a[href*=/DOI/]", {"a1"}},
        {"a[href=/files/paper.pdf]", {"a4"}},
        {"a[href='/files/paper.pdf']", {"a4"}},
        {"a[ href = \"/files/paper.pdf\" ]", {"a4"}},
        {"a[href=/files]", {}},
        {"span[class=\"text surname\"]", {"n1"}},
        {"script[type=application/ld+json]", {"s1"}},
        {"section", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(document.select(c.selector)), c.expected) << c.selector;
}

TEST(HtmlDocumentTest, RejectsSelectorsOutsideTheSubset) {
    const HtmlDocument document = HtmlDocument::parse(QByteArray(kLinks));
    // Besides broken brackets and quotes this covers forms that full CSS allows: an attribute
    // without a tag name, a descendant, and a second condition. They must throw, because an empty
    // result would look like a page without matches.
    for (const char* selector :
         {"", "[href]", "a[", "a[href", "a[href=x", "a[href~=x]", "a[=x]", "a[href^=]",
          "a[href=\"x]", "a[href=x]b", "a b", "a[href=x][id=y]", "meta[name=a]b]"})
        EXPECT_THROW(document.select(selector), HtmlError) << selector;
}

TEST(HtmlDocumentTest, SelectsUnderAnElementIncludingItself) {
    const HtmlDocument document =
        HtmlDocument::parse(QByteArray("<div id=outer><div id=inner><p id=p1></p></div></div>"));
    const auto outer = document.select("div").first();
    ASSERT_TRUE(outer);
    // The element searched from is a candidate itself and comes first.
    EXPECT_EQ(ids(outer->select("div")), QStringList({"outer", "inner"}));
    EXPECT_EQ(ids(document.select("div[id=inner]").first()->select("p")), QStringList({"p1"}));
}

TEST(HtmlDocumentTest, SelectsUnderAListInDocumentOrderWithoutDuplicates) {
    const HtmlDocument document = HtmlDocument::parse(QByteArray(
        "<div id=d1><meta id=m1 name=x scheme=DOI><div id=d2><meta id=m2 name=x scheme=doi>"
        "</div></div><div id=d3><meta id=m3 name=x></div>"));
    const HtmlElements divs = document.select("div");
    EXPECT_EQ(ids(divs), QStringList({"d1", "d2", "d3"}));
    // m2 lies below both d1 and d2, so searching each div in turn would give it twice; it must
    // appear once, at its place in the document.
    EXPECT_EQ(ids(divs.select("meta")), QStringList({"m1", "m2", "m3"}));
    // The metas have no children, so these hits are the list's own members. DOI and doi both
    // match.
    EXPECT_EQ(ids(document.select("meta").select("meta[scheme=doi]")), QStringList({"m1", "m2"}));
}

TEST(HtmlDocumentTest, ReadsAttributesTextDataAndParent) {
    const HtmlDocument document = HtmlDocument::parse(QByteArray(
        "<body><div id=d>  Heart\n\t rate <b>vari</b>ability<script>var x = '<p>';</script>"
        "<p>next</p>line<br>break</div><x-widget id=w Data-Key=V></x-widget></body>"));
    const auto div = document.select("div").first();
    ASSERT_TRUE(div);
    // Runs of white space shrink to one space and the ends are trimmed. The inline b adds no gap,
    // so "vari" and "ability" stay one word, while the paragraph and the br each give a space.
    // Script content is left out.
    EXPECT_EQ(div->text(), "Heart rate variability next line break");
    EXPECT_EQ(div->attribute("ID"), "d");
    EXPECT_EQ(div->attribute("missing"), "");
    EXPECT_FALSE(div->hasAttribute("missing"));
    // Script content is raw text: the p tag inside the string is not parsed as an element.
    EXPECT_EQ(document.select("script").first()->data(), "var x = '<p>';");
    EXPECT_EQ(document.select("script").first()->parent(), div);
    EXPECT_EQ(div->parent()->tagName(), "body");
    // The root element has no parent element, and asking for one gives an empty result.
    EXPECT_FALSE(document.select("html").first()->parent());

    const auto widget = document.select("X-WIDGET[data-key=v]").first();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->tagName(), "x-widget");
    // Matching ignored the case of the value, but reading it returns the original spelling.
    EXPECT_EQ(widget->attribute("data-key"), "V");
}

TEST(HtmlDocumentTest, ListIndexOutOfRangeThrows) {
    // The document here is a temporary that is gone after this statement; the list must keep the
    // tree alive.
    const HtmlElements links = HtmlDocument::parse(QByteArray(kLinks)).select("a");
    EXPECT_EQ(links.at(4).attribute("id"), "a5");
    EXPECT_THROW(links.at(5), HtmlError);
    EXPECT_THROW(links.at(-1), HtmlError);
}

TEST(HtmlDocumentTest, ElementsOutliveTheirDocumentObject) {
    std::optional<platform::HtmlElement> kept;
    {
        const HtmlDocument document = HtmlDocument::parse(QString("<p id=x>é &amp; ü</p>"));
        // Only this one element leaves the block, and it has to hold on to the nodes its text
        // needs.
        kept = document.select("p").first();
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(), QString("é & ü"));
}

TEST(HtmlDocumentTest, DeeplyNestedPagesDoNotExhaustTheStack) {
    QByteArray page;
    // None of the spans is closed, so each one nests in the last, 20000 levels deep. Code that
    // recursed once per level while parsing, selecting, collecting text or freeing the tree could
    // run out of stack.
    for (int i = 0; i < 20000; ++i)
        page += "<span>";
    page += "<a id=deep href=/pdf>x</a>";
    const HtmlDocument document = HtmlDocument::parse(page);
    EXPECT_EQ(ids(document.select("a[href$=/pdf]")), QStringList({"deep"}));
    EXPECT_EQ(document.body()->text(), "x");
}
