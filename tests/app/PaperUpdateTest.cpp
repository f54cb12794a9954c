/*
 * Checks what a stored paper takes over from a journal page and what it keeps. Pages are built in
 * memory from a few head tags and an address, then handed to update() on a paper whose fields were
 * set beforehand, and the fields are read back. Other tests ask the address and metadata rules
 * directly, or let updateMetadata() read a page from disk. The cleaning settings live in the user
 * defaults, which outlast a single test, so the fixture removes them.
 */
#include "Library.h"

#include "citekit/JournalHTMLParser.h"
#include "citekit/URLError.h"
#include "common/ReferenceURLs.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "scrubkit/AbstractSanitiser.h"

#include <QFile>

using app::Paper;
using citekit::JournalHTMLParser;

namespace {

// Both values are filled in by one call, so a %1 inside the content is not replaced in turn.
// Nothing is escaped: a double quote in an argument would end the attribute early.
QString meta(const QString& name, const QString& content) {
    return QStringLiteral("<meta name=\"%1\" content=\"%2\">").arg(name, content);
}

JournalHTMLParser pageAt(const QUrl& address, const QString& head) {
    return JournalHTMLParser::fromData(
        ("<html><head>" + head + "</head><body></body></html>").toUtf8(), address);
}

const QUrl journalPage("https://journal.example.org/article/1");
const QUrl doiLink("https://doi.org/10.1000/abc123");
const QUrl pubMedLink("https://pubmed.ncbi.nlm.nih.gov/33445566/");

} // namespace

class PaperUpdate : public Library {
protected:
    // Runs also when an assertion ends a test early. Without it, the author setting switched on by
    // one test would change the authors that later tests get from update().
    ~PaperUpdate() override {
        for (const QString& key : {common::settings::automaticallySanitiseAbstract(),
                                   common::settings::automaticallySanitiseAuthors()})
            platform::UserDefaults::standard().removeObject(key);
    }
    // A dash stands for no value, so a missing text and an empty one compare differently.
    static QString shown(const std::optional<QString>& text) { return text.value_or("-"); }
    static QString shown(const std::optional<QUrl>& url) { return url ? url->toString() : "-"; }
};

// Title, journal, date and keywords from the page replace stored ones, while a stored DOI or
// PubMed ID wins over the page: with 10.1000/old1 stored, the page's 10.1000/new1 is ignored. What
// the page lacks leaves the stored value alone.
TEST_F(PaperUpdate, APageFillsWhatItYieldsAndKeepsStoredIdentifiers) {
    const QString full = meta("citation_title", "Title") + meta("citation_journal_title", "J") +
                         meta("citation_author", "Doe, Jane") +
                         meta("citation_doi", "10.1000/new1") + meta("citation_pmid", "222") +
                         meta("citation_keywords", "a") + meta("citation_keywords", "b") +
                         meta("citation_pdf_url", "https://journal.example.org/a.pdf") +
                         meta("citation_abstract", "Abstract: Some text.") +
                         meta("citation_publication_date", "2019-02-03");
    const struct {
        const char* name;
        QString head;
        const char* storedDOI; // "" for none
        const char* storedPubMedID;
        const char* doi; // expected afterwards
        const char* pubMedID;
        const char* title;
        bool openAccess;
        bool fromPage; // journal, date and keywords taken from the page, else kept
    } cases[] = {
        {"everything new", full, "", "", "10.1000/new1", "222", "Title", false, true},
        {"identifiers stay", full, "10.1000/old1", "111", "10.1000/old1", "111", "Title", false,
         true},
        {"nothing on the page", "<title>x</title>", "", "", "-", "-", "stored title", true, false},
        {"a DOI the paper would call invalid", meta("citation_doi", "10.123/x"), "", "", "-", "-",
         "stored title", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Paper* subject = paper(QStringLiteral("stored title"));
        app::Supplementary* data = subject->supplementaryData();
        // An empty string's first character is its terminator, so these conditions leave the
        // identifier unset instead of storing an empty one.
        if (*row.storedDOI) data->setDoi(QString::fromUtf8(row.storedDOI));
        if (*row.storedPubMedID) data->setPubMedID(QString::fromUtf8(row.storedPubMedID));
        data->setOpenAccess(true);
        subject->setJournal(QStringLiteral("stored journal"));
        // Noon UTC stays within the year 2000 even when the date is read in a zone twelve hours
        // behind.
        subject->setPublicationDate(QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC));
        data->setKeywords(QStringLiteral("stored"));
        subject->update(pageAt(journalPage, row.head));
        EXPECT_EQ(shown(subject->journal()), row.fromPage ? "J" : "stored journal");
        EXPECT_EQ(subject->publicationDate()->date().year(), row.fromPage ? 2019 : 2000);
        EXPECT_EQ(shown(data->keywords()), row.fromPage ? "a, b" : "stored");
        EXPECT_EQ(shown(data->doi()), QString::fromUtf8(row.doi));
        EXPECT_EQ(shown(data->pubMedID()), QString::fromUtf8(row.pubMedID));
        EXPECT_EQ(shown(subject->title()), QString::fromUtf8(row.title));
        EXPECT_EQ(data->openAccess(), row.openAccess); // a PDF link turns it off
    }
}

