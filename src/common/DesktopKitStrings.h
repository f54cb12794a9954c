#pragma once

// The settings keys and the user-visible texts of the about box, the update channels, the import
// status and the first-launch storage chooser.
namespace common::settings {

// Boolean: updates come from the beta channel whatever the running version is.
inline constexpr const char* useBetaChannelForUpdates = "Use_Beta_Channel_For_Updates";
// Text "user:password" sent as HTTP Basic authorization with update downloads; empty or absent
// sends none.
inline constexpr const char* updateDownloadCredential = "Update_Download_Credential";
// Where the PDFs are kept: "Documents", or a folder path ("~" for the home folder).
inline constexpr const char* pdfLocation = "PDF_Location";
inline constexpr const char* pdfLocationDocuments = "Documents";

} // namespace common::settings

namespace common::texts {

// About box.
inline constexpr const char* aboutMainDescription = "Store and organise biomedical papers";
inline constexpr const char* aboutSecondaryDescription =
    "• Click to import references from the browser extension\n• Tag, link, search and make notes";
inline constexpr const char* userGuide = "User Guide";
inline constexpr const char* poweredBy = "Powered by";
inline constexpr const char* buildPrefix = "Build ";
inline constexpr const char* fallbackApplicationName = "App";

// First-launch storage chooser.
inline constexpr const char* setupWindowTitle = "Setup";
inline constexpr const char* storageQuestion = "Where would you like to store your PDFs?";
inline constexpr const char* documentsFolderTitle = "Documents Folder";
inline constexpr const char* documentsFolderExplanation =
    "May require a paid subscription if cloud drive syncing enabled";
inline constexpr const char* customLocationTitle = "Custom Location…";
inline constexpr const char* customLocationExplanation =
    "Choose if you use alternative syncing across your devices, eg Dropbox";

} // namespace common::texts
