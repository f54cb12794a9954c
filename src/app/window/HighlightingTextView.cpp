/*
 * Dims its text while the view lacks focus and shows it in full colour while it has it, by
 * switching the palette in the focus handlers.
 */
#include "app/window/HighlightingTextView.h"

#include "deskkit/Colors.h"

#include <QFocusEvent>
#include <QTextCursor>

namespace app {

HighlightingTextView::HighlightingTextView(QWidget* parent)
    : QTextEdit(parent) {
    setTextColor(deskkit::secondaryLabelColor());
}

// Changes the palette and not the character format, so the document itself is untouched.
void HighlightingTextView::setTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void HighlightingTextView::focusInEvent(QFocusEvent* event) {
    setTextColor(deskkit::labelColor());
    QTextEdit::focusInEvent(event);
}

void HighlightingTextView::focusOutEvent(QFocusEvent* event) {
    // A context menu takes the focus only for a moment, and acts on the selection.
    if (event->reason() == Qt::PopupFocusReason) return QTextEdit::focusOutEvent(event);
    // Moving to the start drops the selection and brings the top into view.
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    setTextColor(deskkit::secondaryLabelColor());
    QTextEdit::focusOutEvent(event);
}

} // namespace app
