#include "deskkit/Toolbar.h"

#include "deskkit/Colors.h"
#include "deskkit/Images.h"

#include <QAction>

namespace deskkit {

namespace {
constexpr const char* plainIconProperty = "deskkitPlainIcon";
} // namespace

void setHighlighted(QAction& action, bool highlighted) {
    if (action.icon().isNull()) return;
    // Keep the icon as first set, so that highlighting twice does not tint a tinted icon.
    QVariant plain = action.property(plainIconProperty);
    if (!plain.isValid()) {
        plain = QVariant::fromValue(action.icon());
        action.setProperty(plainIconProperty, plain);
    }
    const QIcon icon = plain.value<QIcon>();
    action.setIcon(highlighted ? recolored(icon, systemOrange()) : icon);
}

} // namespace deskkit
