/*
 * Holds the wording of the library backup, the restore, the exports and the Verbisto import. Fixed
 * interface texts are shared static strings, while fixed log pieces are LogMessage values made at
 * each call. Sentences that depend on a number are put together on request: those for the user go
 * through one helper that picks singular or plural, and the restore's log line is joined from its
 * three counts. Templates with "%1" or "%2" are returned unfilled.
 */
#include "common/ExchangeTexts.h"

#include "basekit/StringHelpers.h"

namespace common::texts {

// Hands out a reference to one string per accessor, built on first use and kept until the program
// exits. Callers may hold the reference, but to change the text they need a copy.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// A log line's fixed part: a LogMessage, which a log call takes as it is.
#define LUMETRA_LOG_TEXT(member, raw)                                                              \
    platform::LogMessage member() {                                                                \
        return raw;                                                                                \
    }

// Where a template has both "%1" and "%2", chained arg calls would also replace a marker that came
// in with the first value, such as a parser message containing "%2"; passing both strings to one
// arg call avoids this. countOf has to be filled before it goes into another text: 3 and 10 give
// "3 of 10 papers", then "Writing the backup… 3 of 10 papers". Texts like " is not a string" start
// with a space because they directly follow a value's spelling.
LUMETRA_TEXT(fileCouldNotBeWritten, "The file could not be written.")

LUMETRA_TEXT(backupFileNamePrefix, "Lumetra Library Backup ")
LUMETRA_TEXT(saveLibraryBackup, "Save Library Backup")
LUMETRA_TEXT(save, "Save")
LUMETRA_TEXT(backupSaved, "Backup Saved")
LUMETRA_TEXT(backupFailed, "Backup Failed")
LUMETRA_LOG_TEXT(backupLibraryLog, "Backup library")
LUMETRA_LOG_TEXT(backupWrittenToLog, "Backup written to ")
LUMETRA_LOG_TEXT(backupFailedLog, "Backup failed: ")

LUMETRA_TEXT(chooseLibraryBackup, "Choose Library Backup")
LUMETRA_TEXT(restore, "Restore")
LUMETRA_TEXT(restoreComplete, "Restore Complete")
LUMETRA_TEXT(restoreFailed, "Restore Failed")
LUMETRA_LOG_TEXT(restoreLibraryLog, "Restore library")
LUMETRA_TEXT(backupTooLarge, "The backup file is %1, too large for this computer\u2019s memory "
                             "(%2). Nothing was restored.")
LUMETRA_TEXT(notEnoughMemory, "There was not enough memory to finish.")
LUMETRA_TEXT(backupProgressTitle, "Backup Library")
LUMETRA_TEXT(writingBackup, "Writing the backup\u2026 %1")
LUMETRA_TEXT(restoreProgressTitle, "Restore Library")
LUMETRA_TEXT(readingBackup, "Reading the backup\u2026")
LUMETRA_TEXT(readingBackupSize, "Reading the backup\u2026 %1 of %2")
LUMETRA_TEXT(addingBackupPapers, "Adding the backup\u2019s papers to the library\u2026 %1")
LUMETRA_TEXT(savingRestoredPapers, "Saving the restored papers\u2026")
LUMETRA_TEXT(countOf, "%1 of %2 papers")
LUMETRA_TEXT(undoProgressTitle, "Undo")
LUMETRA_TEXT(redoProgressTitle, "Redo")
LUMETRA_TEXT(undoingChange, "Undoing the last change\u2026")
LUMETRA_TEXT(redoingChange, "Redoing the last change\u2026")
LUMETRA_TEXT(savingLibrary, "Saving the library\u2026")
LUMETRA_TEXT(quittingAfterWork, "Quitting\u2026")
LUMETRA_LOG_TEXT(undoEndedByQuitLog, "Undo ended by the quit: the library is as before it")
LUMETRA_LOG_TEXT(redoEndedByQuitLog, "Redo ended by the quit: the library is as before it")
LUMETRA_LOG_TEXT(backupEndedByQuitLog, "Backup ended by the quit: nothing was written")
LUMETRA_LOG_TEXT(restoreFailedLog, "Restore failed: ")
LUMETRA_LOG_TEXT(restoreEndedByQuitLog, "Restore ended by the quit: nothing was added")
LUMETRA_LOG_TEXT(unableToCommitEditingBeforeRestore, "Unable to commit editing before restore")
LUMETRA_LOG_TEXT(skippingExistingPaper, "Skipping existing paper: ")
LUMETRA_LOG_TEXT(untitledPaper, "untitled")
LUMETRA_LOG_TEXT(pdfFileAbsentOnDisk, "PDF file absent on disk: ")

LUMETRA_TEXT(notJSON, "The file is not JSON: %1 at byte %2.")
LUMETRA_TEXT(backupDocumentPlace, "backup")
LUMETRA_TEXT(requiredKeyMissing, "required key is missing")
LUMETRA_TEXT(requiredKeyNull, "required key is null")
LUMETRA_TEXT(valueNotStored, "the library cannot store this value")
LUMETRA_TEXT(isNotAString, " is not a string")
LUMETRA_TEXT(isNotTrueOrFalse, " is not true or false")
LUMETRA_TEXT(isNotAnInteger, " is not an integer")
LUMETRA_TEXT(isNotA16BitInteger, " is not a 16-bit integer")
LUMETRA_TEXT(isNotADate, " is not a date of the form yyyy-MM-ddTHH:mm:ssZ")
LUMETRA_TEXT(isNotAURL, " is not a URL")
LUMETRA_TEXT(isNotAUUID, " is not a UUID")
LUMETRA_TEXT(isNotAnObject, " is not an object")
LUMETRA_TEXT(isNotAnArray, " is not an array")
LUMETRA_TEXT(isAlsoTheUUIDOf, " is also the uuid of ")

namespace {

// The count in the user's locale and the noun as the count asks: one alone, else many.
QString counted(qint64 count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads "0 papers". The phrases are decoded as
    // UTF-8, which lets them hold characters outside ASCII.
    return basekit::countText(count) + u' ' + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

QString papersExportedTo(qint64 count, const QString& fileName) {
    // The file name is appended rather than put in through a "%1" marker, so a name that itself
    // contains "%1" comes out unchanged.
    return counted(count, "paper", "papers") + QStringLiteral(" exported to ") + fileName + u'.';
}

QString papersAdded(qint64 count) {
    // The ending is the same for both numbers, so only the noun goes through the helper: 0 gives
    // "0 papers added."
    return counted(count, "paper", "papers") + QStringLiteral(" added.");
}

QString papersSkipped(qint64 count) {
    // The verb changes with the number too, so each form is passed as a whole phrase: 1 gives "1
    // paper already existed and was skipped."
    return counted(count, "paper already existed and was skipped.",
                   "papers already existed and were skipped.");
}

QString pdfsNotFound(qint64 count) {
    // Verbs and noun agree here as well, so a new wording has to be made in both phrases.
    return counted(count, "PDF file was not found on disk and was not restored.",
                   "PDF files were not found on disk and were not restored.");
}

platform::LogMessage restoreCompleteLog(qint64 added, qint64 skipped, qint64 missingPDFs) {
    // The first count is wrapped in a LogMessage because a literal plus a qint64 would be pointer
    // arithmetic, not joined text. From there on the left operand is a LogMessage, so the other
    // counts and literals can be added directly. The words are fixed and skip the plural helper: a
    // single missing file is still logged as "PDFs missing".
    return "Restore complete: " + platform::LogMessage(added) + " added, " + skipped +
           " skipped, " + missingPDFs + " PDFs missing";
}

LUMETRA_TEXT(exportAsJSON, "Export as JSON")
LUMETRA_TEXT(exportPrompt, "Export")
LUMETRA_TEXT(exportFileNamePrefix, "Lumetra Export ")
LUMETRA_TEXT(exportFieldsHeading, "Fields")
LUMETRA_TEXT(allFields, "All")
LUMETRA_TEXT(noFields, "None")
LUMETRA_TEXT(exportEllipsis, "Export\u2026")
LUMETRA_TEXT(exportFailed, "Export Failed")
LUMETRA_LOG_TEXT(jsonExportLog, "JSON export: ")
LUMETRA_LOG_TEXT(papersWrittenToLog, " papers written to ")
LUMETRA_LOG_TEXT(jsonExportFailedLog, "JSON export failed: ")

LUMETRA_TEXT(exportPDFs, "Export PDFs…")
LUMETRA_TEXT(exportPDFText, "Export PDF Text…")
LUMETRA_TEXT(exportPDFsMessage, "Export PDFs")
LUMETRA_TEXT(exportPDFTextMessage, "Export PDF Contents as Text Files")
LUMETRA_TEXT(untitledExportName, "Untitled")
LUMETRA_TEXT(pdfFilesNotFound, "PDF Files Not Found")
LUMETRA_TEXT(pdfTextsNotExported, "The PDF files of these papers were not found, so their text "
                                  "was not exported:")
LUMETRA_TEXT(failedPDFExport, "Failed PDF Export")
LUMETRA_TEXT(pdfsNotExported, "The PDF files of these papers could not be exported:")
LUMETRA_TEXT(andMoreNotFound, "and %1 more")

LUMETRA_TEXT(importFromVerbisto4, "Import from Verbisto 4…")
LUMETRA_TEXT(importFromVerbisto, "Import from Verbisto…")
LUMETRA_TEXT(choose, "Choose")
LUMETRA_TEXT(importingProgressLabel, "Importing")
LUMETRA_TEXT(verbistoFolderName, "Verbisto")
LUMETRA_TEXT(verbistoStoreName, "Database")
LUMETRA_TEXT(verbistoPDFFolder, "Indexed Articles")

#undef LUMETRA_TEXT
#undef LUMETRA_LOG_TEXT

} // namespace common::texts
