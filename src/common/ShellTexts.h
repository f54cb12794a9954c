#pragma once

#include <QString>

// The texts of the application shell: quitting, the build-kind badge and the main menu. Each text
// is made once, on first use.
namespace common::texts {

// Quitting when the library cannot be saved.
const QString& couldNotSaveWhileQuitting(); // "Could not save changes while quitting. Quit anyway?"
const QString& quittingLosesChanges();      // what is lost by quitting anyway
const QString& quitAnyway();                // "Quit anyway"

// The badge after the window title of test builds.
const QString& alphaBadge(); // "⍺"
const QString& betaBadge();  // "β"

// Main menu.
const QString& fileMenu();                  // "&File"
const QString& quitCommand();               // "&Quit"
const QString& editMenu();                  // "&Edit"
const QString& undoCommand();               // "&Undo"
const QString& redoCommand();               // "&Redo"
const QString& cutCommand();                // "Cu&t"
const QString& pasteCommand();              // "&Paste"
const QString& selectAllCommand();          // "Select &All"
const QString& debugMenu();                 // "Debug"
const QString& refreshLibraryView();        // "Refresh Library View"
const QString& addDummyPDF();               // "Add Dummy PDF"
const QString& createOrphanSupplementary(); // "Create Orphan Supplementary"

} // namespace common::texts

namespace common::texts {
// The application's menu commands and secondary windows.
const QString& importPDFsCommand();       // "Import PDFs…"
const QString& updateFromPubMedCommand(); // "Update from PubMed CSV…"
const QString& addBlankPaperCommand();    // "New Blank Paper"
const QString& importPDFsTitle();         // "Import PDFs"
const QString& importPrompt();            // "Import"
const QString& backupCommand();           // "Backup Library…"
const QString& restoreCommand();          // "Restore Library…"
const QString& exportJSONCommand();       // "Export as JSON…"
const QString& settingsCommand();         // "Settings…"
const QString& findCommand();             // "Find"
const QString& libraryMenu();             // "&Library"
const QString& detectDuplicatesCommand(); // "Detect Duplicates"
const QString& deleteEmptyTagsCommand();  // "Delete Empty Tags"
const QString& libraryIntegrityCommand(); // "Library Integrity"
const QString& syncPDFsCommand();         // "Sync PDFs"
const QString& windowMenu();              // "&Window"
const QString& libraryWindowCommand();    // "Library"
const QString& helpMenu();                // "&Help"
const QString& userGuideCommand();        // "Lumetra Help"
const QString& supportEmailCommand();     // "Send Support E-mail"
const QString& aboutCommand();            // "About Lumetra"
const QString& noDuplicatesFound();       // "No Duplicates Found"
// Detect Duplicates stopped: "Duplicates were not detected; nothing was changed. %1" (why)
const QString& duplicatesNotDetected();
const QString& duplicatesNotSaved(); // the why of a save that failed
const QString& blankPaperJournal();       // "Lumetra"
const QString& notYetAvailable();         // the body of a window whose content comes later
} // namespace common::texts
