/*
 * Checks text on its three ways into the editor, key presses, input methods and pasted or dropped
 * data, and discards it when isRefused says so.
 */
#include "deskkit/IgnoreDoubleHyphenTextView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace deskkit {

IgnoreDoubleHyphenTextView::IgnoreDoubleHyphenTextView(QWidget* parent)
    : QTextEdit(parent) {}

bool IgnoreDoubleHyphenTextView::isRefused(const QString& replacement) {
    // The whole text must be the one character U+2014; a longer text that contains it is let
    // through.
    return replacement == QString(QChar(0x2014));
}

void IgnoreDoubleHyphenTextView::keyPressEvent(QKeyEvent* event) {
    if (isRefused(event->text())) {
        // Accepted so that the refused key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void IgnoreDoubleHyphenTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (isRefused(event->commitString())) {
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

void IgnoreDoubleHyphenTextView::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText() && isRefused(source->text())) return;
    QTextEdit::insertFromMimeData(source);
}

} // namespace deskkit
