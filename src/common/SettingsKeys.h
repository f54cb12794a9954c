#pragma once

#include <QString>

// The keys of the user settings, and the fixed values some of them take. Each text is made once,
// on first use; readers and writers of a setting use the same function.
namespace common::settings {

// Where the PDFs folder lies: pdfLocationDocuments(), or a folder path ("~" for the home folder).
const QString& pdfLocation();          // "PDF_Location"
const QString& pdfLocationDocuments(); // "Documents": the user's Documents folder
// Boolean: housekeeping also retires orphaned further data.
const QString& purgeOrphansInBackground(); // "Purge_Orphans_In_Background"
// Boolean: updates come from the beta channel whatever the running version is.
const QString& useBetaChannelForUpdates(); // "Use_Beta_Channel_For_Updates"
// Text "user:password" sent as HTTP Basic authorization with update downloads; empty or absent
// sends none.
const QString& updateDownloadCredential(); // "Update_Download_Credential"
// The host of the PDF mirror; absent uses the built-in one.
const QString& sciHubURL(); // "Sci-Hub_URL"
// The saved frame of the library integrity window.
const QString& libraryIntegrityWindowFrame(); // "LibraryIntegrityWindow"

// Import. Double: seconds between the parsing queue's article fetches (default 20).
const QString& importThrottle(); // "Import Throttle"
inline constexpr double defaultImportThrottle = 20.0;
// Boolean (default false): article requests ask only for the headers.
const QString& httpRequestHeadOnly(); // "HTTP_Request_Head_Only"
// Boolean (default false): clean abstracts on import and when pasted or edited.
const QString& automaticallySanitiseAbstract(); // "Automatically_Sanitise_Abstract"
// Boolean (default false): clean author lists on import.
const QString& automaticallySanitiseAuthors(); // "Automatically_Sanitise_Authors"
// Boolean (default true): download the open-access PDF after parsing.
const QString& autoDownload(); // "Auto_Download"

} // namespace common::settings
