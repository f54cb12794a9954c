#pragma once

#include <QString>

// The papers table's contextual menu, drag menu, removal and Paper menu commands.
namespace common::texts {

// The contextual menu.
const QString& copyTagsToAll();  // "Copy Tags to All"
const QString& linkAllPapers();  // "Link All Papers"
const QString& copyAsTemplate(); // "Copy as Template"
const QString& filteredTags();   // "Filtered Tags"
const QString& filterToAll();    // "Filter to All"
// The menu over papers dropped on a paper; one or several dropped.
const QString& linkPaper(bool several);      // "Link Paper" / "Link Papers"
const QString& linkBothPapers(bool several); // "Link Both Papers" / "Link All Papers"
const QString& copyTags();                   // "Copy Tags"
const QString& copyPDFs();                   // "Copy PDFs"
const QString& updateFromPreprint();         // "Update from Preprint"
// The nouns of the removal alert.
const QString& paperNoun();  // "paper"
const QString& papersNoun(); // "papers"
// The Paper menu's commands and the Edit menu's copy and delete.
const QString& refreshPapersCommand();     // "Refresh"
const QString& copyWithTemplateCommand();  // "Copy with Template"
const QString& copyWithAlternateCommand(); // "Copy with Alternate Template"
const QString& copyMarkdownCommand();      // "Copy as Markdown"
const QString& resetDateAddedCommand();    // "Reset Date Added"
const QString& resetPublishedCommand();    // "Reset Date Published"
const QString& clearTagsCommand();         // "Clear Tag Filter"
const QString& reformatAuthorsCommand();   // "Reformat Authors"
const QString& extractGenesCommand();      // "Extract Genes to Notes"
const QString& deleteKeywordsCommand();    // "Delete Keywords"
const QString& deleteCommand();            // "Delete"

} // namespace common::texts
