#pragma once

#include <QString>

// Small text helpers of the cleaners. They stay here until the shared string helpers land.
namespace scrubkit::text {

// Every word with its first letter upper case and the rest lower case (ICU title casing,
// root locale, word boundaries).
QString capitalised(const QString& text);
// The text without its diacritics: canonical decomposition, non-spacing marks dropped,
// canonical composition.
QString strippingDiacritics(const QString& text);
// User-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);
// Non-overlapping occurrences of needle, case-sensitive; 0 for an empty needle.
qsizetype countOccurrences(const QString& text, const QString& needle);

} // namespace scrubkit::text
