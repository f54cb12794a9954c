#pragma once

#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>

// The text styles of tags and abstracts. Each is built afresh on every call, so it follows the
// current palette.
namespace hostkit {

// Tag labels of a paper: the named colour "InactiveTagColor"; empty without that colour.
QTextCharFormat inactiveTag();
// The text "Untagged": the named colour "UntaggedColor"; empty without that colour.
QTextCharFormat untagged();
// The check mark of a paper whose tags are all active: bold 11-point system font, orange.
QTextCharFormat activeTag();
// The " | " between tags: grey.
QTextCharFormat greySeparator();

// Abstracts: Helvetica at 14 points when installed, in the label colour.
QTextCharFormat abstractText();
// The abstract style, white on green.
QTextCharFormat highlightedAbstractText();
// The abstract style with a link to the target.
QTextCharFormat sanitiseHighlightAttributes(const QString& link);

// Helvetica at 14 points; nothing when the font is not installed (no substitute is taken).
std::optional<QFont> abstractFont();

} // namespace hostkit
