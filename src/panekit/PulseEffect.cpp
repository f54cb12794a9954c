/*
 * Draws fading, growing outlines beneath a widget's own picture in an endless loop. The animation
 * starts in the constructor; each step only requests a repaint, and draw() reads the current value
 * through progress().
 */
#include "panekit/PulseEffect.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace panekit {

PulseEffect::PulseEffect(Shape shape, const QColor& colour, double seconds, QObject* parent)
    : QGraphicsEffect(parent)
    , shape_(std::move(shape))
    , colour_(colour)
    , animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(seconds * 1000));
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    animation_->start();
}

double PulseEffect::progress() const {
    return animation_->currentValue().toDouble();
}

// The largest ring is 1.3 times the size, so it reaches 15% past each side; 2 more covers half of
// the 3 wide stroke. A width of 100 gets 17 on each side. This holds for shapes that stay within
// the rectangle they are given.
QRectF PulseEffect::boundingRectFor(const QRectF& rect) const {
    // Room for the largest ring and its stroke.
    const qreal dx = rect.width() * 0.15 + 2, dy = rect.height() * 0.15 + 2;
    return rect.adjusted(-dx, -dy, dx, dy);
}

void PulseEffect::draw(QPainter* painter) {
    const double t = progress();
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPainterPath path = shape_ ? shape_(source) : QPainterPath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(colour_, 3));
    painter->setOpacity(1 - t);
    for (const double grown : {1.3, 1.2, 1.1}) {
        // Halfway through, at t 0.5, the 1.3 ring is drawn at 1.15.
        const double scale = 1 + (grown - 1) * t;
        QTransform around;
        around.translate(source.center().x(), source.center().y());
        around.scale(scale, scale);
        around.translate(-source.center().x(), -source.center().y());
        // Mapping the path rather than scaling the painter keeps the stroke 3 wide at every size.
        painter->drawPath(around.map(path));
    }
    painter->restore();
    // Drawn after restore(), so the widget covers the rings at full opacity.
    drawSource(painter);
}

PulseEffect* pulse(QWidget& widget, PulseEffect::Shape shape, const QColor& colour,
                   double seconds) {
    auto* effect = new PulseEffect(std::move(shape), colour, seconds);
    widget.setGraphicsEffect(effect);
    return effect;
}

} // namespace panekit
