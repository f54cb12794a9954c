/*
 * Switches the grid off when the palette or style changes and back on from the event loop, which
 * makes the table draw its lines again. The style to return to is the one recorded by
 * setGridStyleMask; until that has been called, a change does nothing here.
 */
#include "deskkit/AppearanceChangeFixTableView.h"

#include <QEvent>
#include <QThread>
#include <QTimer>

namespace deskkit {

AppearanceChangeFixTableView::AppearanceChangeFixTableView(QWidget* parent)
    : QTableView(parent) {
    Q_ASSERT(QThread::currentThread() == thread());
}

Qt::PenStyle AppearanceChangeFixTableView::gridStyleMask() const {
    return showGrid() ? gridStyle() : Qt::NoPen;
}

// Qt::NoPen is kept as a hidden grid, not as a pen style.
void AppearanceChangeFixTableView::applyGridStyle(Qt::PenStyle style) {
    setShowGrid(style != Qt::NoPen);
    if (style != Qt::NoPen) setGridStyle(style);
}

void AppearanceChangeFixTableView::setGridStyleMask(Qt::PenStyle style) {
    applyGridStyle(style);
    storedGridStyleMask_ = gridStyleMask();
}

void AppearanceChangeFixTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        viewDidChangeEffectiveAppearance();
}

void AppearanceChangeFixTableView::viewDidChangeEffectiveAppearance() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!storedGridStyleMask_) return;
    // This leaves the stored style alone, so a second change before the timer fires still brings
    // the right one back.
    applyGridStyle(Qt::NoPen);
    // Set the style again once the new palette is in force, after this event is done.
    QTimer::singleShot(0, this, [this] { applyGridStyle(*storedGridStyleMask_); });
}

} // namespace deskkit
