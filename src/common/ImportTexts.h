#pragma once

#include <QString>

// Texts of the reference import that the user sees. Each text is made once, on first use.
namespace common::texts {

// The label of the one tag that gathers papers sharing a DOI, PubMed ID or article address:
// U+26A0 U+FE0F and "Duplicates", 16 bytes in UTF-8.
const QString& duplicatesTagLabel(); // "⚠️Duplicates"
// The tag a dry run of the PubMed CSV import puts on the papers it would change: U+1F7E2, a
// space and "Will Update".
const QString& willUpdateTagLabel(); // "🟢 Will Update"

// The alert after a browser capture that held no article details.
const QString& noArticleMetadataMessage();     // "Couldn’t read the article"
const QString& noArticleMetadataInformation(); // what to do next

// The alert after an import of PDF files some of which gave no paper.
const QString& unableToImportPDFs();   // "Unable to Import PDFs"
const QString& unreadablePDFsFollow(); // "These files could not be read as PDFs:\n%1"

// A paper whose page could not be loaded: its mark's tip, and the library window's status line
// while the import that met the failures is the latest.
const QString& pageNotFetched();       // "The page could not be fetched: %1"
const QString& onePageNotFetched();    // "⚠ 1 page could not be fetched"
const QString& pagesNotFetchedCount(); // "⚠ %1 pages could not be fetched"

// The panel in which the user picks NCBI's PMC-ids file, and its accessory.
const QString& choosePubMedCSVFile(); // "Choose PubMed CSV File"
const QString& pubMedDryRun();        // the check box: mark the papers a real run would change
const QString& openPubMedFolder();    // the button opening NCBI's folder of the file

} // namespace common::texts
