#include "common/DesktopTexts.h"

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

LUMETRA_TEXT(cancel, "Cancel")
LUMETRA_TEXT(aboutMainDescription, "Store and organise biomedical papers")
LUMETRA_TEXT(aboutSecondaryDescription, "• Click to import references from the browser "
                                        "extension\n• Tag, link, search and make notes")
LUMETRA_TEXT(userGuide, "User Guide")
LUMETRA_TEXT(poweredBy, "Powered by")
LUMETRA_TEXT(buildPrefix, "Build ")
LUMETRA_TEXT(fallbackApplicationName, "App")

LUMETRA_TEXT(setupWindowTitle, "Setup")
LUMETRA_TEXT(storageQuestion, "Where would you like to store your PDFs?")
LUMETRA_TEXT(documentsFolderTitle, "Documents Folder")
LUMETRA_TEXT(documentsFolderExplanation,
             "May require a paid subscription if cloud drive syncing enabled")
LUMETRA_TEXT(customLocationTitle, "Custom Location…")
LUMETRA_TEXT(customLocationExplanation,
             "Choose if you use alternative syncing across your devices, eg Dropbox")

#undef LUMETRA_TEXT

} // namespace common::texts
