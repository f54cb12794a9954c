/*
 * Recolours the button's text and icon together through setTint, which the mouse and show events
 * call with the link or the secondary label colour. Both colours are read anew at each event.
 */
#include "deskkit/HighlightingButton.h"

#include "deskkit/Colors.h"
#include "deskkit/Images.h"
#include "deskkit/WindowHelpers.h"

namespace deskkit {

HighlightingButton::HighlightingButton(QWidget* parent)
    : HighlightingButton(QString(), parent) {}

HighlightingButton::HighlightingButton(const QString& text, QWidget* parent)
    : HandCursorButton(text, parent) {
    setFlat(true);
    setTint(secondaryLabelColor());
}

void HighlightingButton::setPlainIcon(const QIcon& icon) {
    plainIcon_ = icon;
    // Applies the current tint to the new icon at once, without waiting for the next mouse event.
    setTint(tint_);
}

void HighlightingButton::setTint(const QColor& color) {
    tint_ = color;
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, color);
    setPalette(colours);
    // Starts from the plain icon each time, never from the tinted one on display, so successive
    // tints do not build up.
    if (!plainIcon_.isNull()) setIcon(recolored(plainIcon_, color));
}

void HighlightingButton::showEvent(QShowEvent* event) {
    HandCursorButton::showEvent(event);
    // A button that appears under the mouse gets no enter event.
    setTint(mouseCurrentlyInBounds(*this) ? palette().color(QPalette::Link)
                                          : secondaryLabelColor());
}

void HighlightingButton::enterEvent(QEnterEvent*) {
    setTint(palette().color(QPalette::Link));
}

void HighlightingButton::leaveEvent(QEvent*) {
    setTint(secondaryLabelColor());
}

} // namespace deskkit
