#include "peerkit/NameImages.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace peerkit {

namespace {

// About a hundred rows' worth, in bytes.
constexpr qsizetype keptBytes = 8 * 1024 * 1024;

// A clear image of that size for the device; the font's pixel size follows its resolution, as
// on the window.
QImage blank(QSize size, qreal devicePixelRatio, int dpi) {
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

NameImages::NameImages(QObject* parent)
    : QObject(parent)
    , images_(keptBytes) {
    thread_.setObjectName(QStringLiteral("Peer names"));
    drawer_ = new QObject;
    drawer_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
    // Names drawn within a frame are told at once: a flood of them repaints the list once a frame.
    drawnTimer_.setSingleShot(true);
    drawnTimer_.setInterval(16);
    connect(&drawnTimer_, &QTimer::timeout, this, &NameImages::drawn);
}

NameImages::~NameImages() {
    // The drawer's queued names go with it; what it sent back goes with this object.
    thread_.quit();
    thread_.wait();
    delete drawer_;
}

QImage NameImages::image(const QString& name, const Look& look) {
    const Key key{name,
                  look.font.toString(),
                  look.size,
                  int(look.alignment),
                  int(look.direction),
                  look.dpi,
                  look.devicePixelRatio,
                  look.wrapped,
                  std::clamp<qsizetype>(look.keptEnd, 0, name.size())};
    if (const QImage* image = images_.object(key)) return *image;
    if (waiting_.contains(key) || waiting_.size() >= maximumWaiting || look.size.isEmpty())
        return {};
    waiting_.insert(key);
    QMetaObject::invokeMethod(
        drawer_,
        [this, key] {
            const QImage image = draw(key);
            QMetaObject::invokeMethod(
                this, [this, key, image] { store(key, image); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return {};
}

QImage NameImages::draw(const Key& key) {
    // A font of this thread's own: one shared with the window would pass its loaded fonts
    // between the threads.
    QFont font;
    font.fromString(key.font);
    if (key.wrapped) return drawWrapped(key, font);
    QImage image = blank(key.size, key.devicePixelRatio, key.dpi);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setLayoutDirection(Qt::LayoutDirection(key.direction));
    const QRect box(QPoint(0, 0), key.size);
    const QString shown = fitted(key.name, key.keptEnd, QFontMetrics(font, &image), box.width());
    painter.drawText(box, int(key.alignment) | Qt::TextSingleLine, shown);
    return image;
}

QImage NameImages::drawWrapped(const Key& key, const QFont& font) {
    // Laid out for the device, then drawn into an image as large as its lines.
    const QImage device = blank(QSize(1, 1), key.devicePixelRatio, key.dpi);
    QTextLayout layout(key.name, font, &device);
    QTextOption option(Qt::Alignment(key.alignment));
    option.setTextDirection(Qt::LayoutDirection(key.direction));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QRectF lines;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(key.size.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        lines |= line.naturalTextRect();
    }
    layout.endLayout();
    const int left = qFloor(lines.left());
    const QSize size(qBound(1, qCeil(lines.right()) - left, key.size.width()),
                     qBound(1, qCeil(height), key.size.height()));
    QImage image = blank(size, key.devicePixelRatio, key.dpi);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(-left, 0));
    return image;
}

QString NameImages::fitted(const QString& name, qsizetype keptEnd, const QFontMetrics& metrics,
                           int width) {
    const QString end = name.right(keptEnd);
    const int room = std::max(0, width - metrics.horizontalAdvance(end));
    return metrics.elidedText(name.chopped(end.size()), Qt::ElideRight, room) + end;
}

void NameImages::paint(QPainter& painter, QPoint at, const QImage& image, const QColor& colour) {
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(colour);
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, image);
    tint.end();
    painter.drawImage(at, tinted);
}

void NameImages::store(const Key& key, const QImage& image) {
    waiting_.remove(key);
    images_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    if (!drawnTimer_.isActive()) drawnTimer_.start();
}

} // namespace peerkit
