#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace app {

class Paper;

// Renders a paper through a template of double-brace macros such as {{TITLE}}. Every call
// computes the values of the macros the template names afresh; nothing is cached. Run on the
// paper's context's queue.

// How the paper's own texts (title, journal, authors, abstract, DOI, tag labels) enter the
// result: as stored, or with "<" and ">" written as entities, for Markdown rendered as HTML, where
// a title's markup from a web page must show as written and run nothing. The notes, the user's
// own Markdown, always enter as stored.
enum class FieldText { asStored, markdownSafe };

// Macros are replaced right to left, each value inserted literally; a macro the table does not
// know stays as written.
QString expandTemplate(const Paper& paper, const QString& templateText, bool withTagList,
                       const QStringList& highlighting, FieldText fields = FieldText::asStored);
// The 25 macros, braces included, with their values for the paper.
QHash<QString, QString> templateMacroValues(const Paper& paper, bool withTagList,
                                            const QStringList& highlighting);
// "Title (year)\nURL\n" for the sharing service; "Untitled" without a title.
QString sharingText(const Paper& paper);

// "Lee et al." from three authors or more, "A and B" from two, else the text as stored.
std::optional<QString> abbreviatedAuthors(const Paper& paper);
QString surname(const QString& author);
// The paper's object link: its store URI under the scheme "lumetra", action=open&source=core-data.
// Built as text, since QUrl would lower-case the store identifier.
std::optional<QString> internalObjectURL(const Paper& paper);
// <p class="tags">a | b</p> with the labels HTML-escaped.
QString notesTagListHTML(const Paper& paper);
QString hashTags(const Paper& paper);

} // namespace app
