#include "basekit/LogText.h"

namespace basekit {

QString quotedForLog(QStringView text) {
    QStringView kept = text.left(logQuoteLength);
    if (kept.size() < text.size() && kept.back().isHighSurrogate()) kept.chop(1);
    QString line = kept.toString();
    for (QChar& c : line) {
        const QChar::Category kind = c.category();
        if (kind == QChar::Other_Control || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph)
            c = u' ';
    }
    if (kept.size() < text.size()) line += u'\u2026';
    return line;
}

} // namespace basekit
