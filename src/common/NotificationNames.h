#pragma once

#include <QString>

// The raw names of the notifications the subsystems post on the default centre, and the keys
// of their user info. Each name is made once on first use; the centre matches the exact text.
namespace common::notification {

const QString& updateProgress(); // "Label"; "Indeterminate" or "Maximum"+"Current"
const QString& refreshLibrary();
const QString& deferRefreshLibrary();
const QString& resetView();
const QString& notesUpdated();
const QString& reloadNotesWindow();
const QString& reloadNotesEditorWindow();
const QString& toggleTag(); // "Tag"
const QString& tagToggled();
const QString& tagUpdated();
const QString& enableSharingToolbarItems();
const QString& disableSharingToolbarItems();
const QString& startedAnHTMLDownload(); // "count"
const QString& finishedAnHTMLDownload();
const QString& startedParsingAPaper();
const QString& finishedParsingAPaper();
const QString& pageFetchFailed(); // "Reason"
const QString& startedAPDFDownload();
const QString& finishedAPDFDownload();
const QString& ratingFilterUpdated();
const QString& updatedPDFs();
const QString& search();            // one scope key with the search text
const QString& searchTermUpdated(); // "Search_String", or none
const QString& searchPredicatesUpdated();
const QString& selectPaper(); // "Paper"
const QString& paperDeleted();
const QString& addS4meLink(); // "URL"
const QString& chooseRecipientsBecameKey();

} // namespace common::notification

namespace common::notification::key {

const QString& label();         // "Label"
const QString& indeterminate(); // "Indeterminate"
const QString& maximum();       // "Maximum"
const QString& current();       // "Current"
const QString& tag();           // "Tag"
const QString& count();         // "count"
const QString& searchString();  // "Search_String"
const QString& paper();         // "Paper"
const QString& url();           // "URL"
const QString& reason();        // "Reason"
// The scope keys of a "Search" notification.
const QString& author();   // "Author"
const QString& journal();  // "Journal"
const QString& any();      // "Any"
const QString& untagged(); // "Untagged"

} // namespace common::notification::key
