#pragma once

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
const QString& papersExportedTo();     // " papers exported to "
const QString& backupFailed();         // alert
const QString& backupLibraryLog();     // "Backup library"
const QString& backupWrittenToLog();   // "Backup written to "
const QString& backupFailedLog();      // "Backup failed: "

// Restore.
const QString& chooseLibraryBackup(); // open panel title
const QString& restore();             // open panel prompt
const QString& restoreComplete();     // alert
const QString& papersAdded();         // " paper(s) added."
const QString& papersSkipped();       // " paper(s) already existed and were skipped."
const QString& pdfsNotFound();      // " PDF file(s) were not found on disk and were not restored."
const QString& restoreFailed();     // alert
const QString& restoreLibraryLog(); // "Restore library"
const QString& restoreFailedLog();  // "Restore failed: "
const QString& backupTooLarge();    // "The backup file is %1, too large for this computer's …"
const QString& notEnoughMemory();   // "There was not enough memory to finish."
// The progress window of the backup and the restore.
const QString& backupProgressTitle();  // "Backup Library"
const QString& writingBackup();        // "Writing the backup… %1"
const QString& restoreProgressTitle(); // "Restore Library"
const QString& readingBackup();        // "Reading the backup…"
const QString& addingBackupPapers();   // "Adding the backup's papers to the library… %1"
const QString& savingRestoredPapers(); // "Saving the restored papers…"
const QString& countOf();              // "%1 of %2 papers": the count the texts above take
const QString& unableToCommitEditingBeforeRestore();
const QString& skippingExistingPaper(); // "Skipping existing paper: "
const QString& untitledPaper();         // "untitled"
const QString& pdfFileAbsentOnDisk();   // "PDF file absent on disk: "
// "Restore complete: %1 added, %2 skipped" and the same with ", %3 PDFs missing".
const QString& restoreCompleteLog();
const QString& restoreCompleteWithPDFsLog();

// Why a backup cannot be read: a place in the document, ": " and a value's spelling and one of
// these.
const QString& notJSON();             // "The file is not JSON: %1 at byte %2."
const QString& backupDocumentPlace(); // "backup": the document itself
const QString& requiredKeyMissing();  // "required key is missing"
const QString& requiredKeyNull();     // "required key is null"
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
const QString& jsonExportLog();        // "JSON export: "
const QString& papersWrittenToLog();   // " papers written to "
const QString& jsonExportFailedLog();  // "JSON export failed: "

// PDF and text export.
const QString& exportPDFs();           // menu item and folder panel title
const QString& exportPDFText();        // menu item and folder panel title
const QString& exportPDFsMessage();    // folder panel message, "Export PDFs"
const QString& exportPDFTextMessage(); // folder panel message, "Export PDF Contents as Text Files"
const QString& untitledExportName();   // "Untitled": the file name of a paper without a title

// Import of Verbisto's library.
const QString& importFromVerbisto4();    // menu item, version-4 format
const QString& importFromVerbisto();     // menu item, current format
const QString& choose();                 // open panel prompt
const QString& importingProgressLabel(); // "Importing"
const QString& verbistoFolderName();     // "Verbisto"
const QString& verbistoStoreName();      // "Database"
const QString& verbistoPDFFolder();      // "Indexed Articles"

} // namespace common::texts
