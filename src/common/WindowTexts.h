#pragma once

#include <QString>

// The texts of the library window: search scopes, table columns and the detail pane's status.
// Each text is made once, on first use.
namespace common::texts {

// The search scopes, by the scope's number (0 to 6); the placeholder of the search field.
const QString& searchScopeLabel(int scope); // "Title" … "Any in Untagged"

// Papers table columns.
const QString& titleColumn();     // "Title"
const QString& authorsColumn();   // "Authors"
const QString& journalColumn();   // "Journal"
const QString& publishedColumn(); // "Published"
const QString& addedColumn();     // "Added"
const QString& ratingColumn();    // "Rating"
const QString& readColumn();      // "Read"

// The detail pane without exactly one paper.
const QString& noSelection();       // "No Selection"
const QString& multipleSelection(); // "Multiple Selection"

} // namespace common::texts

namespace common::settings {
// The saved divider positions of the library window's split view.
const QString& librarySplitView(); // "Library"
} // namespace common::settings

namespace common::texts {
// The Filter menu's items, by their tag (1 to 16); the Rating menu's items, by level (0 to 5).
const QString& filterMenu();          // "F&ilter"
const QString& filterItem(int tag);   // "Priority Read" … "S4ME Link"
const QString& ratingMenu();          // "&Rating"
const QString& ratingItem(int level); // "Any Rating", "★" … "★★★★★"
const QString& shareItem();           // "Share"
} // namespace common::texts

namespace common::texts {
// The Paper, Recent and template menus.
const QString& paperMenu();             // "&Paper"
const QString& paperItem(int tag);      // 1 "Read", 2 "Priority Read", 3 "Open Access"
const QString& recentMenu();            // "Recent"
const QString& noItems();               // "No Items"
const QString& untitled();              // "Untitled"
const QString& templateMenu();          // "Template"
const QString& alternateTemplateMenu(); // "Alternate Template"
// The journal button's menu in the papers table.
const QString& openJournalURL();         // "Open Journal Page"
const QString& openPMCURL();             // "Open PMC Page"
const QString& openSciHubURL();          // "Open Sci-Hub Page"
const QString& downloadFromJournalURL(); // "Download PDF from Journal"
const QString& downloadFromPMCURL();     // "Download PDF from PMC"
const QString& downloadFromSciHubURL();  // "Download PDF from Sci-Hub"
const QString& filterToJournal();        // "Filter to Journal"
// The Links and Notes buttons of a paper's title cell, and their tooltips.
const QString& cellLinksButton();  // "Links"
const QString& cellNotesButton();  // "Notes"
const QString& cellLinksToolTip(); // "Show the Paper's Links"
const QString& cellNotesToolTip(); // "Show the Paper's Notes"
} // namespace common::texts

namespace common::texts {
// The library window's toolbar and status line.
const QString& showAllItem();          // "Show All"
const QString& showAllToolTip();       // "Clear the search, the filters and the active tags"
const QString& activeTagsListPrefix(); // "Active Tags "
} // namespace common::texts
