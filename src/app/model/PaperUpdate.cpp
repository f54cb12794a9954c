/*
 * Copies what a parsed journal page offers into a paper and its supplementary data. A value the
 * parser does not find leaves the stored one as it was; the DOI and PubMed ID are filled only
 * while empty. updateMetadata chooses the page to read, has it parsed and hands the parser to
 * update. hasArticleMetadata only reads, and tells whether a DOI, PubMed ID, author list or
 * abstract is present.
 */
#include "app/model/Paper.h"

#include "app/model/Supplementary.h"

#include "citekit/JournalHTMLParser.h"
#include "common/ReferenceText.h"
#include "common/ReferenceURLs.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "scrubkit/AbstractSanitiser.h"
#include "scrubkit/AuthorList.h"
#include "storagekit/Loggers.h"

namespace app {

namespace {

bool isEmpty(const std::optional<QString>& text) {
    return !text || text->isEmpty();
}

} // namespace

void Paper::update(const citekit::JournalHTMLParser& parser) {
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    Supplementary* data = supplementaryData();

    if (std::optional<QString> value = parser.journal()) setJournal(value);
    if (std::optional<QString> value = parser.title()) setTitle(value);
    if (std::optional<QString> value = parser.authors(false)) {
        if (defaults.boolForKey(common::settings::automaticallySanitiseAuthors()))
            value = scrubkit::sanitisedAuthors(*value);
        setAuthors(value);
    }
    if (std::optional<QDateTime> value = parser.publicationDate()) setPublicationDate(value);

    // A resolver or PubMed address is only a way to the article; it gives way to the article's
    // own address, or (further down) to a DOI that leads to the page again.
    const std::optional<QUrl> canonical = parser.canonicalURL();
    const bool gotArticleURL = canonical && common::urls::isArticlePageURL(*canonical);
    // Read before setUrl below, because the last step must judge the address the paper had on
    // entry.
    const std::optional<QUrl> stored = url();
    const bool storedIsWayIn = stored && !common::urls::isArticlePageURL(*stored);
    if (gotArticleURL) setUrl(canonical);

    if (std::optional<QUrl> value = parser.pdfURL()) {
        setPdfURL(value);
        // The download from this link turns it back on when it succeeds.
        if (data) data->setOpenAccess(false);
    }
    if (data) {
        if (const std::optional<QString> value = parser.abstract()) {
            const scrubkit::AbstractSanitiser sanitiser;
            // preProcess and postProcess run on every abstract; the setting governs only the
            // replacements between them.
            QString text = scrubkit::AbstractSanitiser::preProcess(*value);
            if (defaults.boolForKey(common::settings::automaticallySanitiseAbstract()))
                text = sanitiser.automaticallyReplace(text);
            data->setAbstract(scrubkit::AbstractSanitiser::postProcess(text));
        }
        // A stored DOI is kept, and a parsed one is taken only if it passes the validity check.
        if (isEmpty(data->doi())) {
            const std::optional<QString> value = parser.doi();
            if (value && common::isValidDOI(*value)) data->setDoi(value);
        }
        if (isEmpty(data->pubMedID())) {
            if (const std::optional<QString> value = parser.pubMedID()) data->setPubMedID(value);
        }
        if (const std::optional<QString> value = parser.keywords()) data->setKeywords(value);
    }
    // Runs after the DOI step so that a DOI found on this very page counts. Example: a stored
    // PubMed address, no article address and a new valid DOI leave the paper without an address;
    // with no DOI the PubMed address stays, as the only way back to the article.
    if (storedIsWayIn && !gotArticleURL && data && !isEmpty(data->doi())) setUrl(std::nullopt);

    storagekit::log::coreData().log(
        "Updated: " + platform::quotedForLog(description(), platform::logQuoteLength));
}

bool Paper::hasArticleMetadata() const {
    const Supplementary* data = supplementaryData();
    if (data && !isEmpty(data->doi())) return true;
    if (data && !isEmpty(data->pubMedID())) return true;
    if (!isEmpty(authors())) return true;
    return data && !isEmpty(data->abstract());
}

bool Paper::updateMetadata(const std::optional<QUrl>& fileURL) {
    // A given file wins over the paper's own address. False means only that there was neither;
    // what the page yielded is not reported.
    const std::optional<QUrl> source = fileURL ? fileURL : url();
    if (!source) return false;
    update(citekit::JournalHTMLParser::fromFile(*source));
    return true;
}

} // namespace app
