/*
 * Hands the base style a copy of the option without the focus flag when it paints a line edit's
 * panel or frame. The field keeps its real focus, and other elements pass through unchanged.
 */
#include "hostkit/NoFocusRingStyle.h"

#include <QStyleOption>

namespace hostkit {

void NoFocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    const bool textField = element == PE_PanelLineEdit || element == PE_FrameLineEdit;
    if (textField && option && option->state.testFlag(State_HasFocus)) {
        // Tried first because a plain QStyleOption copy would lose the frame's own fields, such as
        // its line width.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            QStyleOptionFrame unfocused(*frame);
            unfocused.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &unfocused, painter, widget);
            return;
        }
        QStyleOption unfocused(*option);
        unfocused.state &= ~State_HasFocus;
        QProxyStyle::drawPrimitive(element, &unfocused, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace hostkit
