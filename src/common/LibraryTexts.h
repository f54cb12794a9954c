#pragma once

#include <QString>

// Texts the library shows: the tags of the papers table's tag column and the tag sidebar, and
// the rows and remedies of the library integrity report.
namespace common::texts {

const QString& untagged();        // "Untagged": a paper without tags
const QString& allTagsActive();   // "✓": every tag of the paper is a filter in force
const QString& tagSeparator();    // " | " between a paper's tag labels
const QString& activeTagPrefix(); // "✓ " before an active tag's label

// Library integrity report: row titles, then remedy titles.
const QString& orphanedSupplementaryRecords();
const QString& purgeableOrphanedSupplementaryRecords();
const QString& expiredOrphanedSupplementaryRecords();
const QString& orphanedPDFRecords();
const QString& orphanedPDFFilesOnDisk();
const QString& papersMissingSupplementaryData();
const QString& deleteNow();         // expired further data
const QString& deleteRecords();     // orphaned PDF records
const QString& moveOrphanedFiles(); // "Move…": orphaned PDF files
// The folder the move remedy makes inside the folder the user picks.
const QString& orphanedPDFsFolderName(); // "Orphaned PDFs from Lumetra"

} // namespace common::texts
