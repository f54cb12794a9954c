/*
 * Defines the wording of the notes and PDF comparison windows and, in a second namespace, two
 * names for saved window state, all as shared strings made by one macro.
 */
#include "common/NotesTexts.h"

// Macros ignore namespaces, so this one definition serves both blocks below and may be undefined
// only after the second.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

namespace common::texts {

LUMETRA_TEXT(notesWindowTitle, "Notes")
LUMETRA_TEXT(noNotesAvailable, "No notes available")
LUMETRA_TEXT(editNotesTitlePrefix, "Edit Notes - ")
LUMETRA_TEXT(notesUntitledPaper, "Untitled")
LUMETRA_TEXT(searchNotesPlaceholder, "Search")
LUMETRA_TEXT(showTagsCommand, "Tags")
LUMETRA_TEXT(highlightTagCommand, "Highlight")
LUMETRA_TEXT(minimumRatingLabel, "Rating ≥")
LUMETRA_TEXT(refreshNotesCommand, "Refresh")
LUMETRA_TEXT(notesFindCommand, "Find…")
LUMETRA_TEXT(findNextCommand, "Find Next")
LUMETRA_TEXT(findPreviousCommand, "Find Previous")
LUMETRA_TEXT(copyCommand, "Copy")
LUMETRA_TEXT(showNotesCommand, "Show Notes")
LUMETRA_TEXT(comparePDFsTitle, "Compare PDFs")
LUMETRA_TEXT(pdfNotOnDisk, "One or both PDFs are not available on disk.")
LUMETRA_TEXT(pdfTextUnavailable, "Could not extract text from one or both PDFs.")

} // namespace common::texts

namespace common::settings {

// These two are identifiers, not wording to show: state saved under one spelling is not found
// under another, so they should not be translated or tidied.
LUMETRA_TEXT(pdfDiffWindowFrame, "PDFDiffWindow")
LUMETRA_TEXT(pdfDiffSplitView, "PDFDiffSplitView")

} // namespace common::settings

#undef LUMETRA_TEXT
