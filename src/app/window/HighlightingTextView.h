#pragma once

#include <QTextEdit>

namespace app {

// A text view that shows its text in the label colour while it has the focus and dimmed (the
// secondary label colour, no selection) once it loses it.
class HighlightingTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit HighlightingTextView(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setTextColor(const QColor& color);
};

} // namespace app
