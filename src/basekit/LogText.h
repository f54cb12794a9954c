#pragma once

#include <QString>
#include <QStringView>

namespace basekit {

// At most this many UTF-16 units of a quoted value reach a log line.
constexpr qsizetype logQuoteLength = 300;

// Outside text (a title, an address, a reason) as a log line quotes it: on one line, each
// control character and line or paragraph separator made a space, and cut after logQuoteLength
// UTF-16 units (never inside a surrogate pair) with "…" added. It costs what the cut costs,
// however long the text.
QString quotedForLog(QStringView text);

} // namespace basekit
