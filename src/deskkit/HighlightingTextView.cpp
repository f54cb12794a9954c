#include "deskkit/HighlightingTextView.h"

#include "deskkit/Colors.h"

#include <QFocusEvent>
#include <QTextCursor>

namespace deskkit {

HighlightingTextView::HighlightingTextView(QWidget* parent)
    : QTextEdit(parent) {
    deskkit::setTextColor(*this, secondaryLabelColor());
}

void HighlightingTextView::focusInEvent(QFocusEvent* event) {
    deskkit::setTextColor(*this, labelColor());
    QTextEdit::focusInEvent(event);
}

void HighlightingTextView::focusOutEvent(QFocusEvent* event) {
    // A context menu takes the focus only for a moment, and acts on the selection.
    if (event->reason() == Qt::PopupFocusReason) return QTextEdit::focusOutEvent(event);
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    deskkit::setTextColor(*this, secondaryLabelColor());
    QTextEdit::focusOutEvent(event);
}

} // namespace deskkit
