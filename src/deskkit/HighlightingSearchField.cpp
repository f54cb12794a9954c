/*
 * Chooses the text colour at each focus change: the label colour on entry, and on leaving orange
 * if any text remains, even if it is only spaces.
 */
#include "deskkit/HighlightingSearchField.h"

#include "deskkit/Colors.h"

namespace deskkit {

HighlightingSearchField::HighlightingSearchField(QWidget* parent)
    : QLineEdit(parent) {}

void HighlightingSearchField::focusInEvent(QFocusEvent* event) {
    deskkit::setTextColor(*this, labelColor());
    QLineEdit::focusInEvent(event);
}

void HighlightingSearchField::focusOutEvent(QFocusEvent* event) {
    deskkit::setTextColor(*this, text().isEmpty() ? labelColor() : systemOrange());
    QLineEdit::focusOutEvent(event);
}

} // namespace deskkit
