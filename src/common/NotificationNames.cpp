/*
 * Gives the notifications and their user info keys one spelling each, so that the posting and the
 * observing side share a function instead of repeating a literal. One macro writes the accessors
 * for both groups. The keys sit in a nested namespace, which keeps short names such as "count" and
 * "any" apart from the notifications.
 */
#include "common/NotificationNames.h"

namespace common::notification {

// The macro stays defined across the end of this namespace, because the key block below uses it
// too and undefines it.
#define LUMETRA_NOTIFICATION(member, raw)                                                          \
    const QString& member() {                                                                      \
        static const QString name = QStringLiteral(raw);                                           \
        return name;                                                                               \
    }

// The function name and the raw text are independent: startedAnHTMLDownload gives
// "Started_HTML_Download" and updatedPDFs gives "Update_PDFs". A misspelt function fails to
// compile, while a changed raw text compiles and silently misses any observer that spells out the
// old one. The raw texts must also stay distinct, or observers of one notification would receive
// another.
LUMETRA_NOTIFICATION(updateProgress, "Update_Progress")
LUMETRA_NOTIFICATION(refreshLibrary, "Refresh_Library")
LUMETRA_NOTIFICATION(deferRefreshLibrary, "Defer_Refresh_Library")
LUMETRA_NOTIFICATION(resetView, "Reset_View")
LUMETRA_NOTIFICATION(notesUpdated, "Notes_Updated")
LUMETRA_NOTIFICATION(reloadNotesWindow, "Reload_Notes_Window")
LUMETRA_NOTIFICATION(reloadNotesEditorWindow, "Reload_Notes_Editor_Window")
LUMETRA_NOTIFICATION(toggleTag, "Toggle_Tag")
LUMETRA_NOTIFICATION(tagToggled, "Tag_Toggled")
LUMETRA_NOTIFICATION(tagUpdated, "Tag_Updated")
LUMETRA_NOTIFICATION(enableSharingToolbarItems, "Enable_Sharing_Toolbar_Items")
LUMETRA_NOTIFICATION(disableSharingToolbarItems, "Disable_Sharing_Toolbar_Items")
LUMETRA_NOTIFICATION(startedAnHTMLDownload, "Started_HTML_Download")
LUMETRA_NOTIFICATION(finishedAnHTMLDownload, "Finished_HTML_Download")
LUMETRA_NOTIFICATION(startedParsingAPaper, "Started_Parsing")
LUMETRA_NOTIFICATION(finishedParsingAPaper, "Finished_Parsing")
LUMETRA_NOTIFICATION(pageFetchFailed, "Page_Fetch_Failed")
LUMETRA_NOTIFICATION(startedAPDFDownload, "Started_PDF_Download")
LUMETRA_NOTIFICATION(finishedAPDFDownload, "Finished_PDF_Download")
LUMETRA_NOTIFICATION(ratingFilterUpdated, "Rating_Filter_Updated")
LUMETRA_NOTIFICATION(updatedPDFs, "Update_PDFs")
LUMETRA_NOTIFICATION(search, "Search")
LUMETRA_NOTIFICATION(searchTermUpdated, "Search_Term_Updated")
LUMETRA_NOTIFICATION(searchPredicatesUpdated, "Search_Predicates_Updated")
LUMETRA_NOTIFICATION(selectPaper, "Select_Paper")
LUMETRA_NOTIFICATION(paperDeleted, "Paper_Deleted")
LUMETRA_NOTIFICATION(addS4meLink, "Add_S4ME_Link")
LUMETRA_NOTIFICATION(chooseRecipientsBecameKey, "Choose_Recipients_Became_Key")

} // namespace common::notification

namespace common::notification::key {

// Keys are case-sensitive, and "count" is the one that starts with a small letter.
LUMETRA_NOTIFICATION(label, "Label")
LUMETRA_NOTIFICATION(indeterminate, "Indeterminate")
LUMETRA_NOTIFICATION(maximum, "Maximum")
LUMETRA_NOTIFICATION(current, "Current")
LUMETRA_NOTIFICATION(tag, "Tag")
LUMETRA_NOTIFICATION(count, "count")
LUMETRA_NOTIFICATION(searchString, "Search_String")
LUMETRA_NOTIFICATION(paper, "Paper")
LUMETRA_NOTIFICATION(url, "URL")
LUMETRA_NOTIFICATION(reason, "Reason")
LUMETRA_NOTIFICATION(author, "Author")
LUMETRA_NOTIFICATION(journal, "Journal")
LUMETRA_NOTIFICATION(any, "Any")
LUMETRA_NOTIFICATION(untagged, "Untagged")

#undef LUMETRA_NOTIFICATION

} // namespace common::notification::key
