/*
 * Paints a short label on a tinted, outlined shape whose size follows from the text. sizeHint()
 * and paintEvent() share padding(), so the space reserved around the text is the space left free
 * when drawing.
 */
#include "panekit/CapsuleView.h"

#include <QPainter>
#include <QPainterPath>

namespace panekit {

CapsuleView::CapsuleView(const QString& label, const QColor& colour, Shape shape, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , colour_(colour)
    , shape_(shape) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

QMargins CapsuleView::padding() const {
    const int side = shape_ == Shape::Capsule ? 5 : 4;
    return {side, 2, side, 3};
}

// A capsule whose text measures 40 by 16 asks for 50 by 21: 5 on each side, 2 above and 3 below.
QSize CapsuleView::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, label_);
    const QMargins around = padding();
    return text.grownBy(around);
}

void CapsuleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn inside the border: its half-width inset keeps it whole.
    constexpr qreal line = 1.5;
    const QRectF shape = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const qreal radius = shape_ == Shape::Capsule ? shape.height() / 2 : 5;
    QColor tint = colour_;
    // The fill scales the colour's own alpha, so a half-transparent colour is filled at 0.2 and
    // outlined at 0.5.
    tint.setAlphaF(0.4 * colour_.alphaF());
    painter.setBrush(tint);
    painter.setPen(QPen(colour_, line));
    painter.drawRoundedRect(shape, radius, radius);
    painter.setPen(colour_);
    painter.drawText(rect().marginsRemoved(padding()), Qt::AlignCenter | Qt::TextSingleLine,
                     label_);
}

} // namespace panekit
