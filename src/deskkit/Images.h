#pragma once

#include "basekit/Bundle.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace deskkit {

// Reads an image file. Ignoring the hint, the format is found from the bytes alone, so a file
// with the wrong extension still loads; otherwise the extension guides the reader.
std::optional<QImage> imageFromFile(const QString& path, bool ignoringHint);
// The bundle's icon: its icon file name as a PNG in the resource folder.
std::optional<QImage> appIcon(const basekit::Bundle& bundle = basekit::Bundle::main());
// Nothing for a null image.
std::optional<QSize> pixelSize(const QImage& image);
// JPEG bytes at a compression factor from 0 (smallest) to 1 (best).
std::optional<QByteArray> jpegData(const QImage& image, float compressionFactor);
// The rectangle of that size centred on the point.
QRectF centredFrame(const QSizeF& size, const QPointF& point);
// The part of the image inside the rectangle of its pixel grid; nothing when they do not meet.
std::optional<QImage> crop(const QImage& image, const QRect& rect);

// A mask (template) icon drawn in the colour, as an ordinary icon; any other icon is returned
// itself.
QIcon tinted(const QIcon& icon, const QColor& color);
// The icon drawn in the colour, whatever kind it is.
QIcon recolored(const QIcon& icon, const QColor& color);

} // namespace deskkit
