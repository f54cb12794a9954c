/*
 * Supplies the wording of the detail pane: tab and field labels, menu commands, the links tab and
 * the question asked before a PDF is deleted. The accessors are independent of one another and can
 * be called in any order. Each returns a const reference to a string made on its first call, so
 * repeated calls build nothing new.
 */
#include "common/DetailTexts.h"

// The macro names no namespace: the functions belong to common::texts because it is expanded
// inside that namespace. Commas within the quotes do not split the arguments, but one outside them
// would.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

namespace common::texts {

// QString::arg returns a new string and leaves the shared template intact:
// filterToTagCommand().arg("Review") gives "Filter to Review", and the next call still returns
// "Filter to %1". Equal texts, such as "Open" for a link and for a PDF, have separate accessors,
// so one can be reworded without touching the other.
LUMETRA_TEXT(summaryTab, "Summary")
LUMETRA_TEXT(abstractTab, "Abstract")
LUMETRA_TEXT(linksTab, "Links")

LUMETRA_TEXT(titleLabel, "Title")
LUMETRA_TEXT(authorsLabel, "Authors")
LUMETRA_TEXT(tagsLabel, "Tags")
LUMETRA_TEXT(readCheckbox, "Read")
LUMETRA_TEXT(priorityCheckbox, "Priority")
LUMETRA_TEXT(notesPreviewTab, "Preview")
LUMETRA_TEXT(notesEditTab, "Edit")
LUMETRA_TEXT(searchTitleCommand, "Search Title")
LUMETRA_TEXT(impactFactorCommand, "Impact Factor")
LUMETRA_TEXT(markdownHelpCommand, "Markdown Help")
LUMETRA_TEXT(editNotesCommand, "Edit Notes…")
LUMETRA_TEXT(impactFactorSearch, "%1 impact factor")
LUMETRA_TEXT(markdownGuideAddress, "https://www.markdownguide.org/basic-syntax/")

LUMETRA_TEXT(filterToTagCommand, "Filter to %1")
LUMETRA_TEXT(showNotesForTagCommand, "Show Notes for %1")
LUMETRA_TEXT(searchInUntaggedCommand, "Search in Untagged")

LUMETRA_TEXT(reformatAbstractCommand, "Reformat")

LUMETRA_TEXT(doiLabel, "DOI")
LUMETRA_TEXT(pubMedIDLabel, "PubMed ID")
LUMETRA_TEXT(pmcIDLabel, "PMC ID")
LUMETRA_TEXT(articleURLLabel, "URL")
LUMETRA_TEXT(pdfURLLabel, "PDF URL")
LUMETRA_TEXT(openLinkCommand, "Open")
LUMETRA_TEXT(citedByCommand, "Cited By")
LUMETRA_TEXT(lookUpIdentifiersCommand, "Look Up IDs")
LUMETRA_TEXT(lookUpFailed, "Unable to Look Up IDs")
LUMETRA_TEXT(lookUpFailureReason, "PubMed\u2019s ID converter gave no usable answer (%1). Check "
                                  "the connection to the internet, then try again.")
LUMETRA_TEXT(pdfLabelColumn, "PDF")
LUMETRA_TEXT(pdfDateAddedColumn, "Added")
LUMETRA_TEXT(pdfActiveColumn, "Active")
LUMETRA_TEXT(openPDFCommand, "Open")
LUMETRA_TEXT(showInFileManagerCommand, "Show in File Manager")
LUMETRA_TEXT(duplicatePDFCommand, "Duplicate")
LUMETRA_TEXT(deletePDFCommand, "Delete")
LUMETRA_TEXT(activatePDFCommand, "Make Active")
LUMETRA_TEXT(deletePDFMessage, "Delete PDF?")
LUMETRA_TEXT(
    deletePDFInformation,
    "Are you sure you want to delete the PDF from your library?\n\nThis can not be undone.")

} // namespace common::texts
