/*
 * Small helpers for top-level windows: telling a dark palette, finding the pointer, and placing,
 * raising and closing a window. They keep no state of their own; each call reads the current
 * palette, screens or active window from Qt, so they need a running QApplication.
 */
#include "deskkit/WindowHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QHostInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace deskkit {

bool isDarkMode(const QPalette& palette) {
    // Equal lightness counts as light, as the comparison is strict.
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
    // Starting from the global position gives the right answer even when the event was delivered
    // to another widget, whose local coordinates would differ.
    return widget.mapFromGlobal(event.globalPosition());
}

void moveWindowToMainScreen(QWidget& window, int xInset, int yInset) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) return;
    const QRect frame = screens.first()->geometry().adjusted(xInset, yInset, -xInset, -yInset);
    window.setGeometry(frame);
    window.show();
}

void placeOnScreen(QWidget& window) {
    const QWidget* active = QApplication::activeWindow();
    // A window that is already active must not be centred on itself, so it falls back to the
    // primary screen.
    if (active == &window) active = nullptr;
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is not known before the window manager has decorated the window: the title bar
    // is allowed for by keeping the window that much inside the area.
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize size =
        window.size().boundedTo(QSize(area.width(), std::max(1, area.height() - titleBar)));
    window.resize(size);
    QRect frame(QPoint(), QSize(size.width(), size.height() + titleBar));
    frame.moveCenter((active ? active->frameGeometry() : area).center());
    // QRect's right() is left + width - 1, hence the + 1. With an area from 0 to 1919 and a frame
    // 800 wide, left is kept within 0 and 1120. The size was bounded first because std::clamp
    // needs its lower limit no greater than its upper one.
    const int left = std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width());
    const int top = std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height());
    window.move(left, top);
}

void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void closeOnCtrlW(QWidget& window) {
    // The window is the shortcut's parent, so it deletes the shortcut along with itself.
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window),
                     &QShortcut::activated, &window, &QWidget::close);
}

} // namespace deskkit
