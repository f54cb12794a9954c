#pragma once

#include <QString>

namespace platform {

// Text from outside (a peer's name, a file name it sent, its reason for an abort) as a log line
// quotes it: in double quotes, on one line, at most `maximumCharacters` of it. Line and paragraph
// breaks, other control characters, quotes and backslashes are escaped ("\n", "\u{2028}"), so
// no text can forge a line or end its quotes; a longer text is cut at a character boundary and
// ends in "…".
QString quotedForLog(const QString& text, qsizetype maximumCharacters = 80);

// The bound for a longer value a line quotes: a title, an address, a failure's reason.
constexpr qsizetype logQuoteLength = 300;

} // namespace platform
