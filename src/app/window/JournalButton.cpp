#include "app/window/JournalButton.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {

JournalButton::JournalButton(const QString& journal, PressHandler pressed, QWidget* parent)
    : HighlightingButton(journal, parent)
    , pressed_(std::move(pressed)) {
    // A click leaves the focus, and the current row, with the table.
    setFocusPolicy(Qt::NoFocus);
}

void JournalButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Called last: the menu it may show can end this button's hover, which closes the button.
    if (pressed_)
        pressed_(event->button(), event->modifiers() & ~Qt::KeypadModifier,
                 mapToGlobal(rect().bottomLeft()));
}

void JournalButton::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void JournalButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(tint());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

} // namespace app
