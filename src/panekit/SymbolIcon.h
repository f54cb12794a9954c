#pragma once

#include <QIcon>
#include <QString>

namespace panekit {

// The panes' symbols, drawn in the window's text colour, so they need no icon theme. A name
// this does not know draws a plain circle.
QIcon symbolIcon(const QString& name);

} // namespace panekit
