#pragma once

#include <QList>
#include <QStringList>

namespace app {

class Paper;

// What one paper can take from others when papers are dropped on it or the contextual menu
// acts between selected papers. Nothing here saves, except the PDF copy, which stores files.
namespace paperops {

// For log lines: the title shortened to 36 characters by words, "/" written "-", or "Untitled".
QString shortTitle(const Paper& paper);

// Appends to the receiver's notes, a blank line apart, the note line of each paper's own link
// that the notes do not hold yet; stores the notes and posts "Notes_Updated" even when nothing
// was added.
void appendLinksToNotes(Paper& receiver, const QList<Paper*>& papers);
// The receiver gains every tag of the papers; the tag counts are recounted; "Tag_Updated".
void copyTags(Paper& receiver, const QList<Paper*>& papers);
// Each stored PDF of the papers is copied into a new PDF of the receiver (a copy that fails is
// skipped and leaves no record), then the receiver's context is saved and "Update_PDFs" posted.
void copyPDFs(Paper& receiver, const QList<Paper*>& papers);
// The receiver takes over the preprint's tags, read mark and date added, and, when both have
// further data, its rating, notes and read date; "Notes_Updated".
void updateFromPreprint(Paper& receiver, const Paper& preprint);
// Appends the note line of each dropped paper link, without looking for one already there;
// stores the notes and posts "Notes_Updated".
void appendNoteLinks(Paper& paper, const QStringList& linkStrings);

} // namespace paperops
} // namespace app
