/*
 * Defines the exact texts under which settings are stored, together with fixed values for one of
 * them. Changing a text here cuts users off from what they saved under the old one, so a rename
 * needs a step that moves the stored value.
 */
#include "common/SettingsKeys.h"

namespace common::settings {

// Returns a reference to one shared string per key, so a misspelt name fails to compile instead of
// silently reading a setting that does not exist.
#define LUMETRA_SETTING(member, raw)                                                               \
    const QString& member() {                                                                      \
        static const QString key = QStringLiteral(raw);                                            \
        return key;                                                                                \
    }

// The next two are values of this setting, not keys. Spelling varies further down ("Import
// Throttle" has a space, "ClipboardFavorites" no underscore) and must stay as it is to match
// stored settings.
LUMETRA_SETTING(pdfLocation, "PDF_Location")
LUMETRA_SETTING(pdfLocationDocuments, "Documents")
LUMETRA_SETTING(pdfLocationICloud, "iCloud")
LUMETRA_SETTING(purgeOrphansInBackground, "Purge_Orphans_In_Background")
LUMETRA_SETTING(automaticallyTrashImportedPDF, "Automatically_Trash_Imported_PDF")
LUMETRA_SETTING(useBetaChannelForUpdates, "Use_Beta_Channel_For_Updates")
LUMETRA_SETTING(updateDownloadCredential, "Update_Download_Credential")
LUMETRA_SETTING(sciHubURL, "Sci-Hub_URL")
LUMETRA_SETTING(libraryIntegrityWindowFrame, "LibraryIntegrityWindow")
LUMETRA_SETTING(standardPDFHandler, "Standard_PDF_Handler")
LUMETRA_SETTING(alternatePDFHandler, "Alternate_PDF_Handler")
LUMETRA_SETTING(autoDownload, "Auto_Download")
LUMETRA_SETTING(copyTemplate, "Copy_Template")
LUMETRA_SETTING(copyAlternateTemplate, "Copy_Alternate_Template")
LUMETRA_SETTING(tagCountFilter, "Tag_Count_Filter")
LUMETRA_SETTING(hideRead, "Hide_Read")
LUMETRA_SETTING(hideRating, "Hide_Rating")
LUMETRA_SETTING(hideTagCounts, "Hide_Tag_Counts")
LUMETRA_SETTING(automaticallySanitiseAbstract, "Automatically_Sanitise_Abstract")
LUMETRA_SETTING(automaticallySanitiseAuthors, "Automatically_Sanitise_Authors")
LUMETRA_SETTING(importThrottle, "Import Throttle")
LUMETRA_SETTING(httpRequestHeadOnly, "HTTP_Request_Head_Only")
LUMETRA_SETTING(clipboardFavorites, "ClipboardFavorites")
LUMETRA_SETTING(legacyFavouriteTemplate, "Favourite_Template")
LUMETRA_SETTING(advancedFindFavorites, "AdvancedFindFavorites")
LUMETRA_SETTING(advancedFindWindowFrame, "AdvancedFindWindow")
LUMETRA_SETTING(advancedFindResultsTable, "AdvancedFindResultsTable")
LUMETRA_SETTING(libraryWindowFrame, "LibraryWindow")
LUMETRA_SETTING(papersTable, "PapersTable")

#undef LUMETRA_SETTING

} // namespace common::settings
