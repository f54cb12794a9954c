#pragma once

#include <QString>

// The texts of the detail pane: its tabs, the tag tokens' menu and the links tab. Each text is
// made once, on first use.
namespace common::texts {

const QString& summaryTab();  // "Summary"
const QString& abstractTab(); // "Abstract"
const QString& linksTab();    // "Links"

const QString& titleLabel();           // "Title"
const QString& authorsLabel();         // "Authors"
const QString& tagsLabel();            // "Tags"
const QString& readCheckbox();         // "Read"
const QString& priorityCheckbox();     // "Priority"
const QString& notesPreviewTab();      // "Preview"
const QString& notesEditTab();         // "Edit"
const QString& searchTitleCommand();   // "Search Title"
const QString& impactFactorCommand();  // "Impact Factor"
const QString& markdownHelpCommand();  // "Markdown Help"
const QString& editNotesCommand();     // "Edit Notes…"
const QString& impactFactorSearch();   // "%1 impact factor"
const QString& markdownGuideAddress(); // the basic syntax page of a public Markdown guide

const QString& filterToTagCommand();      // "Filter to %1"
const QString& showNotesForTagCommand();  // "Show Notes for %1"
const QString& searchInUntaggedCommand(); // "Search in Untagged"

const QString& reformatAbstractCommand(); // "Reformat"

const QString& doiLabel();                 // "DOI"
const QString& pubMedIDLabel();            // "PubMed ID"
const QString& pmcIDLabel();               // "PMC ID"
const QString& articleURLLabel();          // "URL"
const QString& pdfURLLabel();              // "PDF URL"
const QString& openLinkCommand();          // "Open"
const QString& citedByCommand();           // "Cited By"
const QString& lookUpIdentifiersCommand(); // "Look Up IDs"
const QString& lookUpFailed();             // "Unable to Look Up IDs"
const QString& lookUpFailureReason();      // "PubMed's ID converter gave no answer (%1). …"
const QString& pdfLabelColumn();           // "PDF"
const QString& pdfDateAddedColumn();       // "Added"
const QString& pdfActiveColumn();          // "Active"
const QString& openPDFCommand();           // "Open"
const QString& showInFileManagerCommand(); // "Show in File Manager"
const QString& duplicatePDFCommand();      // "Duplicate"
const QString& deletePDFCommand();         // "Delete"
const QString& activatePDFCommand();       // "Make Active"
const QString& deletePDFMessage();         // "Delete PDF?"
const QString& deletePDFInformation();     // "Are you sure … can not be undone."

} // namespace common::texts
