/*
 * Counts how often a widget stays on screen for the wait and plays a scale animation on some of
 * those appearances. The event filter starts the timer on show and stops it on hide; a timeout
 * reaches waited(), which counts and may start the animation. Each animation step stores
 * animatingScale_ and asks for a repaint, and draw() applies it.
 */
#include "panekit/PopEffect.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace panekit {

namespace {

constexpr int appearancesPerPop = 4;

} // namespace

PopEffect::PopEffect(QWidget& widget, double scale, int displayEvery,
                     std::chrono::milliseconds wait)
    : scale_(scale)
    , displayEvery_(displayEvery)
    , wait_(new QTimer(this))
    , animation_(new QVariantAnimation(this))
    , widget_(widget) {
    wait_->setSingleShot(true);
    wait_->setInterval(wait);
    connect(wait_, &QTimer::timeout, this, &PopEffect::waited);
    // Out to the scale and back in one run: half a second each way.
    animation_->setDuration(1000);
    animation_->setStartValue(1.0);
    animation_->setKeyValueAt(0.5, scale_);
    animation_->setEndValue(1.0);
    // The curve spans the whole run, not each half. It maps 0.5 to 0.5, so the peak still falls at
    // 500 ms.
    animation_->setEasingCurve(QEasingCurve::InOutSine);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        animatingScale_ = value.toDouble();
        update();
    });
    widget_.installEventFilter(this);
    widget_.setGraphicsEffect(this);
    // A widget already on screen sends no Show event for this appearance, so its wait starts here.
    if (widget_.isVisible()) wait_->start();
}

bool PopEffect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &widget_) {
        if (event->type() == QEvent::Show)
            wait_->start();
        else if (event->type() == QEvent::Hide)
            wait_->stop(); // gone before the wait ended: this appearance does not count
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

void PopEffect::waited() {
    if (displayNum_ == 0) {
        // start() does nothing on a running animation, so stopping first makes the pop begin again
        // from 1.
        animation_->stop();
        animation_->start();
        emit popped();
    }
    if (++displayNum_ == appearancesPerPop) displayNum_ = 0;
}

void PopEffect::draw(QPainter* painter) {
    if (animatingScale_ == 1.0) {
        drawSource(painter);
        return;
    }
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Moving the centre to the origin before scaling keeps it fixed: with the centre at x 50 and
    // scale 1.2, x 100 lands on 110.
    painter->translate(source.center());
    painter->scale(animatingScale_, animatingScale_);
    painter->translate(-source.center());
    drawSource(painter);
    painter->restore();
}

// The widget deletes the effect when another is set on it, so the returned pointer must not be
// used after that.
PopEffect* pop(QWidget& widget, double scale, int displayEvery) {
    return new PopEffect(widget, scale, displayEvery);
}

} // namespace panekit
