#pragma once

#include <QString>

// The texts of the notes window, the notes editor and the PDF comparison window. Each text is
// made once, on first use.
namespace common::texts {

const QString& notesWindowTitle();       // "Notes"
const QString& noNotesAvailable();       // "No notes available"
const QString& editNotesTitlePrefix();   // "Edit Notes - "
const QString& notesUntitledPaper();     // "Untitled"
const QString& searchNotesPlaceholder(); // "Search"
const QString& showTagsCommand();        // "Tags"
const QString& highlightTagCommand();    // "Highlight"
const QString& minimumRatingLabel();     // "Rating ≥"
const QString& refreshNotesCommand();    // "Refresh"
const QString& notesFindCommand();       // "Find…"
const QString& findNextCommand();        // "Find Next"
const QString& findPreviousCommand();    // "Find Previous"
const QString& copyCommand();            // "Copy"
const QString& showNotesCommand();       // "Show Notes"

const QString& comparePDFsTitle();   // "Compare PDFs"
const QString& pdfNotOnDisk();       // "One or both PDFs are not available on disk."
const QString& pdfTextUnavailable(); // "Could not extract text from one or both PDFs."

} // namespace common::texts

namespace common::settings {
// The saved frame of the PDF comparison window and the divider of its split view.
const QString& pdfDiffWindowFrame(); // "PDFDiffWindow"
const QString& pdfDiffSplitView();   // "PDFDiffSplitView"
} // namespace common::settings
