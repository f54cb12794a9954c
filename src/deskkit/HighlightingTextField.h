#pragma once

#include <QLineEdit>

namespace deskkit {

// A text field that looks dimmed (secondary label colour) unless it is being edited, from the
// start as after each edit.
class HighlightingTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit HighlightingTextField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace deskkit
