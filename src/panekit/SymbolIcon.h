#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace panekit {

// The symbols of the settings panes and the transfer window, drawn here so they need no icon
// theme: in the window's text colour, or the colour given. A name this does not know draws a
// plain circle.
QIcon symbolIcon(const QString& name);
QIcon symbolIcon(const QString& name, const QColor& colour);
// Whether the name is one of the symbols drawn here.
bool hasSymbol(const QString& name);

} // namespace panekit
