/*
 * Checks the text rules behind references and notes: recognising DOIs, marking search terms,
 * splitting keywords and tags, shortening addresses and building Markdown links. The functions
 * under test take text and return a result, so the tests share no state and are mostly tables of
 * input and expected output. Where a function can find nothing, the table says std::nullopt, which
 * is not the same as an empty string.
 */
#include "common/ReferenceText.h"

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {
// Converts labels for failure messages into a type that the test output can stream.
std::string s(const QString& text) {
    return text.toStdString();
}
} // namespace

TEST(ReferenceText, DOIRules) {
    const struct {
        const char* text;
        bool valid;
        std::optional<QString> found;
    } cases[] = {
        {"10.1000/xyz", true, std::nullopt},
        {"10.1234", true, std::nullopt},
        {"10.12/x", false, std::nullopt},
        {" 10.1000/xyz", false, std::nullopt},
        {"doi: 10.1000/xyz.", false, "10.1000/xyz."},
        {"see doi:10.1000/a(b) here", false, "10.1000/a(b)"},
        {"doi10.1000/x", false, "10.1000/x"},
        {"DOI: 10.1000/xyz", false, std::nullopt},
        {"https://doi.org/10.1038/nature12373 and more", false, "10.1038/nature12373"},
        {"http://doi.org/10.1038/nature12373", false, std::nullopt},
        {"https://dx.doi.org/10.1038/nature12373", false, std::nullopt},
        {"doi: 10.12/x", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidDOI(c.text), c.valid) << c.text;
        EXPECT_EQ(doiString(c.text), c.found) << c.text;
    }
}

// True means wrong. Four to nine digits are accepted after the prefix: "10.123456789/x" has nine
// and passes, while three or ten fail. Something must follow the slash, and spaces and angle
// brackets are refused.
TEST(ReferenceText, DOIOfAPaper) {
    const std::pair<const char*, bool> cases[] = {
        {"10.1234/ABC-1", false},
        {"10.1234/abc-1", false},
        {"10.1002/(sici)1097-4636;x:y.z_1", false},
        {"10.123456789/x", false},
        {"10x1234/abc", false}, // any character may follow the 10
        {"", false},            // no DOI, so not a wrong one
        {"10.123/abc", true},   // three digits
        {"10.1234567890/abc", true},
        {"10.1234/", true},
        {"10.1234abc", true},
        {"doi:10.1234/abc", true},
        {"10.1234/a bc", true},
        {"10.1234/abc\n", true}, // the whole text must match
        {"10.1234/a<b>", true},
        {"S0140-6736(20)30183-5", true},
        {"jama.2020.1234", true},
    };
    for (const auto& [doi, invalid] : cases)
        EXPECT_EQ(doiIsInvalid(doi), invalid) << doi;
}

