#pragma once

#include <QColor>
#include <QString>

class QWidget;

#include <optional>

namespace deskkit {

// The system colours the program draws with, in their light or dark variant to match the
// application's palette.
QColor systemOrange();
QColor systemGreen();
QColor systemGrey();
QColor labelColor();
QColor secondaryLabelColor();

// The colour a widget draws text in that has no colour of its own (typed or set), and setting it.
QColor textColor(const QWidget& widget);
void setTextColor(QWidget& widget, const QColor& color);

// The application's own named colours (its asset table), in the variant for the palette.
std::optional<QColor> assetColor(const QString& name);
// The named colour, or the fallback when the table has none of that name.
QColor assetNamed(const QString& name, const QColor& fallBack);
// Changes one entry of the table; no colour removes it. Used for themes and tests.
void setAssetColor(const QString& name, const std::optional<QColor>& color);

} // namespace deskkit
