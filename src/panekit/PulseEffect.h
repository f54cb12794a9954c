#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPainterPath>

#include <functional>

class QVariantAnimation;

namespace panekit {

// Three outlines of a shape behind a widget that grow (to 1.1, 1.2 and 1.3 times its size) and
// fade out, again and again, each round taking the duration given. Layout is untouched.
class PulseEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The shape drawn around the widget's rectangle.
    using Shape = std::function<QPainterPath(const QRectF&)>;

    PulseEffect(Shape shape, const QColor& colour, double seconds, QObject* parent = nullptr);

    // 0 at the start of a round, 1 at its end.
    double progress() const;
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    Shape shape_;
    QColor colour_;
    QVariantAnimation* animation_;
};

// Puts a pulse on the widget, replacing any effect it had.
PulseEffect* pulse(QWidget& widget, PulseEffect::Shape shape, const QColor& colour, double seconds);

} // namespace panekit
