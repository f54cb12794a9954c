/*
 * Shifts a widget's picture sideways along a sine of a stored value. animateTo() runs the value to
 * a new one, each step passes through setValue(), and draw() translates by offset().
 */
#include "panekit/ShakeEffect.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace panekit {

ShakeEffect::ShakeEffect(double amount, int shakesPerUnit, double value, QObject* parent)
    : QGraphicsEffect(parent)
    , amount_(amount)
    , shakesPerUnit_(shakesPerUnit)
    , value_(value)
    , animation_(new QVariantAnimation(this)) {
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setValue(value.toDouble()); });
}

void ShakeEffect::setValue(double value) {
    value_ = value;
    update();
}

// Whole values rest at about 0, because the sine's argument is then a multiple of π. With amount
// 10 and 3 shakes, value 0.5 gives sin(1.5π), an offset of -10.
double ShakeEffect::offset() const {
    return amount_ * std::sin(value_ * std::numbers::pi * shakesPerUnit_);
}

void ShakeEffect::animateTo(double value, int milliseconds) {
    animation_->stop();
    // setValue() keeps value_ current during a run, so a new run carries on from there without a
    // jump.
    animation_->setStartValue(value_);
    animation_->setEndValue(value);
    animation_->setDuration(milliseconds);
    animation_->start();
}

QRectF ShakeEffect::boundingRectFor(const QRectF& rect) const {
    // The bounds cover the furthest swing to both sides; abs allows for a negative amount.
    return rect.adjusted(-std::abs(amount_), 0, std::abs(amount_), 0);
}

void ShakeEffect::draw(QPainter* painter) {
    painter->save();
    painter->translate(offset(), 0);
    drawSource(painter);
    painter->restore();
}

ShakeEffect* shake(QWidget& widget, int numberOfCollisions) {
    // An effect of another kind fails the cast and is replaced below, as on a first call.
    if (auto* effect = qobject_cast<ShakeEffect*>(widget.graphicsEffect())) {
        if (effect->value() != numberOfCollisions) effect->animateTo(numberOfCollisions);
        return effect;
    }
    auto* effect = new ShakeEffect(10, 3, numberOfCollisions);
    widget.setGraphicsEffect(effect);
    return effect;
}

} // namespace panekit
