#pragma once

#include "deskkit/HandCursorButton.h"

#include <QIcon>

namespace deskkit {

// A hand-cursor button drawn in the link colour while the mouse is over it and in the
// secondary label colour otherwise, so that a row of small buttons reads as links.
class HighlightingButton : public HandCursorButton {
    Q_OBJECT
public:
    explicit HighlightingButton(QWidget* parent = nullptr);
    explicit HighlightingButton(const QString& text, QWidget* parent = nullptr);

    // The icon in its own colours; the button shows it tinted.
    void setPlainIcon(const QIcon& icon);
    QColor tint() const { return tint_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setTint(const QColor& color);

    QIcon plainIcon_;
    QColor tint_;
};

} // namespace deskkit
