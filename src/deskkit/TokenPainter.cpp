/*
 * Measures and paints the rounded label of one token for a text document's layout. The size
 * reported by intrinsicSize and the box painted by drawObject share the same padding and one-unit
 * margins, so a change to one needs the other.
 */
#include "deskkit/TokenPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

namespace deskkit {

namespace {
constexpr qreal padding = 5;
}

TokenPainter::TokenPainter(QObject* parent)
    : QObject(parent) {}

QString TokenPainter::text(const QTextFormat& format) {
    return format.property(textProperty).toString();
}

QSizeF TokenPainter::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    // The extra 2 in each direction leaves the margin that drawObject trims off: text 40 wide and
    // 16 high reserves 52 by 18, and the tint fills 50 by 16.
    const QFontMetricsF metrics(format.toCharFormat().font());
    return {metrics.horizontalAdvance(text(format)) + 2 * padding + 2, metrics.height() + 2};
}

void TokenPainter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                              const QTextFormat& format) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    QColor fill(0x3b, 0x82, 0xf6);
    fill.setAlphaF(0.18f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->setPen(QPalette().color(QPalette::Text));
    painter->setFont(format.toCharFormat().font());
    painter->drawText(box, Qt::AlignCenter, text(format));
    painter->restore();
}

} // namespace deskkit
