/*
 * Supplies the fixed English texts of the application shell through functions that take no
 * argument and return a reference to a shared string. A macro writes each function body, so a new
 * text needs one entry here and a matching declaration in the header. The functions do not depend
 * on one another and may be called in any order. The one text with a placeholder is returned
 * unfilled, so its caller puts in the value.
 */
#include "common/ShellTexts.h"

namespace common::texts {

// The static is made on the first call, which C++ guards against two threads at once, and the
// returned reference stays good until statics are destroyed at exit. QStringLiteral builds the
// string data at compile time, so raw must be a literal and not a variable.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// In a Qt menu "&" makes the next letter the mnemonic: "Cu&t" shows as "Cut" and answers to T. An
// ampersand meant to be seen would have to be written "&&".
LUMETRA_TEXT(couldNotSaveWhileQuitting, "Could not save changes while quitting. Quit anyway?")
LUMETRA_TEXT(quittingLosesChanges,
             "Quitting now will lose any changes you have made since the last successful save")
LUMETRA_TEXT(quitAnyway, "Quit anyway")
LUMETRA_TEXT(alphaBadge, "\u237A")
LUMETRA_TEXT(betaBadge, "\u03B2")
LUMETRA_TEXT(fileMenu, "&File")
LUMETRA_TEXT(quitCommand, "&Quit")
LUMETRA_TEXT(editMenu, "&Edit")
LUMETRA_TEXT(undoCommand, "&Undo")
LUMETRA_TEXT(cutCommand, "Cu&t")
LUMETRA_TEXT(pasteCommand, "&Paste")
LUMETRA_TEXT(selectAllCommand, "Select &All")
LUMETRA_TEXT(redoCommand, "&Redo")
LUMETRA_TEXT(debugMenu, "Debug")
LUMETRA_TEXT(refreshLibraryView, "Refresh Library View")
LUMETRA_TEXT(addDummyPDF, "Add Dummy PDF")
LUMETRA_TEXT(createOrphanSupplementary, "Create Orphan Supplementary")

#undef LUMETRA_TEXT

} // namespace common::texts

namespace common::texts {

// Needed again because the #undef above ended the first definition.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// Only duplicatesNotDetected holds a %1; it takes the reason, for example the text of
// duplicatesNotSaved.
LUMETRA_TEXT(importPDFsCommand, "&Import PDFs\u2026")
LUMETRA_TEXT(updateFromPubMedCommand, "&Update from PubMed CSV\u2026")
LUMETRA_TEXT(addBlankPaperCommand, "New Blank Paper")
LUMETRA_TEXT(importPDFsTitle, "Import PDFs")
LUMETRA_TEXT(importPrompt, "Import")
LUMETRA_TEXT(backupCommand, "&Backup Library\u2026")
LUMETRA_TEXT(restoreCommand, "Re&store Library\u2026")
LUMETRA_TEXT(exportJSONCommand, "Export as &JSON\u2026")
LUMETRA_TEXT(settingsCommand, "Settings\u2026")
LUMETRA_TEXT(findCommand, "Find")
LUMETRA_TEXT(libraryMenu, "&Library")
LUMETRA_TEXT(detectDuplicatesCommand, "Detect Duplicates")
LUMETRA_TEXT(deleteEmptyTagsCommand, "Delete Empty Tags")
LUMETRA_TEXT(libraryIntegrityCommand, "Library Integrity")
LUMETRA_TEXT(syncPDFsCommand, "Sync PDFs")
LUMETRA_TEXT(windowMenu, "&Window")
LUMETRA_TEXT(libraryWindowCommand, "Library")
LUMETRA_TEXT(helpMenu, "&Help")
LUMETRA_TEXT(userGuideCommand, "Lumetra Help")
LUMETRA_TEXT(supportEmailCommand, "Send Support E-mail")
LUMETRA_TEXT(aboutCommand, "About Lumetra")
LUMETRA_TEXT(noDuplicatesFound, "No Duplicates Found")
LUMETRA_TEXT(duplicatesNotDetected, "Duplicates were not detected; nothing was changed. %1")
LUMETRA_TEXT(duplicatesNotSaved, "The duplicates tag could not be saved.")
LUMETRA_TEXT(blankPaperJournal, "Lumetra")
LUMETRA_TEXT(notYetAvailable, "This window is not available in this version.")

#undef LUMETRA_TEXT

} // namespace common::texts
