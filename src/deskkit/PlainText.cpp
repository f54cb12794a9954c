#include "deskkit/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace deskkit {

void setLabelText(QLabel& label, const QString& text) {
    // The format first: a text given in the guessed format is parsed, and its images read, at once.
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

QString toolTipText(const QString& text) {
    // Escaped and marked up as a paragraph: escaped alone, a text holding no tag would be shown
    // with its "&lt;" spelled out.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString menuItemText(const QString& text) {
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

} // namespace deskkit
