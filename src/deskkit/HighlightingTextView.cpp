#include "deskkit/HighlightingTextView.h"

#include "deskkit/Colors.h"

#include <QFocusEvent>
#include <QTextCursor>

namespace deskkit {

HighlightingTextView::HighlightingTextView(QWidget* parent)
    : QTextEdit(parent) {
    setTextColor(secondaryLabelColor());
}

QColor HighlightingTextView::textColor() const {
    return palette().color(QPalette::Text);
}

// The palette colours every run that has no colour of its own, typed or set.
void HighlightingTextView::setTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void HighlightingTextView::focusInEvent(QFocusEvent* event) {
    setTextColor(labelColor());
    QTextEdit::focusInEvent(event);
}

void HighlightingTextView::focusOutEvent(QFocusEvent* event) {
    // A context menu takes the focus only for a moment, and acts on the selection.
    if (event->reason() == Qt::PopupFocusReason) return QTextEdit::focusOutEvent(event);
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    setTextColor(secondaryLabelColor());
    QTextEdit::focusOutEvent(event);
}

} // namespace deskkit
