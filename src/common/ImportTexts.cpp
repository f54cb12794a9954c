/*
 * Defines the fixed texts of the reference import as functions that hand out references to shared
 * strings, all written through one macro that is undefined again at the end.
 */
#include "common/ImportTexts.h"

namespace common::texts {

// A function-local static is set up at its first call, even when several threads call at once, so
// no text depends on the start-up order of other globals.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

LUMETRA_TEXT(duplicatesTagLabel, "\u26A0\uFE0FDuplicates")
LUMETRA_TEXT(willUpdateTagLabel, "\U0001F7E2 Will Update")
LUMETRA_TEXT(noArticleMetadataMessage, "Couldn\u2019t read the article")
LUMETRA_TEXT(noArticleMetadataInformation,
             "Lumetra couldn\u2019t find article details on this page. If it was still loading or "
             "showing a verification check, wait for it to finish, then click the Lumetra button "
             "again.")

LUMETRA_TEXT(pageNotFetched, "The page could not be fetched: %1")
LUMETRA_TEXT(onePageNotFetched, "\u26A0 1 page could not be fetched")
LUMETRA_TEXT(pagesNotFetchedCount, "\u26A0 %1 pages could not be fetched")

LUMETRA_TEXT(choosePubMedCSVFile, "Choose PubMed CSV File")
LUMETRA_TEXT(pubMedDryRun, "Dry run: only tag the papers that would change")
LUMETRA_TEXT(openPubMedFolder, "Open PMC Folder")

LUMETRA_TEXT(unableToImportPDFs, "Unable to Import PDFs")
LUMETRA_TEXT(unreadablePDFsFollow, "These files could not be read or downloaded as PDFs:\n%1")

#undef LUMETRA_TEXT

} // namespace common::texts
