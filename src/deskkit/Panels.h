#pragma once

#include <QString>

class QFileDialog;
class QLabel;

namespace deskkit {

// Shows the message above the panel's folders and files, as its own line of text rather than as
// the window's title (which some desktops do not show). The widget-based panel is used, because
// a portal's panel takes no widgets. Returns the message's label, owned by the panel.
QLabel* setPanelMessage(QFileDialog& panel, const QString& message);

} // namespace deskkit
