#pragma once

#include <QString>

// The keys of the user settings, and the fixed values some of them take. Each text is made once,
// on first use; readers and writers of a setting use the same function.
namespace common::settings {

// Where the PDFs folder lies: pdfLocationDocuments(), or a folder path ("~" for the home folder).
const QString& pdfLocation();          // "PDF_Location"
const QString& pdfLocationDocuments(); // "Documents": the user's Documents folder
const QString& pdfLocationICloud();    // "iCloud": iCloud Drive's folder (never written here)
// Boolean: housekeeping also retires orphaned further data.
const QString& purgeOrphansInBackground(); // "Purge_Orphans_In_Background"
// Boolean: a PDF file dropped for import goes to the Trash afterwards.
const QString& automaticallyTrashImportedPDF(); // "Automatically_Trash_Imported_PDF"
// Boolean: updates come from the beta channel whatever the running version is.
const QString& useBetaChannelForUpdates(); // "Use_Beta_Channel_For_Updates"
// Text "user:password" sent as HTTP Basic authorization with update downloads; empty or absent
// sends none.
const QString& updateDownloadCredential(); // "Update_Download_Credential"
// The host of the PDF mirror; absent uses the built-in one.
const QString& sciHubURL(); // "Sci-Hub_URL"
// The saved frame of the library integrity window.
const QString& libraryIntegrityWindowFrame(); // "LibraryIntegrityWindow"

// The settings the application registers defaults for at launch, in registration order.
const QString& standardPDFHandler();    // "Standard_PDF_Handler": the PDF application's name
const QString& alternatePDFHandler();   // "Alternate_PDF_Handler": the one Shift picks
const QString& autoDownload();          // "Auto_Download"
const QString& copyTemplate();          // "Copy_Template"
const QString& copyAlternateTemplate(); // "Copy_Alternate_Template"
const QString& tagCountFilter();        // "Tag_Count_Filter"
const QString& hideRead();              // "Hide_Read"
const QString& hideRating();            // "Hide_Rating"
const QString& hideTagCounts();         // "Hide_Tag_Counts"
const QString& automaticallySanitiseAbstract(); // "Automatically_Sanitise_Abstract"
const QString& automaticallySanitiseAuthors();  // "Automatically_Sanitise_Authors"
const QString& importThrottle();                // "Import Throttle": seconds between fetches
inline constexpr double defaultImportThrottle = 20.0;
const QString& httpRequestHeadOnly(); // "HTTP_Request_Head_Only"
// Data: the saved clipboard templates, a JSON array.
const QString& clipboardFavorites(); // "ClipboardFavorites"
// Text: the favourites of older versions, a JSON object from label to template; moved into
// clipboardFavorites() at launch.
const QString& legacyFavouriteTemplate(); // "Favourite_Template"
// Data: the saved Advanced Find rule sets, a JSON array.
const QString& advancedFindFavorites(); // "AdvancedFindFavorites"
// The saved frame of the Advanced Find window and the header state of its results table.
const QString& advancedFindWindowFrame();  // "AdvancedFindWindow"
const QString& advancedFindResultsTable(); // "AdvancedFindResultsTable"
// The frame autosave name of the library window and the header state of its papers table.
const QString& libraryWindowFrame(); // "LibraryWindow"
const QString& papersTable();        // "PapersTable"

} // namespace common::settings
