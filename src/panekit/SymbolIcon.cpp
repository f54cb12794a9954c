/*
 * Draws named symbols as vector strokes and hands them out as icons. symbolIcon() looks in a cache
 * keyed by name and colour; on a miss it sets up a painter on a transparent 64 by 64 pixmap, runs
 * the drawing function found in symbols(), and stores the result. The drawing functions take their
 * colour from the painter's pen, so one table serves every colour. They share that painter, so a
 * function that changes the brush or pen saves and restores it.
 */
#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <numbers>

namespace panekit {

namespace {

// Every symbol is drawn on a 64 by 64 grid with round-capped strokes of width 4; "fill" draws
// with the pen's colour as the brush too.
using Draw = std::function<void(QPainter&)>;

// This leaves the brush set, so callers wrap it in save() and restore() where later shapes must
// stay hollow.
void fill(QPainter& painter) {
    painter.setBrush(painter.pen().color());
}

// (dx, dy) is the direction the arrow points, with length 1. For a tip at (32, 4) pointing up, (0,
// -1), the strokes end at (42, 14) and (22, 14). A longer direction would lengthen the strokes
// too.
void arrowHead(QPainter& painter, QPointF tip, qreal dx, qreal dy) {
    // Two strokes back from the tip, at right angles to each other.
    painter.drawLine(tip, tip + QPointF(-dy - dx, dx - dy) * 10);
    painter.drawLine(tip, tip + QPointF(dy - dx, -dx - dy) * 10);
}

// A tray open at the top, with an arrow leaving it (up) or entering it (down).
void trayWithArrow(QPainter& painter, bool up) {
    // The path is left open between x 20 and x 44 so that the arrow passes through the gap.
    QPainterPath tray;
    tray.moveTo(20, 26);
    tray.lineTo(10, 26);
    tray.lineTo(10, 60);
    tray.lineTo(54, 60);
    tray.lineTo(54, 26);
    tray.lineTo(44, 26);
    painter.drawPath(tray);
    if (up) {
        painter.drawLine(QPointF(32, 42), QPointF(32, 4));
        arrowHead(painter, {32, 4}, 0, -1);
    } else {
        painter.drawLine(QPointF(32, 4), QPointF(32, 44));
        arrowHead(painter, {32, 44}, 0, 1);
    }
}

// Radio waves either side of a dot: a device sharing its connection.
void hotspot(QPainter& painter) {
    // drawArc takes sixteenths of a degree, counted anticlockwise from three o'clock. This arc
    // runs from 120 to 240 degrees, the left side; the next runs from -60 to 60, the right.
    painter.drawArc(QRectF(18, 18, 28, 28), 16 * 120, 16 * 120);
    painter.drawArc(QRectF(18, 18, 28, 28), -16 * 60, 16 * 120);
    painter.drawArc(QRectF(6, 6, 52, 52), 16 * 125, 16 * 110);
    painter.drawArc(QRectF(6, 6, 52, 52), -16 * 55, 16 * 110);
    painter.save();
    fill(painter);
    painter.drawEllipse(QPointF(32, 32), 4, 4);
    painter.restore();
}

// The table is built on the first call and then reused. A new symbol needs only an entry here,
// under a name not yet in the table, as a hash keeps one value per key.
const QHash<QString, Draw>& symbols() {
    static const QHash<QString, Draw> table{
        {QStringLiteral("doc.badge.arrow.up"),
         [](QPainter& painter) {
             // A page with a folded corner and an arrow pointing up out of it.
             QPainterPath page;
             page.moveTo(12, 4);
             page.lineTo(38, 4);
             page.lineTo(52, 18);
             page.lineTo(52, 60);
             page.lineTo(12, 60);
             page.closeSubpath();
             // A second subpath draws the fold, so closing the page outline does not affect it.
             page.moveTo(38, 4);
             page.lineTo(38, 18);
             page.lineTo(52, 18);
             painter.drawPath(page);
             painter.drawLine(QPointF(32, 52), QPointF(32, 26));
             arrowHead(painter, {32, 26}, 0, -1);
         }},
        {QStringLiteral("circle"),
         [](QPainter& painter) { painter.drawEllipse(QRectF(6, 6, 52, 52)); }},
        {QStringLiteral("checkmark.circle.fill"),
         [](QPainter& painter) {
             painter.save();
             fill(painter);
             // The stroke adds 2 outside the ellipse, so the disc spans 2 to 62 and stays within
             // the 64 grid.
             painter.drawEllipse(QRectF(4, 4, 56, 56));
             painter.restore();
             painter.save();
             QPen mark = painter.pen();
             // The tick is white whatever the icon's colour, so it does not show on a white icon.
             mark.setColor(Qt::white);
             mark.setWidthF(6);
             painter.setPen(mark);
             painter.drawPolyline(QPolygonF({{18, 33}, {28, 43}, {46, 22}}));
             painter.restore();
         }},
        {QStringLiteral("stop.circle"),
         [](QPainter& painter) {
             painter.drawEllipse(QRectF(6, 6, 52, 52));
             painter.save();
             fill(painter);
             painter.drawRoundedRect(QRectF(23, 23, 18, 18), 3, 3);
             painter.restore();
         }},
        {QStringLiteral("ellipsis.circle"),
         [](QPainter& painter) {
             painter.drawEllipse(QRectF(6, 6, 52, 52));
             painter.save();
             fill(painter);
             // With its stroke each dot is 9 across, so centres 12 apart leave gaps of 3.
             for (const qreal x : {20.0, 32.0, 44.0})
                 painter.drawEllipse(QPointF(x, 32), 2.5, 2.5);
             painter.restore();
         }},
        {QStringLiteral("arrow.clockwise"),
         [](QPainter& painter) {
             // The negative span runs clockwise: from 100 degrees, just left of the top, round to
             // 160 degrees, leaving a gap of 60 at the upper left. The arrow head sits near the
             // top and points right, the way the arc turns.
             painter.drawArc(QRectF(10, 10, 44, 44), 16 * 100, -16 * 300);
             arrowHead(painter, {40, 10.5}, 1, 0);
         }},
        {QStringLiteral("square.and.arrow.up"),
         [](QPainter& painter) { trayWithArrow(painter, true); }},
        {QStringLiteral("square.and.arrow.down"),
         [](QPainter& painter) { trayWithArrow(painter, false); }},
        {QStringLiteral("personalhotspot"), hotspot},
        {QStringLiteral("personalhotspot.slash"),
         [](QPainter& painter) {
             hotspot(painter);
             painter.drawLine(QPointF(8, 8), QPointF(56, 56));
         }},
        {QStringLiteral("questionmark"),
         [](QPainter& painter) {
             QPainterPath hook;
             hook.moveTo(20, 20);
             // The first curve arches over from left to right; the second bends back to the centre
             // line, ending above the dot.
             hook.cubicTo(20, 4, 46, 4, 46, 20);
             hook.cubicTo(46, 30, 32, 30, 32, 42);
             painter.drawPath(hook);
             painter.save();
             fill(painter);
             painter.drawEllipse(QPointF(32, 55), 3, 3);
             painter.restore();
         }},
        {QStringLiteral("desktopcomputer"),
         [](QPainter& painter) {
             painter.drawRoundedRect(QRectF(4, 8, 56, 38), 4, 4);
             painter.drawLine(QPointF(32, 46), QPointF(32, 56));
             painter.drawLine(QPointF(20, 56), QPointF(44, 56));
         }},
        {QStringLiteral("iphone"),
         [](QPainter& painter) {
             painter.drawRoundedRect(QRectF(18, 4, 28, 56), 6, 6);
             painter.drawLine(QPointF(28, 10), QPointF(36, 10));
         }},
        {QStringLiteral("star"),
         [](QPainter& painter) {
             QPolygonF star;
             // Ten corners, 36 degrees apart, alternate between radius 28 and 12. Point 0 has
             // angle -π/2, which is straight up as y grows downwards, so it lands on (32, 6). The
             // centre is at y 34 because the lower tips reach only to about 57, which leaves the
             // star roughly centred.
             for (int point = 0; point < 10; ++point) {
                 const qreal radius = point % 2 ? 12 : 28;
                 const qreal angle = std::numbers::pi * (point / 5.0 - 0.5);
                 star << QPointF(32 + radius * std::cos(angle), 34 + radius * std::sin(angle));
             }
             painter.drawPolygon(star);
         }},
        {QStringLiteral("plus"),
         [](QPainter& painter) {
             painter.drawLine(QPointF(32, 10), QPointF(32, 54));
             painter.drawLine(QPointF(10, 32), QPointF(54, 32));
         }},
        {QStringLiteral("minus"),
         [](QPainter& painter) { painter.drawLine(QPointF(10, 32), QPointF(54, 32)); }},
        {QStringLiteral("arrow.right.square"),
         [](QPainter& painter) {
             painter.drawRoundedRect(QRectF(6, 6, 52, 52), 8, 8);
             painter.drawLine(QPointF(18, 32), QPointF(44, 32));
             arrowHead(painter, {44, 32}, 1, 0);
         }},
        {QStringLiteral("pencil"),
         [](QPainter& painter) {
             QPainterPath pencil;
             pencil.moveTo(44, 8);
             pencil.lineTo(56, 20);
             pencil.lineTo(22, 54);
             pencil.lineTo(8, 56);
             pencil.lineTo(10, 42);
             pencil.closeSubpath();
             painter.drawPath(pencil);
             // This stroke runs parallel to the blunt end, with both ends on the pencil's long
             // edges.
             painter.drawLine(QPointF(38, 14), QPointF(50, 26));
         }},
        {QStringLiteral("trash"),
         [](QPainter& painter) {
             painter.drawLine(QPointF(8, 14), QPointF(56, 14));
             painter.drawLine(QPointF(24, 14), QPointF(26, 6));
             painter.drawLine(QPointF(26, 6), QPointF(38, 6));
             painter.drawLine(QPointF(38, 6), QPointF(40, 14));
             // The can is open at the top, where the lid line at y 14 closes it.
             QPainterPath can;
             can.moveTo(14, 14);
             can.lineTo(18, 58);
             can.lineTo(46, 58);
             can.lineTo(50, 14);
             painter.drawPath(can);
             painter.drawLine(QPointF(27, 24), QPointF(28, 48));
             painter.drawLine(QPointF(37, 24), QPointF(36, 48));
         }},
    };
    return table;
}

} // namespace

bool hasSymbol(const QString& name) {
    return symbols().contains(name);
}

QIcon symbolIcon(const QString& name) {
    // The palette is read on each call, so a changed text colour gives a new icon, while icons
    // already handed out keep their old colour.
    return symbolIcon(name, QApplication::palette().color(QPalette::WindowText));
}

QIcon symbolIcon(const QString& name, const QColor& colour) {
    // Lists ask for the same few icons for every row at every paint: each is drawn once, and
    // the sizes it is shown at are kept with it. Icons are made on the GUI thread only.
    static QHash<QPair<QString, QRgb>, QIcon> drawn;
    // The colour's alpha is part of the key, so the same hue at two opacities is drawn twice.
    // Entries are never removed, so the cache grows with each new pair of name and colour.
    const QPair<QString, QRgb> key(name, colour.rgba());
    if (const auto known = drawn.constFind(key); known != drawn.constEnd()) return *known;
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set the pen before running a symbol: fill() and the white tick both start from it.
    painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const auto found = symbols().constFind(name);
    if (found != symbols().constEnd())
        (*found)(painter);
    else
        painter.drawEllipse(QRectF(6, 6, side - 12, side - 12));
    // The painter must finish with the pixmap before the icon takes a copy of it.
    painter.end();
    return *drawn.insert(key, QIcon(pixmap));
}

} // namespace panekit
