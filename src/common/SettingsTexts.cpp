/*
 * Supplies the labels, captions and prompts of the settings window, grouped by pane in the order
 * title, sections, controls. All are fixed English texts that do not pass through Qt's translation
 * functions, so they read the same whatever the system language. Only the throttle label is put
 * together at run time, from a number.
 */
#include "common/SettingsTexts.h"

namespace common::settingstexts {

// Each text is built at its first request and then shared by reference for the rest of the run.
// The macro is undefined at the end because other sources define one of the same name with a
// different parameter.
#define LUMETRA_TEXT(member, text)                                                                 \
    const QString& member() {                                                                      \
        static const QString value = QStringLiteral(text);                                         \
        return value;                                                                              \
    }

LUMETRA_TEXT(windowTitle, "Settings")

LUMETRA_TEXT(advancedTitle, "Advanced")
LUMETRA_TEXT(importingSection, "Importing")
LUMETRA_TEXT(reformatAuthors, "Automatically Reformat Authors")
LUMETRA_TEXT(reformatAbstracts, "Automatically Reformat Abstracts")
LUMETRA_TEXT(requestsHeadOnly, "HTTP Requests Head Only")
LUMETRA_TEXT(throttleToEvery, "Throttle to Every")

QString throttleSeconds(qint64 seconds) {
    // A plain "%1" formats the number without locale grouping: 20 gives "20 s" and 1000 gives
    // "1000 s". Zero and negative values are written as they come, with no range check here.
    return QStringLiteral("%1 s").arg(seconds);
}

// Some texts further down are equal but have separate functions, such as renameFavourite and
// renameFavouriteButton, both "Rename"; this lets a menu entry and a dialog button be reworded
// independently. The two template headings spell out keyboard shortcuts, so they must change along
// with the shortcuts themselves.
LUMETRA_TEXT(libraryTitle, "Library")
LUMETRA_TEXT(backupAndRestoreSection, "Backup and Restore")
LUMETRA_TEXT(backupLibrary, "Backup Library")
LUMETRA_TEXT(backupCaption, "Export library metadata to JSON (PDF files are not included).")
LUMETRA_TEXT(backupButton, "Backup\u2026")
LUMETRA_TEXT(restoreLibrary, "Restore Library")
LUMETRA_TEXT(restoreCaption,
             "Import papers from a JSON backup, adding any that are not already in your library.")
LUMETRA_TEXT(restoreButton, "Restore\u2026")
LUMETRA_TEXT(integritySection, "Integrity")
LUMETRA_TEXT(checkIntegrityNow, "Check Integrity Now")
LUMETRA_TEXT(checkButton, "Check")
LUMETRA_TEXT(backgroundIntegrityChecking, "Background Integrity Checking")

LUMETRA_TEXT(pdfsTitle, "PDFs")
LUMETRA_TEXT(openPDFsWith, "Open PDFs with")
LUMETRA_TEXT(shiftOpenPDFsWith, "Shift\u21e7 Open PDFs with")
LUMETRA_TEXT(defaultPDFViewer, "Default PDF Viewer")
LUMETRA_TEXT(moveToTrashAfterImporting, "Automatically Move to Trash After Importing")

LUMETRA_TEXT(browserExtensionTitle, "Browser Extension")
LUMETRA_TEXT(installExtension, "Install \"Lumetra Browser Extension\" in your browser")
LUMETRA_TEXT(installButton, "Install")
LUMETRA_TEXT(enableExtension,
             "Enable the extension in your browser and then add its icon to the toolbar")
LUMETRA_TEXT(automaticallyDownloadPDFs, "Automatically Download PDFs")

LUMETRA_TEXT(emailTitle, "E-mail")
LUMETRA_TEXT(emailNameColumn, "Name")
LUMETRA_TEXT(emailAddressColumn, "E-mail Address")
LUMETRA_TEXT(emailAddRecipient, "Add Recipient")
LUMETRA_TEXT(emailRemoveRecipients, "Remove Selected Recipients")

LUMETRA_TEXT(clipboardTitle, "Clipboard")
LUMETRA_TEXT(defaultTemplateTab, "Default")
LUMETRA_TEXT(alternateTemplateTab, "Alternate")
LUMETRA_TEXT(defaultTemplateHeading, "Template For Ctrl+Shift+C Copy")
LUMETRA_TEXT(alternateTemplateHeading, "Template For Ctrl+Alt+C Copy")
LUMETRA_TEXT(availableMacros, "Available Macros")
LUMETRA_TEXT(appendMacroTip, "Double-click to append this macro.")
LUMETRA_TEXT(favourites, "Favourites")
LUMETRA_TEXT(favouriteTemplatesSection, "Templates")
LUMETRA_TEXT(updateFavourite, "Update")
LUMETRA_TEXT(renameFavourite, "Rename")
LUMETRA_TEXT(removeFavouritesMenu, "Remove")
LUMETRA_TEXT(newFavourite, "New\u2026")
LUMETRA_TEXT(saveAsFavourite, "Save as Favourite")
LUMETRA_TEXT(saveAsFavouriteMessage, "Enter a name for this template.")
LUMETRA_TEXT(saveFavouriteButton, "Save")
LUMETRA_TEXT(renameFavouriteTitle, "Rename Favourite")
LUMETRA_TEXT(renameFavouriteMessage, "Enter a new name for this favourite.")
LUMETRA_TEXT(renameFavouriteButton, "Rename")

LUMETRA_TEXT(htmlError, "Error with HTML")

} // namespace common::settingstexts
