#pragma once

#include "basekit/AttributedString.h"

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace deskkit {

using basekit::AttributedString;

// The size the text takes on one line.
QSizeF measure(const AttributedString& text);
// Draws the text centred vertically in the rectangle, or in the whole rectangle when too wide.
void drawCentered(QPainter& painter, const AttributedString& text, const QRectF& rect);

} // namespace deskkit
