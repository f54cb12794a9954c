/*
 * Supplies the library's tag marks and integrity report titles as shared constant strings, with
 * one macro writing each accessor so that they all behave alike.
 */
#include "common/LibraryTexts.h"

namespace common::texts {

// The returned reference points at a static string that lives until the program's statics are
// destroyed, so a caller may keep the reference instead of a copy.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// The spaces in the separator and in the prefix belong to the texts: joined as they stand, they
// give "✓ A | B".
LUMETRA_TEXT(untagged, "Untagged")
LUMETRA_TEXT(allTagsActive, "\u2713")
LUMETRA_TEXT(tagSeparator, " | ")
LUMETRA_TEXT(activeTagPrefix, "\u2713 ")

LUMETRA_TEXT(orphanedSupplementaryRecords, "Orphaned supplementary records")
LUMETRA_TEXT(purgeableOrphanedSupplementaryRecords, "Purgeable orphaned supplementary records")
LUMETRA_TEXT(expiredOrphanedSupplementaryRecords, "Expired orphaned supplementary records")
LUMETRA_TEXT(orphanedPDFRecords, "Orphaned PDF records")
LUMETRA_TEXT(orphanedPDFFilesOnDisk, "Orphaned PDF files on disk")
LUMETRA_TEXT(papersMissingSupplementaryData, "Papers missing supplementary data")
LUMETRA_TEXT(deleteNow, "Delete now")
LUMETRA_TEXT(deleteRecords, "Delete records")
LUMETRA_TEXT(moveOrphanedFiles, "Move…")
LUMETRA_TEXT(orphanedPDFsFolderName, "Orphaned PDFs from Lumetra")

#undef LUMETRA_TEXT

} // namespace common::texts
