#include "deskkit/WindowHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QHostInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

namespace deskkit {

bool isDarkMode(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

bool applicationIsDarkMode() {
    return isDarkMode(QApplication::palette());
}

QString machineName() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QList<QWidget*> visibleWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) windows << widget;
    return windows;
}

bool mouseCurrentlyInBounds(const QWidget& widget) {
    const QWidget* window = widget.window();
    if (!window->windowHandle() || !window->isVisible()) return false;
    return widget.rect().contains(widget.mapFromGlobal(QCursor::pos()));
}

QPointF localPoint(const QWidget& widget, const QMouseEvent& event) {
    return widget.mapFromGlobal(event.globalPosition());
}

void moveWindowToMainScreen(QWidget& window, int xInset, int yInset) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) return;
    const QRect frame = screens.first()->geometry().adjusted(xInset, yInset, -xInset, -yInset);
    window.setGeometry(frame);
    window.show();
}

void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void closeOnCtrlW(QWidget& window) {
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window),
                     &QShortcut::activated, &window, &QWidget::close);
}

} // namespace deskkit
