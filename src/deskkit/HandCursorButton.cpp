/*
 * A push button that sets its own cursor; the constructor without text delegates to the other, so
 * both set it.
 */
#include "deskkit/HandCursorButton.h"

#include <QThread>

namespace deskkit {

HandCursorButton::HandCursorButton(QWidget* parent)
    : HandCursorButton(QString(), parent) {}

HandCursorButton::HandCursorButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    Q_ASSERT(QThread::currentThread() == thread());
    setCursor(Qt::PointingHandCursor);
}

} // namespace deskkit
