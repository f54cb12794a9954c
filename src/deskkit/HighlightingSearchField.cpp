#include "deskkit/HighlightingSearchField.h"

#include "deskkit/Colors.h"

namespace deskkit {

HighlightingSearchField::HighlightingSearchField(QWidget* parent)
    : QLineEdit(parent) {}

QColor HighlightingSearchField::textColor() const {
    return palette().color(QPalette::Text);
}

void HighlightingSearchField::setTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void HighlightingSearchField::focusInEvent(QFocusEvent* event) {
    setTextColor(labelColor());
    QLineEdit::focusInEvent(event);
}

void HighlightingSearchField::focusOutEvent(QFocusEvent* event) {
    setTextColor(text().isEmpty() ? labelColor() : systemOrange());
    QLineEdit::focusOutEvent(event);
}

} // namespace deskkit
