#include "deskkit/HighlightingTextField.h"

#include "deskkit/Colors.h"

namespace deskkit {

HighlightingTextField::HighlightingTextField(QWidget* parent)
    : QLineEdit(parent) {
    connect(this, &QLineEdit::editingFinished, this,
            [this] { setTextColor(secondaryLabelColor()); });
}

QColor HighlightingTextField::textColor() const {
    return palette().color(QPalette::Text);
}

void HighlightingTextField::setTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void HighlightingTextField::focusInEvent(QFocusEvent* event) {
    setTextColor(labelColor());
    QLineEdit::focusInEvent(event);
}

} // namespace deskkit
