#pragma once

#include <QString>

// The texts of the settings window and its panes, as the user reads them.
namespace common::settingstexts {

const QString& windowTitle(); // "Settings"

const QString& advancedTitle();
const QString& importingSection();
const QString& reformatAuthors();
const QString& reformatAbstracts();
const QString& requestsHeadOnly();
const QString& throttleToEvery();
QString throttleSeconds(qint64 seconds); // "20 s"

const QString& libraryTitle();
const QString& backupAndRestoreSection();
const QString& backupLibrary();
const QString& backupCaption();
const QString& backupButton();
const QString& restoreLibrary();
const QString& restoreCaption();
const QString& restoreButton();
const QString& integritySection();
const QString& checkIntegrityNow();
const QString& checkButton();
const QString& backgroundIntegrityChecking();

const QString& pdfsTitle();
const QString& openPDFsWith();
const QString& shiftOpenPDFsWith();
const QString& defaultPDFViewer();
const QString& moveToTrashAfterImporting();

const QString& browserExtensionTitle();
const QString& installExtension();
const QString& installButton();
const QString& enableExtension();
const QString& automaticallyDownloadPDFs();

const QString& emailTitle();
const QString& emailNameColumn();
const QString& emailAddressColumn();
const QString& emailAddRecipient();
const QString& emailRemoveRecipients();

const QString& clipboardTitle();
const QString& defaultTemplateTab();
const QString& alternateTemplateTab();
// Each names the key of its copy command in the Paper menu.
const QString& defaultTemplateHeading();   // "Template For Ctrl+Shift+C Copy"
const QString& alternateTemplateHeading(); // "Template For Ctrl+Alt+C Copy"
const QString& availableMacros();
const QString& appendMacroTip();
const QString& favourites();
const QString& favouriteTemplatesSection();
const QString& updateFavourite();
const QString& renameFavourite();
const QString& removeFavouritesMenu();
const QString& newFavourite();
const QString& saveAsFavourite();
const QString& saveAsFavouriteMessage();
const QString& saveFavouriteButton();
const QString& renameFavouriteTitle();
const QString& renameFavouriteMessage();
const QString& renameFavouriteButton();

const QString& htmlError(); // shown for text that is no valid HTML

} // namespace common::settingstexts