// Terms match without regard to case, but the text keeps its own spelling, so "p53" marks "P53".
// They are taken literally, not as patterns: "a+b" does not match "aab". Empty terms are skipped,
// and for "cell" and "cells" the shorter one, listed first, wins.
TEST(ReferenceText, Highlighting) {
    const struct {
        QString text;
        QStringList terms;
        QString html;
    } cases[] = {
        {"P53 and *p53* here", {"p53"}, "<strong>P53</strong> and *p53* here"},
        {"x marks", {"", "x"}, "<strong>x</strong> marks"},
        {"unchanged", {"", ""}, "unchanged"},
        {"unchanged", {}, "unchanged"},
        {"many cells", {"cell", "cells"}, "many <strong>cell</strong>s"},
        {"aab a+b", {"a+b"}, "aab <strong>a+b</strong>"},
        {"cost $5 (x)", {"$5 (x)"}, "cost <strong>$5 (x)</strong>"},
        {"Gene IL-6 and il-6", {"IL-6"}, "Gene <strong>IL-6</strong> and <strong>il-6</strong>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highlightingWithHTML(c.text, c.terms), c.html) << s(c.text);
    // A word that is already bold is not wrapped a second time.
    EXPECT_EQ(highlightingWithMarkdown("a **cell** and cell", {"cell"}), "a **cell** and **cell**");
    // "$0" in the text must come through as text and not be read as a reference to the match.
    EXPECT_EQ(highlightingWithMarkdown("$0 cost", {"cost"}), "$0 **cost**");
}

// One separator is chosen for the whole text. A comma with a space goes before a semicolon with a
// space, so "a, b; c" gives "a" and "b; c", and a semicolon with a space goes before a bare one.
// Text without a separator gives no keywords at all, not a list of one.
TEST(ReferenceText, KeywordsAndTags) {
    const struct {
        QString text;
        QStringList keywords;
    } cases[] = {
        {"a; b", {"a", "b"}},
        {"a;b; c", {"a;b", "c"}},
        {"a, b; c", {"a", "b; c"}},
        {"a,b", {"a", "b"}},
        {"single", {}},
        {"single;", {"single", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordsArray(c.text), c.keywords) << s(c.text);
    EXPECT_EQ(pipeSeparatedComponents(" a | |b|"), (QStringList{"a", "b"}));
    // Trimming takes tabs and no-break spaces but leaves line breaks in place.
    EXPECT_EQ(pipeSeparatedComponents("\ta\u00A0|\nb\n"), (QStringList{"a", "\nb\n"}));
    // Empty parts are dropped here, whereas keywordsArray keeps the empty one after "single;".
    EXPECT_TRUE(pipeSeparatedComponents("||").isEmpty());
    // Each space becomes its own hyphen, so a double space gives two.
    EXPECT_EQ(normalisedTag("long covid  study"), "#long-covid--study");
    // Just the angle brackets are escaped; the ampersand stays as it is.
    EXPECT_EQ(markdownSafe("<b>&</b>"), "&lt;b&gt;&&lt;/b&gt;");
}

// Letters after the first keep their case. A capital can be longer than its letter: "ß" becomes
// "Ss", so the result may grow.
TEST(ReferenceText, InitialCapitalised) {
    const std::pair<QString, QString> cases[] = {
        {"hello WORLD", "Hello WORLD"}, {"x", "X"}, {"", ""}, {"ßa", "Ssa"}, {"ß", "Ss"},
        {"éclair", "Éclair"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(initialCapitalised(in), out) << s(in);
}

// The cut needs a slash, then "page-" in lower case, then digits. That spares "front-page-news" in
// a thread's name and "page-two", and it takes a following anchor along with the page number while
// keeping the slash.
TEST(ReferenceText, CuttingAddresses) {
    const std::pair<const char*, const char*> pages[] = {
        {"https://forum.example/threads/some-thread.123/page-2",
         "https://forum.example/threads/some-thread.123/"},
        {"https://forum.example/threads/some-thread.123/page-12#post-5",
         "https://forum.example/threads/some-thread.123/"},
        {"https://forum.example/threads/front-page-news.123/",
         "https://forum.example/threads/front-page-news.123/"},
        {"https://forum.example/threads/front-page-news.123/page-3",
         "https://forum.example/threads/front-page-news.123/"},
        {"https://forum.example/threads/x.1/Page-2", "https://forum.example/threads/x.1/Page-2"},
        {"https://forum.example/threads/x.1/page-two",
         "https://forum.example/threads/x.1/page-two"},
    };
    for (const auto& [in, out] : pages)
        EXPECT_EQ(upToPage(in), out) << in;
    EXPECT_EQ(upToAnchor("https://a.org/x#y#z"), "https://a.org/x");
    EXPECT_EQ(upToAnchor("no anchor"), "no anchor");
}

// Titles are percent-encoded twice: "A%2520Title" is "A%20Title" once the query is read, and "A
// Title" after the second decoding. If that second step fails, as for "bad%zz" or a character cut
// short, the DOI becomes the link's text. The year is the first four characters of the date, so
// "202" gives none. Without a DOI there is no link, but the scheme of the incoming address is not
// checked.
TEST(ReferenceText, NoteLinkFromPaperLink) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"lumetra://?doi=10.1234/abc&title=A%2520Title&date=2020-01-01",
         "[A Title](lumetra://?doi=10.1234/abc) (2020)"},
        // The link's text has its ASCII punctuation escaped.
        {"lumetra://?doi=10.1234/abc", R"([10\.1234\/abc](lumetra://?doi=10.1234/abc))"},
        {"lumetra://?doi=10.1234/abc&date=202", R"([10\.1234\/abc](lumetra://?doi=10.1234/abc))"},
        {"lumetra://?doi=10.1234/abc&title=100%2525", R"([100\%](lumetra://?doi=10.1234/abc))"},
        {"lumetra://?doi=10.1234/abc&title=bad%25zz",
         R"([10\.1234\/abc](lumetra://?doi=10.1234/abc))"},
        {"lumetra://?doi=10.1234/abc&title=Caf%25C3",
         R"([10\.1234\/abc](lumetra://?doi=10.1234/abc))"},
        // A DOI holding "&", "#" or "%" stays one value in the link it gives.
        {"lumetra://?doi=10.1000/a%26b%23c%25d&title=T",
         "[T](lumetra://?doi=10.1000/a%26b%23c%25d)"},
        {"other://host?doi=1&title=T", "[T](lumetra://?doi=1)"},
        // A title can neither end the link early nor carry HTML: it stays the link's text.
        {"lumetra://?doi=10.1000/"
         "x&title=x%255D%2528https%253A%252F%252Fevil.example%2529%2520%255B",
         R"([x\]\(https\:\/\/evil\.example\) \[](lumetra://?doi=10.1000/x))"},
        {"lumetra://?doi=10.1000/x&title=%253Cimg%2520src%253D%2522%252Fa.png%2522%253E%2520%255C",
         R"([\<img src\=\"\/a\.png\"\> \\](lumetra://?doi=10.1000/x))"},
        {"lumetra://?title=T", std::nullopt},
        {"lumetra://", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(noteLinkFromLumetraURLString(in), out) << in;
}

// The link counts just at the start, after nothing more than white space and list or table marks,
// and its label may be in either case. The address ends at the first closing parenthesis, which
// has to be on the same line.
TEST(ReferenceText, NotesAndForumLinks) {
    const std::pair<const char*, std::optional<QString>> links[] = {
        {"- [S4ME](https://forum.example/t.1/)\nmore", "https://forum.example/t.1/"},
        {"[s4me](https://forum.example/t.2/) rest", "https://forum.example/t.2/"},
        {" \n|-[S4ME](x) (y)", "x"},
        {"Intro text\n\n[S4ME](https://forum.example/t.1/)", std::nullopt},
        {"[S4ME](no closing\n)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : links)
        EXPECT_EQ(initialS4MEMarkdownLink(in), out) << in;

    // Length alone makes real notes from 201 characters on. Shorter text qualifies through a
    // hyphen or hash followed by a space, which "-x #y" lacks.
    EXPECT_FALSE(containsRealNotes(QString(200, u'x')));
    EXPECT_TRUE(containsRealNotes(QString(201, u'x')));
    EXPECT_TRUE(containsRealNotes("a - b"));
    EXPECT_TRUE(containsRealNotes("## h"));
    EXPECT_FALSE(containsRealNotes("-x #y"));
    // Counted in characters: 150 accented letters are 300 UTF-16 units but 150 characters.
    EXPECT_FALSE(containsRealNotes(QString::fromUtf8("e\u0301").repeated(150)));

    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    EXPECT_EQ(numberOfOccurrencesOf("aaaa", "aa"), 2);
    EXPECT_EQ(numberOfOccurrencesOf("abc", "x"), 0);
}
