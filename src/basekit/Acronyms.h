#pragma once

#include <QString>
#include <QStringList>

namespace basekit {

// The distinct abbreviations in a text (HIV-1, IL-6, TNF-α, COVID-19): `minimum` capitals, an
// optional "-", up to maximum − minimum more capitals, and an optional short lower-case, digit
// or Greek suffix, as a whole word. Unsorted results come in no particular order.
QStringList acronyms(const QString& text, qint64 minimum, qint64 maximum, bool sorted);

} // namespace basekit
