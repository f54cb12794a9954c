/*
 * Resolves colours at the moment of the call: fixed light and dark pairs go through pick, label
 * colours come from the application's palette, and named colours come from one table shared by the
 * whole program. A returned QColor does not follow a later change of appearance, so callers must
 * ask again.
 */
#include "deskkit/Colors.h"

#include "deskkit/WindowHelpers.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

namespace deskkit {

namespace {

struct ColorPair {
    QColor light;
    QColor dark;
};

QColor pick(const ColorPair& pair) {
    return applicationIsDarkMode() ? pair.dark : pair.light;
}

// Returned by reference, so what setAssetColor changes stays changed for later lookups.
QHash<QString, ColorPair>& assets() {
    static QHash<QString, ColorPair> table{
        {QStringLiteral("InactiveTagColor"), {QColor(0x6E, 0x6E, 0x73), QColor(0xAE, 0xAE, 0xB2)}},
        {QStringLiteral("UntaggedColor"), {QColor(0xC0, 0x39, 0x2B), QColor(0xFF, 0x6B, 0x5E)}},
    };
    return table;
}

} // namespace

QColor systemOrange() {
    return pick({QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)});
}
QColor systemGreen() {
    return pick({QColor(0x34, 0xC7, 0x59), QColor(0x30, 0xD1, 0x58)});
}
QColor systemGrey() {
    return pick({QColor(0x8E, 0x8E, 0x93), QColor(0x8E, 0x8E, 0x93)});
}
QColor labelColor() {
    return QApplication::palette().color(QPalette::WindowText);
}
QColor secondaryLabelColor() {
    return QApplication::palette().color(QPalette::PlaceholderText);
}

std::optional<QColor> assetColor(const QString& name) {
    const auto it = assets().constFind(name);
    if (it == assets().cend()) return std::nullopt;
    return pick(*it);
}

QColor assetNamed(const QString& name, const QColor& fallBack) {
    return assetColor(name).value_or(fallBack);
}

// The colour given fills both variants, so the entry looks the same in light and dark mode until
// it is set again.
void setAssetColor(const QString& name, const std::optional<QColor>& color) {
    if (color)
        assets().insert(name, {*color, *color});
    else
        assets().remove(name);
}

QColor textColor(const QWidget& widget) {
    return widget.palette().color(QPalette::Text);
}

void setTextColor(QWidget& widget, const QColor& color) {
    // Works on a copy of the widget's palette so that its other roles are kept.
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Text, color);
    widget.setPalette(colours);
}

} // namespace deskkit
