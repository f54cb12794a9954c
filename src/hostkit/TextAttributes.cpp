/*
 * Builds the text formats for tags and abstracts as plain values and keeps nothing between calls.
 * Colours looked up by name go through one helper. The abstract styles form a chain:
 * abstractFont() feeds abstractText(), which the highlighted and linked forms copy and extend, so
 * a change to the base font or colour reaches both unless they override it.
 */
#include "hostkit/TextAttributes.h"

#include "deskkit/Colors.h"

#include <QApplication>
#include <QFontDatabase>

namespace hostkit {

namespace {

QTextCharFormat namedColour(const QString& name) {
    QTextCharFormat format;
    // Without the colour the format stays empty, so the text keeps whatever foreground its
    // surroundings give it.
    if (const auto colour = deskkit::assetColor(name)) format.setForeground(*colour);
    return format;
}

} // namespace

QTextCharFormat inactiveTag() {
    return namedColour(QStringLiteral("InactiveTagColor"));
}

QTextCharFormat untagged() {
    return namedColour(QStringLiteral("UntaggedColor"));
}

QTextCharFormat activeTag() {
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setBold(true);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(deskkit::systemOrange());
    return format;
}

QTextCharFormat greySeparator() {
    QTextCharFormat format;
    format.setForeground(deskkit::systemGrey());
    return format;
}

std::optional<QFont> abstractFont() {
    const QString family = QStringLiteral("Helvetica");
    // QFont would quietly substitute another family, so the installed ones are checked first,
    // whatever their letter case.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return std::nullopt;
    QFont font(family);
    font.setPointSizeF(14);
    return font;
}

QTextCharFormat abstractText() {
    QTextCharFormat format;
    if (const auto font = abstractFont()) format.setFont(*font);
    format.setForeground(deskkit::labelColor());
    return format;
}

QTextCharFormat highlightedAbstractText() {
    QTextCharFormat format = abstractText();
    format.setForeground(QColor(Qt::white));
    format.setBackground(deskkit::systemGreen());
    return format;
}

QTextCharFormat sanitiseHighlightAttributes(const QString& link) {
    QTextCharFormat format = abstractText();
    format.setAnchor(true);
    format.setAnchorHref(link);
    return format;
}

} // namespace hostkit
