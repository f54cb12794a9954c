#include "app/window/JournalButton.h"

#include "deskkit/PlainText.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {

JournalButton::JournalButton(const QString& journal, PressHandler pressed, QWidget* parent)
    : HighlightingButton(parent)
    , pressed_(std::move(pressed)) {
    setJournal(journal);
    // A click leaves the focus, and the current row, with the table.
    setFocusPolicy(Qt::NoFocus);
}

void JournalButton::setJournal(const QString& journal) {
    // A button takes "&" for a mnemonic and grabs its key; a journal's name is only text.
    setText(deskkit::menuItemText(journal));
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
    painter.drawText(
        rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
        fontMetrics().elidedText(text(), Qt::ElideRight, width(), Qt::TextShowMnemonic));
}

} // namespace app
