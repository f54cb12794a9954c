/*
 * Checks the field getters of JournalHTMLParser on small pages built from a head, a body and,
 * where it matters, an address. The tables fix which source wins when several are present and how
 * its text is cleaned. They also separate an empty source that ends the search, shown as "", from
 * one that is passed over, shown as the next source's value or "null". Addresses matter for the
 * journal, canonical address and PDF link, where the host can change the result.
 */
#include "PageHelpers.h"

#include <gtest/gtest.h>

using namespace citekit;
using namespace citekit::testing;

// The order of sources is the parser's, not the page's: citation_title beats an og:title that
// stands before it, and wkhealth_title beats an earlier dcterms.title. An empty citation_title
// still counts as found, so the title is "" and og:title is not read.
TEST(PageFieldsTest, Title) {
    // A journal suffix is cut once, so "X | Neurology | Neurology" keeps one. Entities are decoded
    // again after the HTML parser: &amp;amp; reaches the title code as &amp; and ends as &. A line
    // break with its indentation becomes one space, while other double or trailing spaces stay.
    const struct {
        QString head;
        // Only titles wholly in capitals are recased, so "Long COVID in adults" keeps its
        // capitals. Recasing raises a letter after a space, hyphen or digit but not after an
        // apostrophe, hence "2Nd" and "O'brien's".
        const char* expected;
    } cases[] = {
        {meta("citation_title", "Heart rate variability | Neurology"), "Heart rate variability"},
        {meta("citation_title", "X | Neurology Neuroimmunology &amp; Neuroinflammation"), "X"},
        {meta("citation_title", "X | Neurology | Neurology"), "X | Neurology"},
        {meta("citation_title", "A &amp;amp; B"), "A & B"},
        {meta("citation_title", "Heart\n      rate  variability "), "Heart rate  variability "},
        {meta("citation_title", "CHRONIC FATIGUE IN ADULTS"), "Chronic Fatigue In Adults"},
        {meta("citation_title", "LONG-TERM EFFECTS OF COVID-19"), "Long-Term Effects Of Covid-19"},
        {meta("citation_title", "O'BRIEN'S 2ND COHORT"), "O'brien's 2Nd Cohort"},
        {meta("citation_title", "Long COVID in adults"), "Long COVID in adults"},
        {meta("citation_title", "2024"), "2024"},
        {meta("citation_title", "") + "<meta property=\"og:title\" content=\"OG\">", ""},
        {"<meta property=\"og:title\" content=\"OG\">" + meta("citation_title", "Citation"),
         "Citation"},
        {meta("dcterms.title", "Terms") + meta("wkhealth_title", "Wk"), "Wk"},
        {"", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(page(c.head).title()).toStdString(), c.expected) << c.head.toStdString();
}

// A known preprint server gets a "Preprint: " prefix and a fixed spelling, found either by host or
// by journal name. Names match whole and without regard to case: "BIORXIV" matches, "bioRxiv
// preprints" does not. Other names pass unchanged.
TEST(PageFieldsTest, Journal) {
    const QUrl web("https://www.example.org/a");
    // A file address has no host, so a saved page can be recognised by host only through the
    // override.
    const QUrl capture = QUrl::fromLocalFile("/tmp/capture.html");
    const struct {
        // The host decides before the tags do: bioRxiv's www host gives the name even with an
        // empty head. The same domain without www is not matched, and the title "x" stands.
        QUrl url;
        JournalHTMLParser::Override host;
        QString head;
        const char* expected;
    } cases[] = {
        {QUrl("https://www.biorxiv.org/content/1"),
         {},
         meta("citation_journal_title", "bioRxiv"),
         "Preprint: BioRxiv"},
        {QUrl("https://WWW.BIORXIV.ORG/content/1"), {}, "", "Preprint: BioRxiv"},
        {web, {}, meta("citation_journal_title", "BIORXIV"), "Preprint: BioRxiv"},
        {web, {}, meta("citation_journal_title", "bioRxiv preprints"), "bioRxiv preprints"},
        {capture, QString("www.medrxiv.org"), meta("citation_journal_title", "x"),
         "Preprint: MedRxiv"},
        {QUrl("https://biorxiv.org/content/1"), {}, meta("citation_journal_title", "x"), "x"},
        {QUrl("https://www.nature.com/a"),
         {},
         meta("citation_journal_title", "Nature Medicine"),
         "Nature Medicine"},
        {QUrl("https://www.thelancet.com/a"),
         {},
         meta("citation_journal_title", "The Lancet"),
         "The Lancet"},
        {QUrl("https://www.nature.com/a"),
         {},
         meta("wkhealth_journal_title", "Communications"),
         "Communications"},
        {web, {}, "<meta property=\"og:site_name\" content=\"ARXIV.ORG\">", "Preprint: ArXiv"},
        {web, {}, "<meta property=\"og:site_name\" content=\"Frontiers\">", "Frontiers"},
        {web, {}, meta("wkhealth_journal_title", "Zenodo"), "Preprint: Zenodo"},
        {web, {}, meta("citation_journal_title", "SSRN"), "SSRN"},
        {web, {}, "", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(page(c.head, "", c.url, {}, c.host).journal()).toStdString(), c.expected)
            << c.head.toStdString();
}

// The short form is the name alone for one author, "and" between two, and "et al" after the first
// of three or more. It uses the part before a comma, so "Smith, John" and "Doe, Jane" become
// "Smith and Doe".
TEST(PageFieldsTest, AuthorsInFullAndShortForm) {
    const struct {
        // Lists are split at the semicolon alone. In "Smith J; Jones K" the second name keeps its
        // leading space, which gives two spaces once "; " is put between them. Whitespace with a
        // line break at the end of the list is dropped.
        QString head;
        // Names in the body come from spans whose class is "text surname"; "surname" alone is not
        // enough.
        QString body;
        // Repeated citation_authors tags count once, while repeated citation_author tags are
        // gathered. One empty citation_author falls back to author, but two empty ones already
        // form a list and give "; ". An empty author tag gives "null" without dc.Creator being
        // tried.
        const char* full;
        const char* abbreviated;
    } cases[] = {
        {meta("citation_authors", "Smith J; Jones K"), "", "Smith J;  Jones K",
         "Smith J and  Jones K"},
        {meta("citation_authors", "A;B;C"), "", "A; B; C", "A et al"},
        {meta("citation_authors", "A;B \n  "), "", "A; B", "A and B"},
        {meta("citation_authors", "First") + meta("citation_authors", "Second"), "", "First",
         "First"},
        {meta("citation_authors", "") + meta("citation_author", "Later"), "", "", ""},
        {meta("citation_author", "Smith, John") + meta("citation_author", "Doe, Jane") +
             meta("citation_author", "Roe, Richard"),
         "", "Smith, John; Doe, Jane; Roe, Richard", "Smith et al"},
        {meta("citation_author", "Smith, John") + meta("citation_author", "Doe, Jane"), "",
         "Smith, John; Doe, Jane", "Smith and Doe"},
        {meta("citation_author", "") + meta("author", "Fallback, A"), "", "Fallback, A",
         "Fallback"},
        {meta("citation_author", "") + meta("citation_author", "") + meta("author", "Not used"), "",
         "; ", " and "},
        {meta("author", "") + meta("dc.Creator", "Not used"), "", "null", "null"},
        {meta("wkhealth_authors", "A;B"), "", "A; B", "A and B"},
        {meta("wkhealth_authors", "A") + meta("wkhealth_authors", "B"), "", "A; B", "A and B"},
        {"", "<span class=\"text surname\">Smith</span><span class=\"text surname\">Jones</span>",
         "Smith; Jones", "Smith and Jones"},
        {"", "<span class=\"surname\">Smith</span>", "null", "null"},
        {"", "", "null", "null"},
    };
    for (const auto& c : cases) {
        // One parser serves both forms, so asking for the full list must not affect the short one.
        const JournalHTMLParser parser = page(c.head, c.body);
        EXPECT_EQ(shown(parser.authors(false)).toStdString(), c.full) << c.head.toStdString();
        EXPECT_EQ(shown(parser.authors()).toStdString(), c.abbreviated) << c.head.toStdString();
    }
}

// The four getters treat an empty tag differently: an empty abstract or DOI is returned as "",
// while an empty citation_pmid gives "null".
TEST(PageFieldsTest, AbstractDoiKeywordsAndPubMedId) {
    const struct {
        QString head;
        // The og:description wins over description, and an empty citation_abstract also keeps
        // description from being read.
        const char* abstract;
        // A lower-case "doi:" is removed once. With "DOI:" or a doubled prefix the rest does not
        // start as a DOI and the value is refused. A dc.identifier counts only when its scheme is
        // doi.
        const char* doi;
        // Several tags are joined with ", ", but within a single tag ", " is turned into "; ". A
        // value that already uses semicolons stays as it is.
        const char* keywords;
        // The value is not checked for digits, so "PMC1" comes back as written.
        const char* pubMedID;
    } cases[] = {
        {"<meta property=\"og:description\" content=\"A &amp;lt; B\">" + meta("description", "D"),
         "A < B", "null", "null", "null"},
        {meta("citation_abstract", "") + meta("description", "D"), "", "null", "null", "null"},
        {meta("citation_doi", "doi:10.1000/xyz123") + meta("citation_pmid", "12345678"), "null",
         "10.1000/xyz123", "null", "12345678"},
        {meta("citation_doi", "DOI:10.1000/xyz123") + meta("citation_pmid", ""), "null", "null",
         "null", "null"},
        {meta("publication_doi", "doi:doi:10.1000/x") + meta("citation_pmid", "PMC1"), "null",
         "null", "null", "PMC1"},
        {meta("dc.identifier", "10.1000/plain"), "null", "null", "null", "null"},
        {"<meta name=\"dc.identifier\" scheme=\"doi\" content=\"doi:10.1000/s\">", "null",
         "10.1000/s", "null", "null"},
        {meta("citation_doi", "") +
             "<meta property=\"og:url\" content=\"https://x.org/doi/10.1000/u\">",
         "null", "", "null", "null"},
        {meta("citation_keywords", "fatigue") + meta("citation_keywords", "exercise") +
             meta("citation_keywords", "sleep"),
         "null", "null", "fatigue, exercise, sleep", "null"},
        {meta("citation_keywords", "fatigue, exercise, sleep"), "null", "null",
         "fatigue; exercise; sleep", "null"},
        {meta("citation_keywords", "fatigue;exercise") + meta("keywords", "other"), "null", "null",
         "fatigue;exercise", "null"},
        {meta("keywords", "a, b"), "null", "null", "a; b", "null"},
    };
    for (const auto& c : cases) {
        const JournalHTMLParser parser = page(c.head);
        SCOPED_TRACE(c.head.toStdString());
        EXPECT_EQ(shown(parser.abstract()).toStdString(), c.abstract);
        EXPECT_EQ(shown(parser.doi()).toStdString(), c.doi);
        EXPECT_EQ(shown(parser.keywords()).toStdString(), c.keywords);
        EXPECT_EQ(shown(parser.pubMedID()).toStdString(), c.pubMedID);
    }
}

// Publishers put identifiers of their own under the DOI names; the next source is read then.
TEST(PageFieldsTest, DoiSkipsValuesThatAreNoDoi) {
    // The %1 is filled by arg(), giving each row its own identifier.
    const QString dcDoi = "<meta name=\"dc.identifier\" scheme=\"doi\" content=\"%1\">";
    const QString ogURL = "<meta property=\"og:url\" content=\"https://x.org/doi/full/%1\">";
    // The sources are tried as citation_doi, publication_doi, dc.identifier, then the page
    // address. The digits after "10." matter: 10.1/s and 10.12/u are refused, 10.1000/u is taken.
    // The row with a leading space names the same DOI in both tags, so it passes whichever of them
    // is read.
    const std::pair<QString, const char*> cases[] = {
        {meta("citation_doi", "10.1000/a") + meta("publication_doi", "10.1000/b"), "10.1000/a"},
        {meta("citation_doi", "S0140-6736(20)30183-5") +
             meta("publication_doi", "doi:10.1016/S0140-6736(20)30183-5"),
         "10.1016/S0140-6736(20)30183-5"},
        {meta("citation_doi", "jama.2020.1") + meta("publication_doi", "12345") +
             dcDoi.arg("10.1001/jama.2020.1"),
         "10.1001/jama.2020.1"},
        {meta("citation_doi", " 10.1000/xyz123") + ogURL.arg("10.1000/xyz123"), "10.1000/xyz123"},
        {meta("citation_doi", "123") + meta("publication_doi", "x") + dcDoi.arg("10.1/s") +
             ogURL.arg("10.1000/u"),
         "10.1000/u"},
        {meta("citation_doi", "123") + ogURL.arg("10.12/u"), "null"},
        {meta("citation_doi", "123"), "null"},
    };
    for (const auto& [head, doi] : cases)
        EXPECT_EQ(shown(page(head).doi()).toStdString(), doi) << head.toStdString();
}

// The DOI here has no tag of its own and comes out of the canonical address. When that address is
// withheld, as for PubMed, the DOI is "null" too, although og:url contains one.
TEST(PageFieldsTest, CanonicalAddressAndTheDoiInIt) {
    const QUrl web("https://www.example.org/a");
    const QString ogFull =
        "<meta property=\"og:url\" content=\"https://x.org/doi/full/10.1000/xyz123\">";
    const struct {
        QUrl url;
        // The override has the same effect as a real host: a saved PubMed page is refused just
        // like the live one.
        JournalHTMLParser::Override host;
        QString head;
        // An og:url wins over the canonical link unless it is unusable, as with a space in it or
        // no path at all; a lone "/" is path enough. The port is dropped while query and fragment
        // stay, and a relative link is returned unresolved.
        const char* canonical;
        // The DOI may follow other path segments, as in /doi/a&b/10.5555/q, but 10.55/q has too
        // few digits after "10." to count.
        const char* doi;
    } cases[] = {
        {web, {}, ogFull, "https://x.org/doi/full/10.1000/xyz123", "10.1000/xyz123"},
        {web,
         {},
         ogFull + "<link rel=\"canonical\" href=\"https://x.org/link\">",
         "https://x.org/doi/full/10.1000/xyz123",
         "10.1000/xyz123"},
        {web,
         {},
         "<meta property=\"og:url\" content=\"https://x.org/a b\"><link rel=\"canonical\" "
         "href=\"https://x.org/article/1\">",
         "https://x.org/article/1",
         "null"},
        {web,
         {},
         "<meta property=\"og:url\" content=\"https://x.org:8443/article/1?q=1#f\">",
         "https://x.org/article/1?q=1#f",
         "null"},
        {web, {}, "<meta property=\"og:url\" content=\"https://x.org\">", "null", "null"},
        {web,
         {},
         "<meta property=\"og:url\" content=\"https://x.org/\">",
         "https://x.org/",
         "null"},
        {web, {}, "<link rel=\"canonical\" href=\"/article/123\">", "/article/123", "null"},
        {web,
         {},
         "<link rel=\"canonical\" href=\"https://x.org/doi/a&amp;amp;b/10.5555/q\">",
         "https://x.org/doi/a&b/10.5555/q",
         "10.5555/q"},
        {web,
         {},
         "<link rel=\"canonical\" href=\"https://x.org/doi/full/10.55/q\">",
         "https://x.org/doi/full/10.55/q",
         "null"},
        {QUrl("https://pubmed.ncbi.nlm.nih.gov/123/"), {}, ogFull, "null", "null"},
        {QUrl::fromLocalFile("/tmp/c.html"), QString("pubmed.ncbi.nlm.nih.gov"), ogFull, "null",
         "null"},
    };
    for (const auto& c : cases) {
        const JournalHTMLParser parser = page(c.head, "", c.url, {}, c.host);
        SCOPED_TRACE(c.head.toStdString());
        EXPECT_EQ(shown(parser.canonicalURL()).toStdString(), c.canonical);
        EXPECT_EQ(shown(parser.doi()).toStdString(), c.doi);
    }
}

// Meta tags are returned almost as written, even when relative, whereas addresses built from links
// or JSON are completed with the page's own scheme and host. A tag that is no valid address, such
// as "bad url", gives way to wkhealth_pdf_url.
TEST(PageFieldsTest, PdfLinkRulesInOrder) {
    const QUrl web("https://publisher.example.org/article/1");
    // The address is put together from path, pii and pdfExtension, here /articles/ABC123/pdf, with
    // download=true added as the query.
    const QString json = "<script type=\"application/json\">{\"article\": {\"pdfDownload\": "
                         "{\"urlMetadata\": {\"path\": \"articles\", \"pii\": \"ABC123\", "
                         "\"pdfExtension\": \"/pdf\"}}}}</script>";
    // The query in this address must vanish: the result inserts pdf after /doi/ and carries
    // download=true in place of x=1.
    const QString sageOG = "<meta property=\"og:url\" content=\"https://journals.sagepub.com/doi/"
                           "10.1177/0123456789?x=1\">";
    const struct {
        QUrl url;
        // The change from /doi/pdf/ to /doi/pdfdirect/ depends on the host, so the second row
        // keeps the same path on another host unchanged.
        QString head;
        // A link that ends in /pdf is preferred to an earlier one with a query, which is used only
        // when nothing better exists. A file name ending in .pdf is not enough. Of two JSON
        // scripts the first is used, and a numeric pii or a top-level array gives "null".
        QString body;
        const char* expected;
    } cases[] = {
        {web, meta("citation_pdf_url", "https://onlinelibrary.wiley.com/doi/pdf/10.1002/abc.123"),
         "", "https://onlinelibrary.wiley.com/doi/pdfdirect/10.1002/abc.123"},
        {web, meta("citation_pdf_url", "https://other.example.com/doi/pdf/10.1002/abc.123"), "",
         "https://other.example.com/doi/pdf/10.1002/abc.123"},
        {web, meta("citation_pdf_url", "https://x.org/f.pdf?a=1&amp;amp;b=2"), "",
         "https://x.org/f.pdf?a=1&b=2"},
        {web, meta("citation_pdf_url", "/relative/f.pdf"), "", "/relative/f.pdf"},
        {web,
         meta("citation_pdf_url", "bad url") + meta("wkhealth_pdf_url", "https://x.org/wk.pdf"), "",
         "https://x.org/wk.pdf"},
        {web, "", "<a href=\"/doi/full/10.1000/x\">f</a><a href=\"/doi/pdf/10.1000/x\">p</a>",
         "https://publisher.example.org/doi/pdf/10.1000/x"},
        {web, "", "<a href=\"/article/123/pdf?download=1\">q</a><a href=\"/article/123/pdf\">p</a>",
         "https://publisher.example.org/article/123/pdf"},
        {web, "", "<a href=\"/x/doi/pdf/10.1/y\">c</a>",
         "https://publisher.example.org/x/doi/pdf/10.1/y"},
        {web, "", "<a href=\"/article/123/pdf?download=1\">q</a>",
         "https://publisher.example.org/article/123/pdf?download=1"},
        {web, "", "<a href=\"/files/paper.pdf\">f</a>", "null"},
        {QUrl("https://journals.sagepub.com/doi/10.1177/0123456789"), sageOG, "",
         "https://journals.sagepub.com/doi/pdf/10.1177/0123456789?download=true"},
        {web,
         "<meta property=\"og:url\" content=\"https://other.example.com/doi/10.1177/0123456789\">",
         "", "null"},
        {web, "", json + QString(json).replace("ABC123", "LATER"),
         "https://publisher.example.org/articles/ABC123/pdf?download=true"},
        {QUrl::fromLocalFile("/tmp/capture.html"), "", json,
         "file:///articles/ABC123/pdf?download=true"},
        {web, "",
         "<script type=\"application/json\">{\"article\": {\"pdfDownload\": {\"urlMetadata\": "
         "{\"path\": \"a\", \"pii\": 5, \"pdfExtension\": \"/pdf\"}}}}</script>",
         "null"},
        {web, "", "<script type=\"application/json\">[1]</script>", "null"},
        {web, "", "", "null"},
    };
    // Head and body are both printed on failure, since many rows leave one of them empty.
    for (const auto& c : cases)
        EXPECT_EQ(shown(page(c.head, c.body, c.url).pdfURL()).toStdString(), c.expected)
            << c.head.toStdString() << c.body.toStdString();
}
