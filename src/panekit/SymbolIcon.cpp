#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace panekit {

QIcon symbolIcon(const QString& name) {
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 4, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (name == u"doc.badge.arrow.up") {
        // A page with a folded corner and an arrow pointing up out of it.
        QPainterPath page;
        page.moveTo(12, 4);
        page.lineTo(38, 4);
        page.lineTo(52, 18);
        page.lineTo(52, 60);
        page.lineTo(12, 60);
        page.closeSubpath();
        page.moveTo(38, 4);
        page.lineTo(38, 18);
        page.lineTo(52, 18);
        painter.drawPath(page);
        painter.drawLine(QPointF(32, 52), QPointF(32, 26));
        painter.drawLine(QPointF(22, 36), QPointF(32, 26));
        painter.drawLine(QPointF(42, 36), QPointF(32, 26));
    } else {
        painter.drawEllipse(QRectF(6, 6, side - 12, side - 12));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace panekit
