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

inline constexpr const char* label = "Label";
inline constexpr const char* indeterminate = "Indeterminate";
inline constexpr const char* maximum = "Maximum";
inline constexpr const char* current = "Current";
inline constexpr const char* tag = "Tag";
inline constexpr const char* count = "count";
inline constexpr const char* searchString = "Search_String";
inline constexpr const char* paper = "Paper";
inline constexpr const char* url = "URL";
// The scope keys of a "Search" notification.
inline constexpr const char* author = "Author";
inline constexpr const char* journal = "Journal";
inline constexpr const char* any = "Any";
inline constexpr const char* untagged = "Untagged";

} // namespace common::notification::key
