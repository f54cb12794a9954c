#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Rectangle and image-view geometry. Unless a function says otherwise, y grows upwards, as in
// the drawing code these serve: "bottom" is the smaller y, "top" the larger.
namespace deskkit::geometry {

// Origin at the first point; width and height reach the second, negative when it lies left of
// or below the first.
QRectF rectFromPoints(const QPointF& from, const QPointF& to);
// "minX, minY; maxX, maxY" with no decimals.
QString description(const QRectF& rect);
QPointF bottomLeft(const QRectF& rect);
QPointF topLeft(const QRectF& rect);
QPointF topRight(const QRectF& rect);
QPointF bottomRight(const QRectF& rect);
// The rectangle of that width and height with the same centre; a null rectangle when either
// would be negative.
QRectF insetTo(const QRectF& rect, qreal width, qreal height);
// x 0, and y the rectangle's middle less half the other's height.
QPointF centredPoint(const QRectF& rect, const QRectF& inRect);

// How an image view fits its image into its bounds.
enum class ImageScaling { proportionallyDown, axesIndependently, none, proportionallyUpOrDown };

// Where the view shows its image, relative to its bounds; nothing without an image.
std::optional<QRectF> scaledImageRect(const std::optional<QSizeF>& imageSize,
                                      const QSizeF& boundsSize, ImageScaling scaling);
// The part of a view rectangle that covers the shown image, in the image's pixel grid with the
// origin at the top left. Nothing without an image or when the rectangle misses the image.
// Without a pixel size the result stays relative to the shown image.
std::optional<QRectF> rectInImageCoordinates(const QRectF& viewRect,
                                             const std::optional<QSizeF>& imageSize,
                                             const std::optional<QSize>& pixelSize,
                                             const QSizeF& boundsSize, ImageScaling scaling);

// Where a text of that size is drawn in the rectangle: the rectangle itself when the text is
// wider, else a band of the text's height centred vertically.
QRectF centredTextRect(const QSizeF& textSize, const QRectF& rect);

} // namespace deskkit::geometry
