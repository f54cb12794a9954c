#pragma once

#include <QString>

// The tag sidebar's texts and its one setting of its own. Each text is made once, on first use.
namespace common::texts {

// Column headers; the count header is "#" for a minimum below 2, else the minimum and "+".
const QString& tagColumn();              // "Tag"
const QString& tagCountColumn();         // "#"
QString tagCountColumnAtLeast(qint64 n); // "5+"
// The header menu.
const QString& showTagsWithAtLeast(int n); // "Tags with 1 or More Papers"
const QString& hideTagCounts();            // "Hide Tag Counts"
const QString& tagCountsAdjustedBy();      // "Tag Counts Adjusted By"
// The count scopes, by the value stored under "Tag_Count_Scope" (0 to 3).
const QString& tagCountScopeTitle(int scope); // "All Filters", "None", …
// The contextual menu.
const QString& toggleTagFilter();      // "Toggle Filter"
const QString& renameTag();            // "Rename Tag…"
const QString& duplicateTag();         // "Duplicate Tag"
const QString& removePapersFromTag();  // "Remove Papers from Tag"
const QString& deleteTag();            // "Delete Tag"
const QString& searchUntaggedForTag(); // "Search Untagged Papers for Tag"
const QString& showTagNotes();         // "Show Notes"
const QString& copyTagURLs();          // "Copy URLs"
const QString& copyTagMarkdown();      // "Copy Markdown"
// A duplicated tag's label is the label followed by this; an unlabelled tag gives "New Tag".
const QString& copiedTagSuffix(); // " (copy)"
const QString& newTagLabel();     // "New Tag"

} // namespace common::texts

namespace common::settings {
// Integer: which papers the sidebar's counts cover; any value but 0 to 3 reads as 0.
const QString& tagCountScope(); // "Tag_Count_Scope"
} // namespace common::settings
