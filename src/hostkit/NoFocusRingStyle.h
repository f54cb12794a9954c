#pragma once

#include <QProxyStyle>

namespace hostkit {

// A style that draws text fields without their focus ring, whatever a window asks for. Installed
// as the application's style, it covers every text field of the process.
class NoFocusRingStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace hostkit
