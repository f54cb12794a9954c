/*
 * Paints a two-state switch on top of QAbstractButton, which supplies clicking, the space bar and
 * the toggled signal. Only the look and the preferred size are defined here.
 */
#include "panekit/Switch.h"

#include <QPainter>
#include <QPainterPath>

namespace panekit {

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    return {38, 22};
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QPalette& colours = palette();
    QColor fill = isChecked() ? colours.color(QPalette::Highlight) : colours.color(QPalette::Mid);
    if (!isEnabled()) fill.setAlphaF(0.4);
    painter.setPen(hasFocus() ? QPen(colours.color(QPalette::Highlight).darker(130), 1.5)
                              : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // At 38 by 22 the track is 36 by 20 and the knob 16 wide, 2 from the track's edge: its left
    // side is at 3 when off and at 19 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace panekit
