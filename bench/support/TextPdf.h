#pragma once

#include <QByteArray>
#include <QList>

namespace benchsupport {

// A PDF with one page per list of lines, in Helvetica with the WinAnsi encoding (so Latin-1
// bytes give accented letters), each line below the one before. A page without lines has no
// text at all.
QByteArray textPdf(const QList<QList<QByteArray>>& pages);

// A page filled with text the way an article fills it: 60 lines of about 90 characters, some
// words split across lines with a hyphen, a few accented letters. Differs with the seed.
QList<QByteArray> fullPage(int seed);

} // namespace benchsupport
