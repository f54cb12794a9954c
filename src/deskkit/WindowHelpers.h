#pragma once

#include <QList>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QWidget>

class QMouseEvent;

namespace deskkit {

// A palette is dark when its window colour is darker than its text colour.
bool isDarkMode(const QPalette& palette);
bool applicationIsDarkMode();
// The host's name, or "?" when it has none.
QString machineName();
// The application's visible top-level windows, in the application's order.
QList<QWidget*> visibleWindows();

// Whether the pointer lies inside the widget now; false while the widget has no window on screen.
bool mouseCurrentlyInBounds(const QWidget& widget);
// The event's position in the widget's coordinates.
QPointF localPoint(const QWidget& widget, const QMouseEvent& event);

// With two screens or more, fills the first screen (less the insets on each side) with the
// window; with one screen the window stays where it is.
void moveWindowToMainScreen(QWidget& window, int xInset, int yInset);

// Places a window about to be shown for the first time over the middle of the active window (or
// of the screen), wholly inside the screen's free area and no larger than it. Left alone, a window
// manager puts a new window where it finds free space, which may run past the screen's edge.
void placeOnScreen(QWidget& window);

// Shows the window in front and active; a minimised one comes back as it was before (maximised
// or not), since a window asked for must be seen.
void bringToFront(QWidget& window);
// Ctrl+W closes the window while it is the active one, whichever of its views has the focus.
void closeOnCtrlW(QWidget& window);

} // namespace deskkit
