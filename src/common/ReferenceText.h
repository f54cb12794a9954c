#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text rules for reference data: search highlighting, Markdown escaping, keyword and tag
// lists, DOIs, note links and forum links inside notes.
namespace common {

// Wraps every occurrence of any non-empty term, in the text's own letter case, in
// <strong>…</strong>; occurrences touching an asterisk stay as they are.
QString highlightingWithHTML(const QString& text, const QStringList& terms);
// The same with "**…**", so text already emphasised is not wrapped again.
QString highlightingWithMarkdown(const QString& text, const QStringList& terms);
// "<" and ">" written as entities.
QString markdownSafe(const QString& text);
// Split by the last of ";", ",", "; ", ", " that occurs; empty for a single keyword.
QStringList keywordsArray(const QString& text);

// "10." + at least three digits + no white space, the whole text.
bool isValidDOI(const QString& text);
// The rule behind a paper's invalid-DOI mark, stricter than the one above: the whole text,
// ignoring case, must be "10", any one character, 4 to 9 digits, "/" and a run of letters,
// digits and "-._;()/:". An empty text is not invalid: it is no DOI at all.
bool doiIsInvalid(const QString& doi);
// That rule's expression, for a case-insensitive MATCHES over stored DOIs. As written, the "."
// after "10" takes any character.
const QString& doiPattern();
// The first DOI after "doi", "doi:" or the resolver's https address.
std::optional<QString> doiString(const QString& text);
// "[title](lumetra://?doi=…) (year)" from a paper link's text; the title's ASCII punctuation
// is escaped with backslashes, so it stays the link's plain text.
std::optional<QString> noteLinkFromLumetraURLString(const QString& text);

QString initialCapitalised(const QString& text);
// "#" and the label with each blank written as "-".
QString normalisedTag(const QString& text);
// Split at "|", pieces trimmed of horizontal white space, empty ones dropped.
QStringList pipeSeparatedComponents(const QString& text);

QString upToAnchor(const QString& text);
// A forum thread's address without its "page-<n>" path component and what follows.
QString upToPage(const QString& text);
// The address of a "[S4ME](…)" link that opens the note.
std::optional<QString> initialS4MEMarkdownLink(const QString& text);
// More than 200 characters, or a list item ("- ") or heading ("##") in it.
bool containsRealNotes(const QString& text);
qint64 numberOfOccurrencesOf(const QString& text, const QString& string);

} // namespace common
