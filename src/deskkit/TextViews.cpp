#include "deskkit/TextViews.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace deskkit {

namespace {

// The document's plain text writes each block break as one "\n", so cursor positions index it.
QString selected(const QString& text, const QTextCursor& cursor) {
    return text.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

} // namespace

QString selectedString(const QTextEdit& view) {
    return selected(view.toPlainText(), view.textCursor());
}

QString selectedString(const QPlainTextEdit& view) {
    return selected(view.toPlainText(), view.textCursor());
}

} // namespace deskkit
