#pragma once

#include <QGraphicsEffect>

class QVariantAnimation;

namespace panekit {

// Moves the widget's picture sideways by amount × sin(value × π × shakes per unit), leaving its
// place in the layout alone. Animating the value from one whole number to the next gives that
// many swings.
class ShakeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ShakeEffect(double amount = 10, int shakesPerUnit = 3, double value = 0,
                         QObject* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    double offset() const;
    // Animates the value to the one given.
    void animateTo(double value, int milliseconds = 400);
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double amount_;
    int shakesPerUnit_;
    double value_;
    QVariantAnimation* animation_;
};

// Shakes the widget once for each collision counted since the last call; the first call only
// sets the count.
ShakeEffect* shake(QWidget& widget, int numberOfCollisions);

} // namespace panekit
