#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace panekit {

// The panes' symbols, drawn in the window's text colour, so they need no icon theme. A name
// this does not know draws a plain circle.
QIcon symbolIcon(const QString& name);
// The same in a colour of its own (a green check mark, orange arrows).
QIcon symbolIcon(const QString& name, const QColor& colour);

} // namespace panekit
