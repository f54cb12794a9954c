#include "panekit/ViewValues.h"

#include "common/SettingsTexts.h"

#include <QLabel>
#include <QLocale>

namespace panekit {

QMargins edgeInsets(int horizontal, int vertical) {
    return {horizontal, vertical, horizontal, vertical};
}

QKeySequence keyEquivalent(int n) {
    if (n < 0 || n > 9) return {};
    return QKeySequence(Qt::Key_0 + n);
}

namespace {

// A double as the shortest text that reads back the same, with ".0" on whole numbers.
QString decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') &&
        !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString htmlDocument(const QString& html, const QString& fontFamily, std::optional<double> size,
                     std::optional<QString> colour) {
    const QString sizeRule =
        size ? QStringLiteral("font-size: %1px;").arg(decimalText(*size)) : QString();
    const QString colourRule = colour ? QStringLiteral("color: %1;").arg(*colour) : QString();
    QString document = QStringLiteral("<!doctype html>\n <html>\n\t<head>\n\t  <style>\n\t\tbody "
                                      "{\n\t\t  font-family: ") +
                       fontFamily + QStringLiteral(";\n\t\t  ") + sizeRule +
                       QStringLiteral("\n\t\t  ") + colourRule +
                       QStringLiteral("\n\t\t}\n\t\ta {\n\t\t  color: darkcyan;\n\t\t}\n\t  "
                                      "</style>\n\t</head>\n\t<body>\n\t  ") +
                       html + QStringLiteral("\n\t</body>\n  </html>");
    document.replace(QStringLiteral("</p><p>"), QStringLiteral("</p><br><p>"));
    return document;
}

QLabel* htmlText(const QString& html, const QString& fontFamily, std::optional<double> size,
                 std::optional<QString> colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    const QString document = htmlDocument(html, fontFamily, size, std::move(colour));
    if (document.isValidUtf16()) {
        label->setTextFormat(Qt::RichText);
        label->setText(document);
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(common::settingstexts::htmlError());
    }
    return label;
}

} // namespace panekit
