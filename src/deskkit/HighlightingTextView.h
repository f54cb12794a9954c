#pragma once

#include <QTextEdit>

namespace deskkit {

// A text view that shows its text in the label colour while it has the focus; without it the
// text is dimmed and nothing is selected, so a pane of several views shows where typing goes.
class HighlightingTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit HighlightingTextView(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace deskkit
