/*
 * Paints two buttons into the hovered row's cell and handles their clicks before the table sees
 * them. The event filter on the viewport records the mouse position and the hovered row, and
 * painting, tooltips and clicks all read that state. The button rectangles are computed from the
 * cell's style option whenever they are needed, so what is drawn and what is hit agree as long as
 * both start from matching options. A left press on a button runs its action and keeps the rest of
 * that click from the table.
 */
#include "app/window/PaperCellButtonsDelegate.h"

#include "common/WindowTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

#include <utility>

namespace app {

namespace {

constexpr int gap = 4;

const QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

const QString& title(PaperCellButtonsDelegate::Button button) {
    return button == PaperCellButtonsDelegate::Button::links ? common::texts::cellLinksButton()
                                                             : common::texts::cellNotesButton();
}

} // namespace

// An item view receives its mouse events on its viewport, so the filter goes there. Without mouse
// tracking Qt would send moves only while a button is pressed, and the hovered row would not
// follow a free mouse.
PaperCellButtonsDelegate::PaperCellButtonsDelegate(QAbstractItemView& view, QObject* parent)
    : QStyledItemDelegate(parent)
    , view_(view) {
    view_.viewport()->setMouseTracking(true);
    view_.viewport()->installEventFilter(this);
}

void PaperCellButtonsDelegate::setActions(Action showLinks, Action showNotes) {
    showLinks_ = std::move(showLinks);
    showNotes_ = std::move(showNotes);
}

// Lays the buttons out from the right edge. In a cell 300 wide starting at x 0, right() is 299; a
// Notes button 50 wide starts at 299 - 4 - 50 + 1 = 246 and ends at 295, which leaves the gap of
// 4. A Links button 48 wide then starts at 246 - 4 - 48 = 194.
QRect PaperCellButtonsDelegate::buttonRect(const QStyleOptionViewItem& option, Button button) {
    if (button == Button::none) return {};
    const int margin = styleOf(option)->pixelMetric(QStyle::PM_ButtonMargin) + 2;
    const auto width = [&](Button which) {
        return option.fontMetrics.horizontalAdvance(title(which)) + 2 * margin;
    };
    // With a font height of 16 the button wants 22 pixels: a cell 30 high grants them and centres
    // the button 4 below its top, while a cell 20 high limits it to 16.
    const int height = std::min(option.rect.height() - 4, option.fontMetrics.height() + 6);
    const int top = option.rect.top() + (option.rect.height() - height) / 2;
    const int notesLeft = option.rect.right() - gap - width(Button::notes) + 1;
    if (button == Button::notes) return {notesLeft, top, width(Button::notes), height};
    return {notesLeft - gap - width(Button::links), top, width(Button::links), height};
}

PaperCellButtonsDelegate::Button
PaperCellButtonsDelegate::buttonAt(const QStyleOptionViewItem& option, QPoint point) {
    for (const Button button : {Button::links, Button::notes})
        if (buttonRect(option, button).contains(point)) return button;
    return Button::none;
}

void PaperCellButtonsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // Rows without the mouse take the standard painting, title at full width.
    if (index.row() != hoveredRow_) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = styleOf(option);
    // The whole cell keeps its background; the title stops short of the buttons.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, item.widget);
    // The button position comes from the untouched option, because item.rect is the one being
    // narrowed here.
    item.rect.setRight(buttonRect(option, Button::links).left() - gap);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    for (const Button button : {Button::links, Button::notes}) {
        QStyleOptionButton face;
        face.rect = buttonRect(option, button);
        face.text = title(button);
        face.palette = option.palette;
        face.fontMetrics = option.fontMetrics;
        face.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (face.rect.contains(mouse_)) face.state |= QStyle::State_MouseOver;
        style->drawControl(QStyle::CE_PushButton, &face, painter, option.widget);
    }
}

// Answers for the buttons only on the row that shows them. Elsewhere, and between the buttons, the
// base class shows the cell's usual tooltip.
bool PaperCellButtonsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.row() == hoveredRow_) {
        switch (buttonAt(option, event->pos())) {
        case Button::links:
            QToolTip::showText(event->globalPos(), common::texts::cellLinksToolTip(), view);
            return true;
        case Button::notes:
            QToolTip::showText(event->globalPos(), common::texts::cellNotesToolTip(), view);
            return true;
        case Button::none:
            break;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void PaperCellButtonsDelegate::setHoveredRow(int row) {
    if (row == hoveredRow_) return;
    hoveredRow_ = row;
    // The whole viewport is repainted, which covers both the row losing its buttons and the row
    // gaining them.
    view_.viewport()->update();
}

PaperCellButtonsDelegate::Button PaperCellButtonsDelegate::shownButtonAt(QPoint point,
                                                                         int& row) const {
    const QModelIndex index = view_.indexAt(point);
    row = index.row();
    // The row is already stored at this point, so the caller gets it even when no button is found;
    // it is -1 for a point outside the rows. Cells drawn by another delegate have no buttons, even
    // on the hovered row.
    if (!index.isValid() || index.row() != hoveredRow_ || view_.itemDelegateForIndex(index) != this)
        return Button::none;
    // There is no paint call to supply an option here, so one is built with the view's style, the
    // viewport's font and the cell's rectangle, the inputs buttonRect works from.
    QStyleOptionViewItem option;
    option.initFrom(view_.viewport());
    option.widget = &view_;
    option.rect = view_.visualRect(index);
    return buttonAt(option, point);
}

bool PaperCellButtonsDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Asked through the viewport's parent, which is no longer a view once the table is being
    // destroyed (its viewport still gets events then).
    const auto* viewport = qobject_cast<QWidget*>(watched);
    if (!viewport || qobject_cast<QAbstractItemView*>(viewport->parent()) != &view_ ||
        watched != view_.viewport())
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Leave:
        mouse_ = {};
        setHoveredRow(-1);
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        int row = -1;
        // This must come before the mouse position and the hovered row change, because it asks
        // which button was under the mouse until now.
        const Button before = shownButtonAt(mouse_, row);
        mouse_ = point;
        // The row is set before the next lookup, which reports no button on a row that is not the
        // hovered one.
        setHoveredRow(view_.indexAt(point).row());
        const Button button = shownButtonAt(point, row);
        // Only a button coming under the mouse, or leaving it, changes how it looks.
        if (button != before) view_.viewport()->update();
        // A click is wholly the button's or wholly the table's, whichever its press went to:
        // a table that saw a press but not its release would still be drag-selecting at the
        // next click, and one that saw moves without their press would start selecting.
        if (event->type() == QEvent::MouseMove) return clicking_;
        // Other mouse buttons go on to the table, even over Links or Notes.
        if (mouse->button() != Qt::LeftButton) break;
        // Reports whether the press belonged to a button and clears the mark in one step, so a
        // release is withheld from the table exactly when its press was.
        if (event->type() == QEvent::MouseButtonRelease) return std::exchange(clicking_, false);
        clicking_ = button != Button::none;
        if (!clicking_) break;
        // The press runs the button, so the table neither changes its selection nor opens the
        // paper; a double click's second press only keeps the click the button's.
        if (event->type() == QEvent::MouseButtonPress) {
            const Action& action = button == Button::links ? showLinks_ : showNotes_;
            if (action) action(row);
        }
        return true;
    }
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace app
