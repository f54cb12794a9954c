#pragma once

#include "platform/log/LogText.h"

#include <QString>

// Texts of the library backup, the restore and the JSON export: panels, alerts, log lines and
// the names proposed for their files.
namespace common::texts {

// Any file of the exchange that the device refused without saying why.
const QString& fileCouldNotBeWritten();

// Backup.
const QString& backupFileNamePrefix(); // "Lumetra Library Backup "
const QString& saveLibraryBackup();    // save panel title
const QString& save();                 // save panel prompt
const QString& backupSaved();          // alert
QString papersExportedTo(qint64 count, const QString& fileName); // "3 papers exported to a.json."
const QString& backupFailed();         // alert
platform::LogMessage backupLibraryLog();   // "Backup library"
platform::LogMessage backupWrittenToLog(); // "Backup written to "
platform::LogMessage backupFailedLog();    // "Backup failed: "

// Restore.
const QString& chooseLibraryBackup(); // open panel title
const QString& restore();             // open panel prompt
const QString& restoreComplete();     // alert
// The restore's counts, each with its noun as the count asks: "1 paper added.", "2 papers added."
QString papersAdded(qint64 count);
QString papersSkipped(qint64 count); // "… already existed and were skipped."
QString pdfsNotFound(qint64 count);  // "… PDF files were not found on disk and were not restored."
const QString& restoreFailed();     // alert
platform::LogMessage restoreLibraryLog(); // "Restore library"
platform::LogMessage restoreFailedLog();  // "Restore failed: "
platform::LogMessage restoreEndedByQuitLog(); // "Restore ended by the quit: nothing was added"
const QString& backupTooLarge();    // "The backup file is %1, too large for this computer's …"
const QString& notEnoughMemory();   // "There was not enough memory to finish."
// The progress window of the backup and the restore.
const QString& backupProgressTitle();  // "Backup Library"
const QString& writingBackup();        // "Writing the backup… %1"
const QString& restoreProgressTitle(); // "Restore Library"
const QString& readingBackup();        // "Reading the backup…"
const QString& readingBackupSize();    // "Reading the backup… %1 of %2" (sizes)
const QString& addingBackupPapers();   // "Adding the backup's papers to the library… %1"
const QString& savingRestoredPapers(); // "Saving the restored papers…"
const QString& countOf();              // "%1 of %2 papers": the count the texts above take
// The progress window of a large step undone or redone (a restore's).
const QString& undoProgressTitle(); // "Undo"
const QString& redoProgressTitle(); // "Redo"
const QString& undoingChange();     // "Undoing the last change…"
const QString& redoingChange();     // "Redoing the last change…"
const QString& savingLibrary();     // "Saving the library…"
// A progress window's text once a quit is asked, and what the log says of the work it ended.
const QString& quittingAfterWork(); // "Quitting…"
platform::LogMessage undoEndedByQuitLog();
platform::LogMessage redoEndedByQuitLog();
platform::LogMessage backupEndedByQuitLog();
platform::LogMessage unableToCommitEditingBeforeRestore();
platform::LogMessage skippingExistingPaper(); // "Skipping existing paper: "
platform::LogMessage untitledPaper();         // "untitled"
platform::LogMessage pdfFileAbsentOnDisk();   // "PDF file absent on disk: "
// "Restore complete: 3 added, 1 skipped, 2 PDFs missing"
platform::LogMessage restoreCompleteLog(qint64 added, qint64 skipped, qint64 missingPDFs);

// Why a backup cannot be read: a place in the document, ": " and a value's spelling and one of
// these.
const QString& notJSON();             // "The file is not JSON: %1 at byte %2."
const QString& backupDocumentPlace(); // "backup": the document itself
const QString& requiredKeyMissing();  // "required key is missing"
const QString& requiredKeyNull();     // "required key is null"
const QString& valueNotStored();      // "the library cannot store this value"
const QString& isNotAString();
const QString& isNotTrueOrFalse();
const QString& isNotAnInteger();
const QString& isNotA16BitInteger();
const QString& isNotADate();
const QString& isNotAURL();
const QString& isNotAUUID();
const QString& isNotAnObject();
const QString& isNotAnArray();
const QString& isAlsoTheUUIDOf(); // then the place of the PDF record that has it first

// JSON export.
const QString& exportAsJSON();         // window and save panel title
const QString& exportPrompt();         // "Export"
const QString& exportFileNamePrefix(); // "Lumetra Export "
const QString& exportFieldsHeading();  // "Fields"
const QString& allFields();            // "All"
const QString& noFields();             // "None"
const QString& exportEllipsis();       // "Export…"
const QString& exportFailed();         // alert
platform::LogMessage jsonExportLog();  // "JSON export: "
platform::LogMessage papersWrittenToLog();  // " papers written to "
platform::LogMessage jsonExportFailedLog(); // "JSON export failed: "

// PDF and text export.
const QString& exportPDFs();           // menu item and folder panel title
const QString& exportPDFText();        // menu item and folder panel title
const QString& exportPDFsMessage();    // folder panel message, "Export PDFs"
const QString& exportPDFTextMessage(); // folder panel message, "Export PDF Contents as Text Files"
const QString& untitledExportName();   // "Untitled": the file name of a paper without a title
const QString& pdfFilesNotFound();     // alert: "PDF Files Not Found"
const QString& pdfTextsNotExported();  // "The PDF files of these papers were not found, …:"
const QString& failedPDFExport();      // alert: "Failed PDF Export"
const QString& pdfsNotExported();      // "The PDF files of these papers could not be exported:"
const QString& andMoreNotFound();      // "and %1 more"

// Import of Verbisto's library.
const QString& importFromVerbisto4();    // menu item, version-4 format
const QString& importFromVerbisto();     // menu item, current format
const QString& choose();                 // open panel prompt
const QString& importingProgressLabel(); // "Importing"
const QString& verbistoFolderName();     // "Verbisto"
const QString& verbistoStoreName();      // "Database"
const QString& verbistoPDFFolder();      // "Indexed Articles"

} // namespace common::texts
