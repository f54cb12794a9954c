#pragma once

class QAction;

namespace deskkit {

// Draws a toolbar action's icon in system orange while highlighted and in its own colours
// otherwise. An action without an icon is left alone.
void setHighlighted(QAction& action, bool highlighted);

} // namespace deskkit
