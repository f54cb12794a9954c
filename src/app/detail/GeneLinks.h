#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace app {

class Paper;

// Gene symbols (two or more capitals, an optional hyphen, capitals or digits, not followed by
// a letter, a digit or a line feed) found in a text, as links to the gene database's card
// pages: one per distinct symbol, in code-point order.
QList<QUrl> geneCardLinks(const QString& text);

// Appends to the paper's notes a "## Genes" section listing the gene links of its abstract.
// Nothing without further data, an abstract or a gene. Every call appends a whole section.
// Does not save.
void appendGenesToNotes(Paper& paper);

} // namespace app
