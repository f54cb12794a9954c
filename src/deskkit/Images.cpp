/*
 * Loads, encodes, crops and recolours images, reporting failure as an empty optional instead of a
 * null image.
 */
#include "deskkit/Images.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace deskkit {

std::optional<QImage> imageFromFile(const QString& path, bool ignoringHint) {
    QImage image;
    // Given only the bytes, Qt must tell the format from the content; a reader opened by path can
    // also go by the file's extension.
    if (ignoringHint) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        image = QImage::fromData(file.readAll());
    } else {
        image = QImageReader(path).read();
    }
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> appIcon(const basekit::Bundle& bundle) {
    const auto name = bundle.applicationIconFileName();
    if (!name) return std::nullopt;
    const auto path = bundle.pathForResource(*name, QStringLiteral("png"));
    if (!path) return std::nullopt;
    return imageFromFile(*path, false);
}

std::optional<QSize> pixelSize(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    return image.size();
}

std::optional<QByteArray> jpegData(const QImage& image, float compressionFactor) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Maps 0 to 1 onto Qt's 0 to 100: 0.8 gives 80 and 1.5 is cut to 100. The lower bound also
    // keeps out -1, which Qt takes as its default quality.
    const int quality = qBound(0, qRound(compressionFactor * 100.0f), 100);
    if (!image.save(&buffer, "JPEG", quality)) return std::nullopt;
    return bytes;
}

QRectF centredFrame(const QSizeF& size, const QPointF& point) {
    return QRectF(point.x() - size.width() / 2, point.y() - size.height() / 2, size.width(),
                  size.height());
}

std::optional<QImage> crop(const QImage& image, const QRect& rect) {
    // A rectangle that reaches past the edge is trimmed: 20 by 20 at (90, 90) in a 100 by 100
    // image yields 10 by 10.
    const QRect part = rect.intersected(image.rect());
    if (image.isNull() || part.isEmpty()) return std::nullopt;
    return image.copy(part);
}

QIcon tinted(const QIcon& icon, const QColor& color) {
    if (!icon.isMask()) return icon;
    return recolored(icon, color);
}

QIcon recolored(const QIcon& icon, const QColor& color) {
    QList<QSize> sizes = icon.availableSizes();
    // Some icons list no sizes; without this one the result would be empty.
    if (sizes.isEmpty()) sizes << QSize(32, 32);
    QIcon result;
    for (const QSize& size : sizes) {
        QPixmap pixmap = icon.pixmap(size);
        QPainter painter(&pixmap);
        // Paints only where the pixmap already has pixels and keeps their alpha, so the shape
        // survives and just the colour changes.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    // The colour is now final; marked as a mask, the icon could be tinted again.
    result.setIsMask(false);
    return result;
}

} // namespace deskkit
