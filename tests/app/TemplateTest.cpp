/*
 * Checks the text and links made from a paper: template macros, internal links, PDF addresses,
 * shortened author lists and sharing text. fullPaper() builds one paper whose fields contain
 * characters that need escaping, and the tests expand it as it is or change single fields first.
 * Macro values are reached in two ways, as a table from templateMacroValues() and by expanding a
 * template, and both must agree.
 */
#include "Library.h"

#include "app/text/PaperLinks.h"
#include "app/text/TemplateExpander.h"

#include "basekit/DateFormatting.h"
#include "common/TemplateLiterals.h"

using app::Paper;

namespace {

const QDateTime published(QDate(2024, 3, 5), QTime(12, 0));
const QDateTime added(QDate(2024, 4, 1), QTime(8, 30));
const QDateTime readOn(QDate(2024, 4, 2), QTime(18, 15));

class Template : public Library {
protected:
    // A paywalled paper with every field set and awkward characters in its texts.
    Paper* fullPaper() {
        // The brackets and parentheses are there to be removed: {{TITLE}} yields the words without
        // them.
        Paper* made = paper(QStringLiteral("[Review] Cells (in vivo)"));
        made->setAuthors(QStringLiteral("Lee, Ann; Chen, Bo; Wu, Di"));
        made->setJournal(QStringLiteral("Biopreprints Weekly"));
        made->setPublicationDate(published);
        made->setDateAdded(added);
        made->setUrl(QUrl(QStringLiteral("https://example.org/a(1)[2]")));
        made->setPdfURL(QUrl(QStringLiteral("https://example.org/a.pdf")));
        made->setRead(true);
        // Added out of order, since the tag macros list them sorted without regard to case:
        // "a<b>", "alpha beta", "Zeta". The angle brackets must be escaped in the HTML list but
        // stay as they are in the hash tags, where the space turns into a hyphen.
        made->addTags({tag(QStringLiteral("Zeta")), tag(QStringLiteral("alpha beta")),
                       tag(QStringLiteral("a<b>"))});
        app::Supplementary* data = made->supplementaryData();
        data->setDoi(QStringLiteral("10.1000/x(1)y"));
        data->setPubMedID(QStringLiteral("123"));
        data->setPmcID(QStringLiteral("1234567"));
        data->setOpenAccess(false);
        data->setRating(3);
        data->setAbstract(QStringLiteral("Cells divide."));
        // Text that looks like a macro or a regular expression reference must come out untouched.
        // This fails if inserted values are scanned for macros again or used as a replacement
        // pattern.
        data->setNotes(QStringLiteral("Seen {{YEAR}} $1 \\1"));
        data->setReadDate(readOn);
        return made;
    }
};

TEST_F(Template, EveryMacroOfAFullPaperExpandsByteExactly) {
    const Paper* full = fullPaper();
    // The object ID is not known in advance, so the expected link is built from its URI by
    // swapping the scheme and adding the query.
    const QString objectLink =
        QString(full->objectID().uriRepresentation())
            .replace(QStringLiteral("x-coredata:"), QStringLiteral("lumetra:")) +
        QStringLiteral("?action=open&source=core-data");
    // The search term "cells" is matched without regard to case and marked up to suit the target:
    // asterisks in the title and abstract, a strong element in the HTML form. Parentheses and
    // square brackets are percent-encoded inside addresses, so "x(1)y" becomes "x%281%29y" there,
    // while {{DOI}} gives the identifier unchanged.
    const QList<std::pair<QString, QString>> cases = {
        {"{{JOURNAL}}", "Biopreprints Weekly"},
        {"{{YEAR}}", "2024"},
        {"{{DATE_ADDED}}", "Added " + basekit::shortDateString(added)},
        {"{{DATE_READ}}", basekit::shortDateAndTimeString(readOn)},
        {"{{PREPRINT}}", "[Preprint] "},
        {"{{OPEN_ACCESS}}", "Paywall"},
        {"{{TITLE}}", "Review **Cells** in vivo"},
        {"{{AUTHORS}}", "Lee, Ann; Chen, Bo; Wu, Di"},
        {"{{ABBREVIATED_AUTHORS}}", "Lee et al."},
        {"{{ABSTRACT}}", "**Cells** divide."},
        {"{{NOTES}}", "Seen {{YEAR}} $1 \\1"},
        {"{{NOTES_ABSTRACT}}",
         "<details><summary>Abstract</summary><abstract><br><strong>Cells</strong> "
         "divide.</abstract></details>\n"},
        {"{{NOTES_TAG_LIST}}", "<p class=\"tags\">a&lt;b&gt; | alpha beta | Zeta</p>"},
        {"{{HASH_TAGS}}", "#a<b> #alpha-beta #Zeta"},
        {"{{URL}}", "https://example.org/a%281%29%5B2%5D"},
        {"{{S4ME}}", "https://example.org/a%281%29%5B2%5D"},
        {"{{PDF_URL}}", "https://example.org/a.pdf"},
        {"{{PMC_URL}}", "https://pmc.ncbi.nlm.nih.gov/articles/PMC1234567/pdf"},
        {"{{PDF_PMC_URL}}", "https://pmc.ncbi.nlm.nih.gov/articles/PMC1234567/pdf"},
        {"{{PDF_SCI-HUB_URL}}", "https://sci-hub.se/pdf/10.1000/x%281%29y.pdf"},
        {"{{INTERNAL_URL}}", objectLink},
        {"{{RATING}}", "★★★"},
        {"{{DOI}}", "10.1000/x(1)y"},
        {"{{DOI_URL}}", "https://doi.org/10.1000/x%281%29y"},
        {"{{CITED_BY_URL}}",
         "https://pubmed.ncbi.nlm.nih.gov/?sort=date&linkname=pubmed_pubmed_citedin&from_uid=123"},
    };
    const QHash<QString, QString> values =
        app::templateMacroValues(*full, true, {QStringLiteral("cells")});
    // Ties the table above to the set of macros: adding a macro without a case for it fails here.
    EXPECT_EQ(values.size(), cases.size());
    for (const auto& [macro, expected] : cases) {
        EXPECT_EQ(app::expandTemplate(*full, macro, true, {QStringLiteral("cells")}), expected)
            << macro.toStdString();
        EXPECT_EQ(values.value(macro), expected) << macro.toStdString();
    }
    // With no search terms the title carries no asterisks.
    EXPECT_EQ(app::expandTemplate(*full, common::templates::defaultClipboardTemplate(), false, {}),
              QStringLiteral("Review Cells in vivo (2024)\nhttps://example.org/a%281%29%5B2%5D"));
}

TEST_F(Template, OnlyWellFormedKnownMacrosAreReplaced) {
    Paper* plain = paper(QStringLiteral("T"));
    plain->setPublicationDate(published);
    // Names must match exactly, in capitals and without inner spaces. With three braces the inner
    // pair still forms a macro, so one brace is left on either side. A paper without tags gives
    // nothing for the tag list, not an empty paragraph.
    const QList<std::pair<QString, QString>> cases = {
        {"{{title}} {{ TITLE }} {TITLE}", "{{title}} {{ TITLE }} {TITLE}"},
        {"{{UNKNOWN}}-{{TITLE}}", "{{UNKNOWN}}-T"},
        {"{{{TITLE}}}", "{T}"},
        {"{{TITLE}}{{YEAR}}", "T2024"},
        {"{{NOTES_TAG_LIST}}", ""},
        {"no macros", "no macros"},
    };
    for (const auto& [templateText, expected] : cases)
        EXPECT_EQ(app::expandTemplate(*plain, templateText, false, {}), expected)
            << templateText.toStdString();
    // Only the macros turn empty; the template's own parentheses and line break remain.
    plain->setPublicationDate(std::nullopt);
    EXPECT_EQ(app::expandTemplate(*plain, common::templates::defaultClipboardTemplate(), false, {}),
              QStringLiteral("T ()\n"));
}

TEST_F(Template, APaperWithoutFurtherDataGivesEmptyValues) {
    Paper* bare = paper();
    // Deleting the record clears the relationship at once, without a save, and the assertion below
    // confirms it before the values are read.
    context->deleteObject(bare->supplementaryData());
    ASSERT_EQ(bare->supplementaryData(), nullptr);
    // Gives {{PDF_PMC_URL}} something to fall back on, as there is no PMC address without an
    // identifier.
    bare->setPdfURL(QUrl(QStringLiteral("https://example.org/b.pdf")));
    const QHash<QString, QString> values = app::templateMacroValues(*bare, false, {});
    EXPECT_EQ(values.value("{{OPEN_ACCESS}}"), "Paywall");
    for (const char* macro : {"{{RATING}}", "{{DOI}}", "{{ABSTRACT}}", "{{NOTES}}", "{{DOI_URL}}",
                              "{{PMC_URL}}", "{{CITED_BY_URL}}", "{{PDF_SCI-HUB_URL}}"})
        EXPECT_EQ(values.value(macro), "") << macro;
    EXPECT_EQ(values.value("{{PDF_PMC_URL}}"), "https://example.org/b.pdf");
    // A link needs a DOI and a PubMed address needs its identifier; without them the result is
    // absent, not an empty address.
    EXPECT_FALSE(app::internalURL(*bare, true, true));
    EXPECT_FALSE(app::pubMedURL(*bare));
}

TEST_F(Template, PaperLinkEscapesTheDOIAndEncodesTheTitleTwice) {
    Paper* full = fullPaper();
    full->setTitle(QStringLiteral("A B"));
    // In the DOI each parenthesis gets a backslash, which is then encoded, so "(" becomes "%5C(".
    // The title is encoded twice: "A B" turns into "A%20B" and then "A%2520B".
    EXPECT_EQ(app::internalURL(*full, true, true),
              QStringLiteral("lumetra://?doi=10.1000/x%5C(1%5C)y&title=A%2520B&date=2024-03-05"));
    EXPECT_EQ(app::internalURL(*full, false, false),
              QStringLiteral("lumetra://?doi=10.1000/x%5C(1%5C)y"));
    // Left bare, "&" would end the doi parameter and "+" could be read as a space, so both must be
    // encoded.
    full->supplementaryData()->setDoi(QStringLiteral("10.1000/a&b+c"));
    full->setPublicationDate(std::nullopt);
    // The title is set but stays out because its flag is false. The date was asked for but is
    // missing, so its parameter is dropped entirely.
    EXPECT_EQ(app::internalURL(*full, false, true),
              QStringLiteral("lumetra://?doi=10.1000/a%26b%2Bc"));
}

TEST_F(Template, OpenAccessDecidesWhichPDFAddressComesFirst) {
    Paper* full = fullPaper();
    const QUrl pmcPDF(QStringLiteral("https://pmc.ncbi.nlm.nih.gov/articles/PMC1234567/pdf"));
    // The paper is not open access, so the PMC copy wins over its own PDF address. Setting the
    // flag reverses the choice.
    EXPECT_EQ(app::preferredPDFURL(*full), pmcPDF);
    full->supplementaryData()->setOpenAccess(true);
    EXPECT_EQ(app::preferredPDFURL(*full), full->pdfURL());
    full->supplementaryData()->setPmcID(QStringLiteral("PMC9"));
    // "PMC" is put in front of the stored identifier as it stands, hence the doubled prefix.
    EXPECT_EQ(app::pmcURL(*full),
              QUrl(QStringLiteral("https://pmc.ncbi.nlm.nih.gov/articles/PMCPMC9")));
    EXPECT_EQ(app::pubMedURL(*full), QUrl(QStringLiteral("https://pubmed.ncbi.nlm.nih.gov/123")));
}

TEST_F(Template, AuthorsAndSharingText) {
    // One author is kept as written and two are joined by "and". From three on, only the first
    // one's surname remains: the part before a comma, as in "Lee, Ann", or else the last word, so
    // "Smith J" yields "J".
    const QList<std::pair<QString, QString>> authors = {
        {"Ann Lee; Bo Chen", "Ann Lee and Bo Chen"},
        {"John Smith;Al Bo;C D", "Smith et al."},
        {"Smith J; B; C", "J et al."},
        {"Solo, Han", "Solo, Han"},
    };
    Paper* one = paper(QStringLiteral("a/b"));
    for (const auto& [text, expected] : authors) {
        one->setAuthors(text);
        EXPECT_EQ(app::abbreviatedAuthors(*one), expected) << text.toStdString();
    }
    one->setPublicationDate(published);
    one->setUrl(QUrl(QStringLiteral("https://example.org/x")));
    // The slash in the title becomes a hyphen in the shared text.
    EXPECT_EQ(app::sharingText(*one), QStringLiteral("a-b (2024)\nhttps://example.org/x\n"));
    // A missing title is replaced by "Untitled", and a missing date takes its parentheses with it,
    // unlike in the clipboard template.
    one->setTitle(std::nullopt);
    one->setPublicationDate(std::nullopt);
    EXPECT_EQ(app::sharingText(*one), QStringLiteral("Untitled\nhttps://example.org/x\n"));
}

} // namespace
