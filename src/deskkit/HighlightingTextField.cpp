/*
 * Dims the text at construction and on editingFinished, which QLineEdit emits for Return as well
 * as for lost focus, so Return dims it too.
 */
#include "deskkit/HighlightingTextField.h"

#include "deskkit/Colors.h"

namespace deskkit {

HighlightingTextField::HighlightingTextField(QWidget* parent)
    : QLineEdit(parent) {
    deskkit::setTextColor(*this, secondaryLabelColor());
    connect(this, &QLineEdit::editingFinished, this,
            [this] { deskkit::setTextColor(*this, secondaryLabelColor()); });
}

void HighlightingTextField::focusInEvent(QFocusEvent* event) {
    deskkit::setTextColor(*this, labelColor());
    QLineEdit::focusInEvent(event);
}

} // namespace deskkit