// A stored DOI link is replaced by an acceptable canonical address; failing that, it is dropped
// once a DOI is known, from the page or stored before, and otherwise kept. An ordinary article
// address gives way to a canonical one too, but not to one on the PubMed host, nor to a file or
// ftp address.
TEST_F(PaperUpdate, AResolverOrPubMedAddressGivesWayOnlyToAnArticleAddressOrADOI) {
    const QString canonical = "<link rel=\"canonical\" href=\"https://journal.example.org/a/9\">";
    const struct {
        const char* name;
        QUrl stored;
        QUrl page; // where the page was read
        QString head;
        const char* storedDOI;
        // A dash here means that update() removed the stored address.
        const char* url; // expected afterwards
    } cases[] = {
        {"DOI link, page without canonical link, DOI on the page", doiLink, journalPage,
         meta("citation_doi", "10.1000/abc123"), "", "-"},
        {"DOI link, nothing on the page, DOI stored", doiLink, journalPage, "", "10.1000/abc123",
         "-"},
        {"DOI link, nothing on the page, no DOI", doiLink, journalPage, "", "",
         "https://doi.org/10.1000/abc123"},
        {"HEAD-only fetch of a PubMed page", pubMedLink, pubMedLink, "", "",
         "https://pubmed.ncbi.nlm.nih.gov/33445566/"},
        {"DOI link, canonical article link", doiLink, journalPage, canonical, "",
         "https://journal.example.org/a/9"},
        {"article address, canonical link", journalPage, journalPage, canonical, "",
         "https://journal.example.org/a/9"},
        {"article address, nothing on the page", journalPage, journalPage, "", "",
         "https://journal.example.org/article/1"},
        {"canonical link on PubMed is not taken", journalPage, journalPage,
         "<link rel=\"canonical\" href=\"https://pubmed.ncbi.nlm.nih.gov/1/\">", "",
         "https://journal.example.org/article/1"},
        {"canonical link on a PubMed subdomain is an article page", doiLink, journalPage,
         "<link rel=\"canonical\" href=\"https://www.pubmed.ncbi.nlm.nih.gov/1/\">", "",
         "https://www.pubmed.ncbi.nlm.nih.gov/1/"},
        {"a local file named by the page is not taken", journalPage, journalPage,
         "<link rel=\"canonical\" href=\"file://etc/passwd\">", "",
         "https://journal.example.org/article/1"},
        {"nor another scheme", journalPage, journalPage,
         meta("og:url", "ftp://journal.example.org/a/9"), "",
         "https://journal.example.org/article/1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Paper* subject = paper();
        // The page's own address is no replacement: a paper holding the DOI link and updated from
        // journalPage, with nothing in the head and no DOI, keeps the DOI link.
        subject->setUrl(row.stored);
        if (*row.storedDOI) subject->supplementaryData()->setDoi(QString::fromUtf8(row.storedDOI));
        subject->update(pageAt(row.page, row.head));
        EXPECT_EQ(shown(subject->url()), QString::fromUtf8(row.url));
    }
}

TEST_F(PaperUpdate, AddressesOnTheResolverAndPubMedHostsAreNoArticlePages) {
    const struct {
        const char* url;
        bool article;
    } cases[] = {
        {"https://doi.org/10.1/x", false},
        {"https://dx.doi.org/10.1/x", false},
        {"https://pubmed.ncbi.nlm.nih.gov/1/", false},
        {"http://pubmed.ncbi.nlm.nih.gov/1/", false}, // the host decides, not the scheme
        {"https://www.ncbi.nlm.nih.gov/pubmed/1", true},
        {"https://journal.example.org/1", true},
        {"file:///tmp/page.html", false}, // no host
        {"file://etc/passwd", false},     // a host, but not a web page
        {"ftp://journal.example.org/1", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(common::urls::isArticlePageURL(QUrl(QString::fromUtf8(row.url))), row.article)
            << row.url;
}

TEST_F(PaperUpdate, TheAbstractIsAlwaysPreparedAndAuthorsCleanedOnlyWhenAsked) {
    const JournalHTMLParser page =
        pageAt(journalPage, meta("citation_author", "JOAN AN") +
                                meta("citation_abstract", "Abstract: <b>Text</b> here."));
    const QString raw = page.abstract().value();
    // The expectation is built with the sanitiser itself, pre-processing first, so it follows any
    // change in the cleaning rules.
    const QString prepared =
        scrubkit::AbstractSanitiser::postProcess(scrubkit::AbstractSanitiser::preProcess(raw));
    // If preparation changed nothing, the comparison below would pass even for an abstract stored
    // raw.
    ASSERT_NE(prepared, raw);
    Paper* plain = paper();
    plain->update(page);
    EXPECT_EQ(plain->authors(), QStringLiteral("JOAN AN"));
    EXPECT_EQ(plain->supplementaryData()->abstract(), prepared);

    // The destructor removes this setting; the paper above was updated while it was unset.
    platform::UserDefaults::standard().set(common::settings::automaticallySanitiseAuthors(), true);
    Paper* cleaned = paper();
    cleaned->update(page);
    EXPECT_EQ(cleaned->authors(), QStringLiteral("Joan An"));
}

// Any one of DOI, PubMed ID, authors or abstract suffices; title, journal, date and address
// together do not. A DOI set to an empty text counts as none.
TEST_F(PaperUpdate, ArticleMetadataIsAnIdentifierAnAuthorOrAnAbstract) {
    const struct {
        const char* name;
        std::function<void(Paper*)> set;
        bool has;
    } cases[] = {
        {"title, journal and date only",
         [](Paper* p) {
             p->setJournal(QStringLiteral("J"));
             p->setPublicationDate(QDateTime::currentDateTimeUtc());
             p->setUrl(journalPage);
         },
         false},
        {"empty DOI", [](Paper* p) { p->supplementaryData()->setDoi(QString()); }, false},
        {"DOI", [](Paper* p) { p->supplementaryData()->setDoi(QStringLiteral("10.1/x")); }, true},
        {"PubMed ID", [](Paper* p) { p->supplementaryData()->setPubMedID("1"); }, true},
        {"authors", [](Paper* p) { p->setAuthors(QStringLiteral("Doe, J")); }, true},
        {"abstract", [](Paper* p) { p->supplementaryData()->setAbstract("Text"); }, true},
    };
    for (const auto& row : cases) {
        Paper* subject = paper();
        row.set(subject);
        EXPECT_EQ(subject->hasArticleMetadata(), row.has) << row.name;
    }
}

// There are three outcomes: false without any address, an exception for an address that is no
// local file, and true after a file was read.
TEST_F(PaperUpdate, UpdatingFromAFileReadsOnlyLocalFiles) {
    Paper* subject = paper();
    EXPECT_FALSE(subject->updateMetadata()); // no address at all

    subject->setUrl(journalPage);
    EXPECT_THROW(subject->updateMetadata(), citekit::URLError);
    EXPECT_EQ(subject->title(), QStringLiteral("A paper"));

    const QString path = testsupport::homeFolder() + "/update-" +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + ".html";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        ("<html><head>" + meta("citation_title", "From a file") + "</head></html>").toUtf8());
    // Writes are buffered, so the file must be closed before updateMetadata() reads it through its
    // path.
    file.close();
    // The address passed in takes precedence over the stored web address, which would throw as
    // above.
    EXPECT_TRUE(subject->updateMetadata(QUrl::fromLocalFile(path)));
    EXPECT_EQ(subject->title(), QStringLiteral("From a file"));
    QFile::remove(path);
}
