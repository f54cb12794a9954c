#include "common/SettingsKeys.h"

namespace common::settings {

#define LUMETRA_SETTING(member, raw)                                                               \
    const QString& member() {                                                                      \
        static const QString key = QStringLiteral(raw);                                            \
        return key;                                                                                \
    }

LUMETRA_SETTING(pdfLocation, "PDF_Location")
LUMETRA_SETTING(pdfLocationDocuments, "Documents")
LUMETRA_SETTING(purgeOrphansInBackground, "Purge_Orphans_In_Background")
LUMETRA_SETTING(useBetaChannelForUpdates, "Use_Beta_Channel_For_Updates")
LUMETRA_SETTING(updateDownloadCredential, "Update_Download_Credential")
LUMETRA_SETTING(sciHubURL, "Sci-Hub_URL")
LUMETRA_SETTING(libraryIntegrityWindowFrame, "LibraryIntegrityWindow")
LUMETRA_SETTING(importThrottle, "Import Throttle")
LUMETRA_SETTING(httpRequestHeadOnly, "HTTP_Request_Head_Only")
LUMETRA_SETTING(automaticallySanitiseAbstract, "Automatically_Sanitise_Abstract")
LUMETRA_SETTING(automaticallySanitiseAuthors, "Automatically_Sanitise_Authors")
LUMETRA_SETTING(autoDownload, "Auto_Download")

#undef LUMETRA_SETTING

} // namespace common::settings
