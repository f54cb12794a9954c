/*
 * Defines accessors for fixed interface texts: the about box, the storage chooser, and the alerts
 * for a web page, e-mail or file that could not be opened. One macro writes them all, and each
 * keeps its string in a static of its own, so callers share one object by const reference. Texts
 * with a "%1" are templates and have to be filled before they are displayed.
 */
#include "common/DesktopTexts.h"

namespace common::texts {

// The static sits inside the function, so it is built at the first call, once even with several
// threads, and does not depend on the initialization order of other source files. The raw argument
// has to be a string literal, because QStringLiteral makes UTF-16 data of it at compile time.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// Adjacent literals join into one text, so a line break in the source adds none to the text; only
// "\n" does.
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
LUMETRA_TEXT(documentsFolderExplanation, "A PDFs folder inside your Documents folder")
LUMETRA_TEXT(customLocationTitle, "Custom Location…")
LUMETRA_TEXT(customLocationExplanation,
             "Choose if you use alternative syncing across your devices, eg Dropbox")

LUMETRA_TEXT(unableToOpenWebPage, "Unable to Open Web Page")
LUMETRA_TEXT(noBrowserFor, "No web browser could show %1. Set up a default web browser for the "
                           "desktop, then try again.")
LUMETRA_TEXT(unableToComposeEmail, "Unable to Compose E-mail")
LUMETRA_TEXT(noMailProgram, "No e-mail program could be started. Set up a default e-mail program "
                            "for the desktop, then try again.")
LUMETRA_TEXT(unableToOpenFile, "Unable to Open File")
LUMETRA_TEXT(noApplicationFor, "No application could open \u201C%1\u201D.")
LUMETRA_TEXT(noPDFViewerFor, "No PDF viewer could open \u201C%1\u201D. Install a PDF viewer, or "
                             "choose one in Settings \u203A PDFs.")
LUMETRA_TEXT(pdfFileMissing, "The PDF file of \u201C%1\u201D is missing: it was moved or deleted "
                             "outside Lumetra.")

#undef LUMETRA_TEXT

} // namespace common::texts
