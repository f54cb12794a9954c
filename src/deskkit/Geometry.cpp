/*
 * Computes rectangles for drawing code and for an image fitted into a view. scaledImageRect places
 * the image within the bounds, and rectInImageCoordinates builds on it to turn a selection in the
 * view into image pixels. Most functions normalise their input first, so rectangles with negative
 * sizes are accepted there.
 */
#include "deskkit/Geometry.h"

#include <algorithm>
#include <cmath>

namespace deskkit::geometry {

QRectF rectFromPoints(const QPointF& from, const QPointF& to) {
    return QRectF(from, QSizeF(to.x() - from.x(), to.y() - from.y()));
}

QString description(const QRectF& rect) {
    const QRectF r = rect.normalized();
    return QString::asprintf("%.0f, %.0f; %.0f, %.0f", r.left(), r.top(), r.right(), r.bottom());
}

// QRectF's "top" is its smallest y, which is the bottom here.
QPointF bottomLeft(const QRectF& rect) {
    return rect.normalized().topLeft();
}
QPointF topLeft(const QRectF& rect) {
    return rect.normalized().bottomLeft();
}
QPointF topRight(const QRectF& rect) {
    return rect.normalized().bottomRight();
}
QPointF bottomRight(const QRectF& rect) {
    return rect.normalized().topRight();
}

QRectF insetTo(const QRectF& rect, qreal width, qreal height) {
    if (width < 0 || height < 0) return QRectF();
    const QPointF centre = rect.normalized().center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QPointF centredPoint(const QRectF& rect, const QRectF& inRect) {
    return QPointF(0, rect.normalized().center().y() - inRect.normalized().height() / 2);
}

namespace {

// An image smaller than the bounds both ways keeps its size under proportionallyDown; otherwise
// the tighter side decides. An image of 200 by 100 in bounds of 100 by 100 gets min(0.5, 1) = 0.5.
qreal scaleFor(const QSizeF& image, const QSizeF& bounds, ImageScaling scaling) {
    if (scaling == ImageScaling::proportionallyDown && image.width() < bounds.width() &&
        image.height() < bounds.height())
        return 1;
    return std::min(bounds.width() / image.width(), bounds.height() / image.height());
}

} // namespace

std::optional<QRectF> scaledImageRect(const std::optional<QSizeF>& imageSize,
                                      const QSizeF& boundsSize, ImageScaling scaling) {
    if (!imageSize) return std::nullopt;
    const qreal scale = scaleFor(*imageSize, boundsSize, scaling);
    // Adding 0.5 before the floor rounds to whole units, halves upwards: a left-over of 49 gives
    // an offset of 24.5, which becomes 25.
    const qreal width = std::floor(imageSize->width() * scale + 0.5);
    const qreal height = std::floor(imageSize->height() * scale + 0.5);
    const qreal x = std::floor((boundsSize.width() - width) / 2 + 0.5);
    const qreal y = std::floor((boundsSize.height() - height) / 2 + 0.5);
    return QRectF(x, y, width, height);
}

// Say a 200 by 100 image with 400 by 200 pixels is shown in 100 by 100 bounds, so at (0, 25) with
// size 100 by 50. The view rectangle (10, 30) sized 20 by 10 is (10, 5) relative to the image;
// scaled by 4 it is (40, 20) sized 80 by 40, and flipping gives y = 200 - 20 - 40 = 140.
std::optional<QRectF> rectInImageCoordinates(const QRectF& viewRect,
                                             const std::optional<QSizeF>& imageSize,
                                             const std::optional<QSize>& pixelSize,
                                             const QSizeF& boundsSize, ImageScaling scaling) {
    const auto shown = scaledImageRect(imageSize, boundsSize, scaling);
    if (!shown) return std::nullopt;
    const QRectF covered = viewRect.normalized().intersected(*shown);
    if (covered.isEmpty()) return std::nullopt;
    const QRectF relative = covered.translated(-shown->left(), -shown->top());
    // This result is not flipped: its y still grows upwards.
    if (!pixelSize) return relative;
    const qreal sx = pixelSize->width() / shown->width();
    const qreal sy = pixelSize->height() / shown->height();
    const qreal x = sx * relative.left();
    const qreal y = sy * relative.top();
    const qreal width = sx * relative.right() - x;
    const qreal height = sy * relative.bottom() - y;
    // Pixel rows count downwards, so the new y is measured from the image's top to the rectangle's
    // upper edge.
    return QRectF(x, pixelSize->height() - y - height, width, height);
}

QRectF centredTextRect(const QSizeF& textSize, const QRectF& rect) {
    // Only the width is tested; a text taller than the rectangle sticks out equally above and
    // below.
    if (textSize.width() > rect.width()) return rect;
    return QRectF(rect.x(), rect.y() + (rect.height() - textSize.height()) / 2, rect.width(),
                  textSize.height());
}

} // namespace deskkit::geometry
