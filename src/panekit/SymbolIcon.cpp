#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace panekit {

namespace {

// A tray with an arrow into it (down) or out of it (up).
void drawTrayArrow(QPainter& painter, bool up) {
    QPainterPath tray;
    tray.moveTo(20, 26);
    tray.lineTo(10, 26);
    tray.lineTo(10, 58);
    tray.lineTo(54, 58);
    tray.lineTo(54, 26);
    tray.lineTo(44, 26);
    painter.drawPath(tray);
    painter.drawLine(QPointF(32, 4), QPointF(32, 42));
    const qreal tip = up ? 4 : 42;
    const qreal back = up ? 14 : 32;
    painter.drawLine(QPointF(22, back), QPointF(32, tip));
    painter.drawLine(QPointF(42, back), QPointF(32, tip));
}

// The symbols of the peer transfer window; false for a name that is not one of them.
bool drawTransferSymbol(QPainter& painter, const QString& name, const QColor& colour) {
    if (name == u"desktopcomputer") {
        painter.drawRoundedRect(QRectF(6, 8, 52, 36), 4, 4);
        painter.drawLine(QPointF(32, 44), QPointF(32, 54));
        painter.drawLine(QPointF(20, 56), QPointF(44, 56));
    } else if (name == u"iphone") {
        painter.drawRoundedRect(QRectF(18, 4, 28, 56), 6, 6);
        painter.drawLine(QPointF(28, 10), QPointF(36, 10));
    } else if (name == u"questionmark") {
        QPainterPath hook;
        hook.moveTo(20, 20);
        hook.cubicTo(20, 4, 44, 4, 44, 20);
        hook.cubicTo(44, 30, 32, 32, 32, 42);
        painter.drawPath(hook);
        painter.drawPoint(QPointF(32, 54));
    } else if (name == u"checkmark.circle.fill") {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(6, 6, 52, 52));
        painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(20, 33), QPointF(28, 42), QPointF(44, 22)}));
    } else if (name == u"square.and.arrow.up" || name == u"square.and.arrow.down") {
        drawTrayArrow(painter, name == u"square.and.arrow.up");
    } else if (name == u"personalhotspot" || name == u"personalhotspot.slash") {
        painter.drawEllipse(QPointF(32, 32), 5, 5);
        painter.drawArc(QRectF(18, 18, 28, 28), 0, 360 * 16);
        painter.drawArc(QRectF(6, 6, 52, 52), 0, 360 * 16);
        if (name == u"personalhotspot.slash") painter.drawLine(QPointF(8, 8), QPointF(56, 56));
    } else if (name == u"stop.circle") {
        painter.drawEllipse(QRectF(6, 6, 52, 52));
        painter.setBrush(colour);
        painter.drawRect(QRectF(23, 23, 18, 18));
    } else if (name == u"ellipsis.circle") {
        painter.drawEllipse(QRectF(6, 6, 52, 52));
        painter.setBrush(colour);
        for (const qreal x : {20.0, 32.0, 44.0})
            painter.drawEllipse(QPointF(x, 32), 2.5, 2.5);
    } else if (name == u"arrow.clockwise") {
        painter.drawArc(QRectF(10, 10, 44, 44), 60 * 16, 300 * 16);
        painter.drawLine(QPointF(43, 13), QPointF(45, 26));
        painter.drawLine(QPointF(43, 13), QPointF(30, 14));
    } else {
        return false;
    }
    return true;
}

} // namespace

QIcon symbolIcon(const QString& name) {
    return symbolIcon(name, QApplication::palette().color(QPalette::WindowText));
}

QIcon symbolIcon(const QString& name, const QColor& colour) {
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (drawTransferSymbol(painter, name, colour)) {
    } else if (name == u"doc.badge.arrow.up") {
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
